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

CStringArray presetNamesOf(const CAudioPresetBank& bank)
{
    CStringArray names;
    for (std::int32_t i = 0; i < bank.getPresetCount(); ++i)
        names.add(bank.getPreset(i).name);
    return names;
}

bool sameNames(const CStringArray& a, const CStringArray& b)
{
    if (a.count() != b.count())
        return false;
    for (std::int32_t i = 0; i < a.count(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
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

CError* CPresetManager::sharedBanksChanged()
{
    saveSharedBanks();
    // The store's notification rebuilds the lists again later; the user sees the change now.
    if (CError* error = onPresetUpdate())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Banks

CError* CPresetManager::onBankAdd(CAttrMap& params)
{
    if (!bankList)
        return nullptr;
    const std::int32_t b = selectedBank();
    std::int32_t row;
    CAudioPresetBank* bank;
    if (boolParam(params, "is-insert")) {
        row = b >= 3 ? b : 2;
        bank = sharedBanks.insertAt(std::min(row - 2, sharedBanks.count()));
    } else {
        row = sharedBanks.count() + 2;
        bank = sharedBanks.add();
    }
    if (!bank)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CPresetManager_onBankAdd_NoMemory Not enough memory for a new bank.");
    bank->name = getAttrString("defbankname");
    if (CError* error = sharedBanksChanged())
        return error;
    // The new row is selected and its edit box opens, so the user names the bank at once.
    showSelectedParagraph(*bankList, row);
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
    sharedBanks[k].name = shownName(*bankList, selectedBank());
    return sharedBanksChanged();
}

CError* CPresetManager::onBankDelete()
{
    const std::int32_t k = selectedSharedBank();
    if (!bankList || k < 0 || k >= sharedBanks.count())
        return nullptr;
    sharedBanks.removeAt(k);
    return sharedBanksChanged();
}

CError* CPresetManager::onBankSort()
{
    const std::int32_t k = selectedSharedBank();
    if (k < 0 || k >= sharedBanks.count())
        return nullptr;
    CAudioPresetBank sorted;
    sharedBanks[k].sortPresets(sorted);
    sharedBanks[k].copyFrom(sorted);
    return sharedBanksChanged();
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
    if (sharedBanks.isEmpty())
        sharedBanks.add();
    const std::int32_t k = selectedSharedBank();
    if (k >= sharedBanks.count())
        return nullptr;
    std::uint32_t id;
    CPendingRequest& request = newRequest(id);
    request.addToShared = true;
    request.insert = insert;
    request.replace = replace;
    request.bankIndex = k;
    request.bankName = sharedBanks[k].name;
    request.bankPresetNames = presetNamesOf(sharedBanks[k]);
    // The preset the user confirmed: the answer overwrites it only while it is still there.
    const std::int32_t p = selectedPreset();
    if (replace && p >= 0 && p < sharedBanks[k].getPresetCount()) {
        request.presetRow = p;
        request.presetName = sharedBanks[k].getPreset(p).name;
    }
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
        // The banks may have been reloaded or changed since the request went out.
        const std::int32_t k = findRequestedBank(request);
        if (k >= 0)
            fileIntoSharedBank(request, k, preset);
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

std::int32_t CPresetManager::findRequestedBank(const CPendingRequest& request) const
{
    std::int32_t found = -1;
    bool foundSame = false;
    for (std::int32_t k = 0; k < sharedBanks.count(); ++k) {
        if (sharedBanks[k].name != request.bankName)
            continue;
        const bool same = sameNames(presetNamesOf(sharedBanks[k]), request.bankPresetNames);
        const bool nearer = found < 0 || std::abs(k - request.bankIndex) < std::abs(found - request.bankIndex);
        if ((same && !foundSame) || (same == foundSame && nearer)) {
            found = k;
            foundSame = same;
        }
    }
    return found;
}

void CPresetManager::fileIntoSharedBank(const CPendingRequest& request, std::int32_t k, const CAudioPreset& received)
{
    CAudioPresetBank& bank = sharedBanks[k];
    const bool bankShown = selectedSharedBank() == k;
    const std::int32_t p = bankShown ? selectedPreset() : -1;
    const std::int32_t count = bank.getPresetCount();
    const bool replace = request.replace && request.presetRow >= 0 && request.presetRow < count
        && bank.getPreset(request.presetRow).name == request.presetName;
    std::int32_t index;
    CAudioPreset* target;
    if (replace) {
        index = request.presetRow;
        target = &bank.getPreset(index);
    } else if (request.insert && p >= 0 && p < count) {
        index = p;
        target = bank.insertPreset(index);
    } else {
        index = count;
        target = bank.addPreset();
    }
    if (!target)
        return;
    CString name = replace ? displayName(target->name) : displayName(received.name);
    if (name.isEmpty())
        name = getAttrString("defpresetname");
    target->cloneEntries(received);
    target->name = CString::concat(CString::concat(registryStoreName, ":"), name);
    showErrorMessage(kListsNotShown, sharedBanksChanged());
    if (!bankShown)
        return;
    showSelectedParagraph(*presetList, index);
    if (!replace)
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
    CAudioPreset& preset = sharedBanks[k].getPreset(index);
    CString prefix, oldName;
    splitPresetName(preset.name, prefix, oldName);
    preset.name = CString::concat(CString::concat(prefix, ":"), newName);
    return sharedBanksChanged();
}

CError* CPresetManager::onPresetDelete()
{
    const std::int32_t k = selectedSharedBank();
    const std::int32_t p = selectedPreset();
    if (k < 0 || k >= sharedBanks.count() || p < 0 || p >= sharedBanks[k].getPresetCount())
        return nullptr;
    sharedBanks[k].removePreset(p);
    if (CError* error = sharedBanksChanged())
        return error;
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
