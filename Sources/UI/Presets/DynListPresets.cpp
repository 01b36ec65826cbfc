/*
 * Builds the preset menu from two sources: the session and factory names that the registry
 * reports, and the shared and user banks read from app data blocks. init reads the attributes.
 * initChilds starts listening to the registry and the stores, then loads the banks.
 * detachListeners undoes both. Each registry report or bank reload replaces the kept names or
 * banks and calls notifyListUpdated so that the menu is built again through getItems.
 * onActivatePreset maps a chosen list and index back to a session program, a factory preset or a
 * shared preset. A registryListenId of -1 means no registry is followed: the session and factory
 * lists stay empty and activation does nothing.
 */
#include "UI/Presets/DynListPresets.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Core/ClassInfo.h"
#include "Core/TextMarkup.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ValueList.h"
#include "UI/Windows/UIEventParams.h"

namespace zel {

namespace {

// Shown whenever notifyListUpdated fails; the kept names and banks are left as they are.
constexpr const char* kListNotShown = "A preset list could not show its items anew; it shows what it showed before.";

} // namespace

void CDynListPresets::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER_PARAMS(info, "activate-preset", CDynListPresets, onActivatePreset);
    ZEL_EVENT_HANDLER(info, "shared-banks-update", CDynListPresets, onSharedBanksUpdate);
    ZEL_EVENT_HANDLER(info, "follow-shared-banks", CDynListPresets, onFollowSharedBanks);
}

// --- Set-up

CError* CDynListPresets::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    // The reference is marked required, so a missing client is reported by the reference itself
    // rather than here.
    client.init(this, emptyString, emptyString, nullptr, "interface-client");
    client.isRequired = true;
    checkRoutingCompatibility = getAttrBool("is-check-routing-compatibility");
    globalData = getAttrBool("is-global-data");
    midSide = getAttrBool("is-mid-side");
    sidechain = getAttrBool("is-sidechain");
    showBanks = getAttrBool("is-show-banks");
    return nullptr;
}

CError* CDynListPresets::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    const CString& registry = getAttrString("param-registry");
    if (!registry.isEmpty()) {
        // Without a client there is no registry to follow; the reference has logged it.
        if (CAudioInterfaceClient* link = client.get()) {
            std::uint32_t id = 0;
            link->listenRegistry(registry, this, id);
            // The id is kept signed so that -1 can mark that no registry is followed.
            registryListenId = std::int32_t(id);
        }
    }
    storeName = getAttrString("store-name");
    if (!storeName.isEmpty())
        sharedListener.setStore(&store(), storeName);
    // A user bank exists only in the flat menu; with banks shown, userStoreName stays empty.
    if (!showBanks) {
        userStoreName = getAttrString("store-name-user");
        if (!userStoreName.isEmpty())
            userListener.setStore(&store(), userStoreName);
    }
    // Following at start takes in what another process may already have stored.
    updateBanks(true);
    return nullptr;
}

void CDynListPresets::detachListeners()
{
    sharedListener.setNotifier(nullptr);
    userListener.setNotifier(nullptr);
    // The id is reset so that later calls to onActivatePreset do nothing and a second detach
    // unlistens nothing.
    if (registryListenId != -1) {
        if (CAudioInterfaceClient* link = client.resolve())
            link->unlistenRegistry(std::uint32_t(registryListenId));
        registryListenId = -1;
    }
    CObject::detachListeners();
}

// --- What the processor and the store report

void CDynListPresets::onRegistryUpdate(bool isFactoryBank, const CString&, const CStringArray& presetNames,
                                       std::int32_t current)
{
    // Only a session report moves the selection; a factory report leaves currentProgram as it was.
    if (isFactoryBank) {
        factoryNames = presetNames;
    } else {
        sessionNames = presetNames;
        currentProgram = current;
    }
    showErrorMessage(kListNotShown, notifyListUpdated());
}

CError* CDynListPresets::onSharedBanksUpdate()
{
    updateBanks(false);
    return nullptr;
}

CError* CDynListPresets::onFollowSharedBanks()
{
    updateBanks(true);
    return nullptr;
}

void CDynListPresets::updateBanks(bool follow)
{
    constexpr const char* kBanksNotRead = "A preset list could not read all of your banks; it shows those it could.";
    showErrorMessage(kBanksNotRead, loadBanks(storeName, sharedReader, follow, sharedBanks));
    showErrorMessage(kBanksNotRead, loadBanks(userStoreName, userReader, follow, userBanks));
}

CError* CDynListPresets::loadBanks(const CString& name, CSharedBanksReader& reader, bool follow,
                                   CPtrArray<CAudioPresetBank>& banks)
{
    // The menu's items and the activation both index the banks: a damaged list keeps them.
    bool replaced = false;
    // When the reader neither replaced the banks nor failed, the menu already shows them and is
    // not rebuilt.
    CError* error = reader.readBanks(store(), name, follow, banks, replaced);
    if (!replaced && !error)
        return nullptr;
    // Also after a failure, so that a menu built meanwhile is built again from what is kept.
    CError* notifyError = notifyListUpdated();
    if (error) {
        // The rebuild error is only shown, so that the read error is the one returned.
        showErrorMessage(kListNotShown, notifyError);
        return addError(error, ZEL_HERE, getFullName());
    }
    if (notifyError)
        return addError(notifyError, ZEL_HERE, getFullName());
    return nullptr;
}

