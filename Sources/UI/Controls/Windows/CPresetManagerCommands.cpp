// CPresetManager: the bank and preset commands, and the answers of the processor that file
// the current state into a shared bank or make it the default preset.

#include "UI/Controls/Windows/CPresetManager.h"

#include "Audio/AudioParamRegistry.h"
#include "Core/WriteSeqBuffer.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/ValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"

#include <cstdlib>

namespace zel {

namespace {

bool boolParam(const CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.get(name);
    return value && value->getBool();
}

} // namespace

// --- The selection

std::int32_t CPresetManager::selectedBank() const
{
    return bankList ? bankList->getWrapper().getSelectedParagraph() : 0;
}

std::int32_t CPresetManager::selectedSharedBank() const { return bankList ? selectedBank() - 2 : 0; }

std::int32_t CPresetManager::selectedPreset() const
{
    // The "no items" placeholder is no preset.
    const CValueList* source = textSource(*presetList);
    if (!source || source->getCount() == 0)
        return -1;
    return presetList->getWrapper().getSelectedParagraph();
}

std::int32_t CPresetManager::currentGroup() const { return groupSelector ? groupSelector->getGroup() : -1; }

CPresetManager::CPendingRequest& CPresetManager::newRequest(std::uint32_t& id)
{
    id = ++nextRequestId;
    CPendingRequest& request = requests[id];
    request = CPendingRequest();
    return request;
}

void CPresetManager::removeRequest(std::uint32_t id)
{
    if (auto* node = requests.find(id))
        requests.erase(node);
}

bool CPresetManager::changeSharedBanks(CSharedBankChange& change)
{
    if (storeName.isEmpty())
        return false;
    if (!change.isWhole()) {
        logProblem("A change to your shared banks could not be made: memory ran out. The banks stay as they were.");
        return false;
    }
    const CAppData::CChangeResult result =
        store().changeData(storeName, kAppDataList, CAudioPresetBank::kMaxListBlockSize, change, this);
    if (!result.damagedCopy.isEmpty())
        tellDamaged(result.damagedCopy);
    // The user sees at once the banks as the change left them, other processes' changes too;
    // a name typed into a row that no change kept goes back to the one the row stands for.
    if (!showStoredBanks(EBanksRead::kStoreTold))
        showErrorMessage(kListsNotShown, onPresetUpdate());
    return result.changed == CAppData::EChanged::kStored || result.changed == CAppData::EChanged::kInSession;
}

// --- Banks

CError* CPresetManager::onBankAdd(CAttrMap& params)
{
    if (!bankList)
        return nullptr;
    const std::int32_t b = selectedBank();
    CAudioPresetBank added;
    added.name = getAttrString("defbankname");
    using EPlace = CSharedBankChange::EPlace;
    // Inserted before the selected shared bank (first while a fixed row is selected), or appended.
    CSharedBankChange change = !boolParam(params, "is-insert")
        ? CSharedBankChange::addBank(added, EPlace::kEnd, CBankRef())
        : (b >= 2 ? CSharedBankChange::addBank(added, EPlace::kBefore, selectedBankRef())
                  : CSharedBankChange::addBank(added, EPlace::kStart, CBankRef()));
    if (!changeSharedBanks(change))
        return nullptr;
    // The new row is selected and its edit box opens, so the user names the bank at once. The
    // change tells where it put the bank in the banks it was made to, which are not those the
    // window shows when memory ran out for these: the box opens on a row that shows an empty
    // bank of that name, never on another bank's row, which the typed name would rename.
    const std::int32_t k = CBankRef { change.bankIndex(), added.name, {} }.findIn(sharedBanks);
    if (k < 0 || sharedBanks[k].getPresetCount() != 0)
        return nullptr;
    showSelectedParagraph(*bankList, k + 2);
    pendingBankRename = true;
    if (CError* error = onPresetUpdate())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onBankCanRename()
{
    if (!bankList || selectedBank() < 2)
        return nullptr;
    if (CError* error = bankList->checkCanRename(-1, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onBankRename()
{
    const std::int32_t k = selectedSharedBank();
    if (!bankList || k < 0 || k >= sharedBanks.count())
        return nullptr;
    CSharedBankChange change = CSharedBankChange::renameBank(selectedBankRef(), shownName(*bankList, selectedBank()));
    changeSharedBanks(change);
    return nullptr;
}

CError* CPresetManager::onBankDelete()
{
    const std::int32_t k = selectedSharedBank();
    if (!bankList || k < 0 || k >= sharedBanks.count())
        return nullptr;
    CSharedBankChange change = CSharedBankChange::deleteBank(selectedBankRef());
    changeSharedBanks(change);
    return nullptr;
}

CError* CPresetManager::onBankSort()
{
    const std::int32_t k = selectedSharedBank();
    if (k < 0 || k >= sharedBanks.count())
        return nullptr;
    CSharedBankChange change = CSharedBankChange::sortBank(CBankRef::of(sharedBanks, k));
    changeSharedBanks(change);
    return nullptr;
}

// --- Presets

CError* CPresetManager::onPresetActivate()
{
    CAudioInterfaceClient* link = listeningClient();
    if (!link)
        return nullptr;
    const std::int32_t b = selectedBank();
    const std::int32_t p = selectedPreset();
    if (p < 0)
        return nullptr;
    if (bankList && b == 1) {
        link->activateFactoryPreset(listenId, std::uint32_t(p));
    } else if (bankList && b == 0) {
        link->setCurrentProgram(listenId, std::uint32_t(p));
    } else {
        const std::int32_t k = selectedSharedBank();
        if (k < sharedBanks.count() && p < sharedBanks[k].getPresetCount())
            link->activatePreset(listenId, sharedBanks[k].getPreset(p), currentGroup());
    }
    return nullptr;
}

CError* CPresetManager::onPresetAdd(CAttrMap& params) { return requestCurrentState(false, boolParam(params, "is-insert")); }

CError* CPresetManager::onPresetReplace() { return requestCurrentState(true, false); }

CError* CPresetManager::requestCurrentState(bool replace, bool insert)
{
    CAudioInterfaceClient* link = listeningClient();
    if (!link || (bankList && selectedBank() < 2) || registryStoreName.isEmpty())
        return nullptr;
    // Without a bank list and without banks, the answer goes into a new bank.
    const std::int32_t k = selectedSharedBank();
    if (k >= std::max(sharedBanks.count(), 1))
        return nullptr;
    std::uint32_t id;
    CPendingRequest& request = newRequest(id);
    request.addToShared = true;
    request.insert = insert;
    request.replace = replace;
    request.bank = CBankRef::of(sharedBanks, k);
    // The preset the user confirmed: the answer overwrites it only while it is still there.
    if (replace)
        request.preset = presetRef(k, selectedPreset());
    link->requestPreset(listenId, id, false, -1, currentGroup());
    return nullptr;
}

CError* CPresetManager::onPresetData(std::uint32_t tag, const CAudioPreset& preset)
{
    auto* node = requests.find(tag);
    if (!node)
        return nullptr;
    CPendingRequest& request = node->value;
    if (request.addToShared) {
        fileIntoSharedBank(request, preset);
        removeRequest(tag);
        return nullptr;
    }
    const CByteBuffer data = serialised(preset);
    if (request.saveFile) {
        if (CError* error = writePresetFile(request.path, data))
            return addError(error, ZEL_HERE, getFullName());
    } else if (request.setDefault) {
        writeDefaultPreset(data);
    }
    removeRequest(tag);
    return nullptr;
}

void CPresetManager::fileIntoSharedBank(const CPendingRequest& request, const CAudioPreset& received)
{
    // The banks may have changed since the request went out, here or in another process.
    const std::int32_t shownBank = request.bank.findIn(sharedBanks);
    const bool bankShown = shownBank >= 0 && selectedSharedBank() == shownBank;
    const std::int32_t p = bankShown ? selectedPreset() : -1;
    using EPlace = CSharedBankChange::EPlace;
    EPlace place = EPlace::kEnd;
    CPresetRef anchor;
    if (request.replace && request.preset.index >= 0) {
        place = EPlace::kOver;
        anchor = request.preset;
    } else if (request.insert && p >= 0) {
        place = EPlace::kBefore;
        anchor = presetRef(shownBank, p);
    }
    CString name = displayName(received.name);
    if (name.isEmpty())
        name = getAttrString("defpresetname");
    const CString storedName = CString::concat(CString::concat(registryStoreName, ":"), name);
    CSharedBankChange change =
        CSharedBankChange::putPreset(request.bank, received, place, anchor, registryStoreName, storedName);
    if (!changeSharedBanks(change) || !bankShown)
        return;
    // As for a bank added, the window may not show the banks the change was made to: the rename
    // box opens only on a row that shows the new preset.
    const std::int32_t k = selectedSharedBank();
    const std::int32_t put = change.presetIndex();
    if (change.bankIndex() != k || k >= sharedBanks.count() || put < 0 || put >= sharedBanks[k].getPresetCount())
        return;
    showSelectedParagraph(*presetList, put);
    if (!change.putOver() && sharedBanks[k].getPreset(put).name == storedName)
        pendingPresetRename = true;
    showErrorMessage(kButtonsNotUpdated, updateButtons());
}

void CPresetManager::onRegistryDataFailed(std::uint32_t tag, bool) { removeRequest(tag); }

CError* CPresetManager::onPresetCanRename()
{
    if (bankList && selectedBank() == 1)
        return nullptr;
    if (CError* error = presetList->checkCanRename(-1, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onPresetRename(CAttrMap& params)
{
    const CAttrValue* value = params.get("paragraph-index");
    const std::int32_t index = value ? value->getInt() : -1;
    if (index < 0)
        return nullptr;
    const CString newName = shownName(*presetList, index);
    const std::int32_t b = selectedBank();
    if (bankList && b == 0) {
        if (CAudioInterfaceClient* link = listeningClient())
            link->renamePreset(listenId, std::uint32_t(index), newName);
        return nullptr;
    }
    const std::int32_t k = selectedSharedBank();
    if (k < 0 || k >= sharedBanks.count() || index >= sharedBanks[k].getPresetCount())
        return nullptr;
    CSharedBankChange change = CSharedBankChange::renamePreset(CBankRef::of(sharedBanks, k), presetRef(k, index), newName);
    changeSharedBanks(change);
    return nullptr;
}

CError* CPresetManager::onPresetDelete()
{
    const std::int32_t k = selectedSharedBank();
    const std::int32_t p = selectedPreset();
    if (k < 0 || k >= sharedBanks.count() || p < 0 || p >= sharedBanks[k].getPresetCount())
        return nullptr;
    CSharedBankChange change = CSharedBankChange::deletePreset(CBankRef::of(sharedBanks, k), presetRef(k, p));
    changeSharedBanks(change);
    if (bankList) {
        if (CError* error = bankList->setSelectedParagraph(true))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CPresetManager::onPresetSetDefault()
{
    const std::int32_t p = selectedPreset();
    if (p < 0)
        return nullptr;
    const std::int32_t k = selectedSharedBank();
    if (k < 0) {
        CAudioInterfaceClient* link = listeningClient();
        if (!link)
            return nullptr;
        std::uint32_t id;
        newRequest(id).setDefault = true;
        link->requestPreset(listenId, id, selectedBank() == 1, p, -1);
        return nullptr;
    }
    if (k < sharedBanks.count() && p < sharedBanks[k].getPresetCount())
        writeDefaultPreset(serialised(sharedBanks[k].getPreset(p)));
    return nullptr;
}

void CPresetManager::writeDefaultPreset(const CByteBuffer& data)
{
    if (data.isEmpty())
        return;
    store().writeData(CString("default-preset"), data, this, kPresetBlockTag);
}

} // namespace zel