// --- The lists

std::int32_t CDynListPresets::getSelectedItem(std::int32_t listId)
{
    // Only the session list (list 1 with banks shown) marks a selected item.
    return showBanks && listId == 1 ? currentProgram : -1;
}

std::int32_t CDynListPresets::getSubListId(std::int32_t listId, std::int32_t item)
{
    // Item i of list 0 opens list i + 1. Item 0 "Session Bank" opens list 1, item 1 "Factory ROM"
    // opens list 2, and item 2, the first shared bank, opens list 3, which getItems reads as
    // sharedBanks[0].
    if (showBanks && listId == 0)
        return item + 1;
    return CDynList::getSubListId(listId, item);
}

void CDynListPresets::getItems(std::int32_t listId, CStringArray& out)
{
    if (!showBanks) {
        if (listId != 0)
            return;
        if (sharedBanks.count() > 0)
            addBankPresets(listId, sharedBanks[0], out);
        // The separator is added only when user presets follow it; findSharedPreset counts it as
        // one index.
        if (!userStoreName.isEmpty() && userBanks.count() > 0 && userBanks[0].getPresetCount() > 0) {
            out.append(CValueList::kSeparatorItem);
            addBankPresets(listId, userBanks[0], out);
        }
        return;
    }

    if (listId == 0) {
        out.append("Session Bank");
        out.append("Factory ROM");
        for (const CAudioPresetBank& bank : sharedBanks)
            out.add(escapeMarkup(bank.name));
    } else if (listId == 1 || listId < 0) {
        // A negative list id is served the session names as well.
        if (registryListenId != -1)
            addShownNames(sessionNames, out);
    } else if (listId == 2) {
        if (registryListenId != -1)
            addShownNames(factoryNames, out);
    } else if (listId - 3 < sharedBanks.count()) {
        addBankPresets(listId, sharedBanks[listId - 3], out);
    } else {
        // An unknown list id shows one unavailable item that names the id.
        out.clear();
        out.add(CString::concat("Invalid list identifier ", CString::fromInt(listId)));
        setItemFlag(listId, 0, kItemUnavailable);
    }
}

// The registry reports the stored names; the menu shows them as the banks' presets are shown,
// as written.
void CDynListPresets::addShownNames(const CStringArray& storedNames, CStringArray& out)
{
    for (const CString& stored : storedNames) {
        CString prefix, name;
        splitPresetName(stored, prefix, name);
        out.add(escapeMarkup(name));
    }
}

void CDynListPresets::addBankPresets(std::int32_t listId, const CAudioPresetBank& bank, CStringArray& out)
{
    for (std::int32_t i = 0; i < bank.getPresetCount(); ++i) {
        const CAudioPreset& preset = bank.getPreset(i);
        CString prefix, stored;
        splitPresetName(preset.name, prefix, stored);
        CString name = escapeMarkup(stored);
        if (checkRoutingCompatibility && !matchesIOSetup(preset.entries, midSide, sidechain)) {
            // out.count() before the add is the index this preset's item is about to take.
            setItemFlag(listId, out.count(), kItemUnavailable);
            name = CString::concat("(n/a) ", name);
        }
        out.add(name);
    }
}

// --- Activation

CError* CDynListPresets::onActivatePreset(CAttrMap& params)
{
    if (registryListenId == -1)
        return nullptr;
    // With banks shown, the list id minus one picks the source. List 1 gives bank 0, the session
    // programs. List 2 gives bank 1, the factory presets. List 3 gives bank 2, the first shared
    // bank. Without banks shown, bank is -1 and the flat index goes to findSharedPreset.
    const std::int32_t bank = showBanks ? getEventParamInt(params, "list-id", 0) - 1 : -1;
    const std::int32_t index = getEventParamInt(params, "index", 0);
    CAudioInterfaceClient* link = client.get();
    if (!link)
        return nullptr;
    const std::uint32_t id = std::uint32_t(registryListenId);
    if (bank == 0) {
        // Only programs the menu listed: another index would select an unrelated program.
        if (index >= 0 && index < sessionNames.count())
            link->setCurrentProgram(id, std::uint32_t(index));
    } else if (bank == 1) {
        link->activateFactoryPreset(id, std::uint32_t(index));
    } else if (const CAudioPreset* preset = findSharedPreset(bank, index)) {
        link->activatePreset(id, *preset, -1);
    }
    return nullptr;
}

const CAudioPreset* CDynListPresets::findSharedPreset(std::int32_t bank, std::int32_t index) const
{
    if (sharedBanks.count() == 0)
        return nullptr;
    if (showBanks) {
        // Banks 0 and 1 are the session and factory lists, so shared bank k is bank k + 2.
        const std::int32_t k = bank - 2;
        if (k < 0 || k >= sharedBanks.count() || index < 0 || index >= sharedBanks[k].getPresetCount())
            return nullptr;
        return &sharedBanks[k].getPreset(index);
    }
    const std::int32_t shared = sharedBanks[0].getPresetCount();
    if (index >= 0 && index < shared)
        return &sharedBanks[0].getPreset(index);
    // The separator item stands between the two banks.
    const std::int32_t user = index - shared - 1;
    if (userBanks.count() > 0 && user >= 0 && user < userBanks[0].getPresetCount())
        return &userBanks[0].getPreset(user);
    return nullptr;
}

} // namespace zel
