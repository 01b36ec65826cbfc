/*
 * A button whose popup lists the presets of the first bank of two shared-bank lists, a main list
 * and an optional user list; choosing a row activates that preset in the registry it listens to.
 * Both lists are read from the store when the button is set up, on mouse enter and on the
 * shared-bank events. A read that replaces banks rebuilds the display names and broadcasts
 * "dynamic-list-updated". The title follows a UI parameter unless a forced title's filter matches
 * it. Load and save dialogs work on single preset files: a load activates the preset at once,
 * while a save asks the registry for the preset and writes the file when onPresetData receives it
 * under the id kept in pendingSaves.
 */
#include "UI/Controls/Windows/CQuickPresetSelector.h"

#include "Audio/AudioParamRegistry.h"
#include "Core/Log.h"
#include "Core/System.h"
#include "Core/TextMarkup.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueList.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Windows/UIEventParams.h"

namespace zel {

namespace {

// The error window's title for whatever kept a preset file from being chosen, read or written,
// where the description names no kind of file.
constexpr const char* kFileErrorTitle = "Preset file";

} // namespace

// The two perform events are also the events that init listens for from this object's own dialogs.
void CQuickPresetSelector::initClassInfo(ClassInfo& info)
{
    CButton::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "forced-title", CQuickPresetSelector, attrForcedTitle);
    ZEL_ATTR_HANDLER(info, "forced-title-filter", CQuickPresetSelector, attrForcedTitleFilter);
    ZEL_EVENT_HANDLER_PARAMS(info, "load-preset", CQuickPresetSelector, onLoadPreset);
    ZEL_EVENT_HANDLER_PARAMS(info, "perform-load-preset", CQuickPresetSelector, onPerformLoadPreset);
    ZEL_EVENT_HANDLER_PARAMS(info, "perform-save-preset", CQuickPresetSelector, onPerformSavePreset);
    ZEL_EVENT_HANDLER_PARAMS(info, "save-preset", CQuickPresetSelector, onSavePreset);
    ZEL_EVENT_HANDLER(info, "shared-banks-update", CQuickPresetSelector, onSharedBanksUpdate);
    ZEL_EVENT_HANDLER(info, "follow-shared-banks", CQuickPresetSelector, onFollowSharedBanks);
}

// --- Set-up

CError* CQuickPresetSelector::init()
{
    if (CError* error = CButton::init())
        return addError(error, ZEL_HERE, getFullName());
    interfaceClient.init(this, emptyString, emptyString, nullptr, "interface-client");
    interfaceClient.isRequired = true;
    absentAllowed = true;
    // The title slot's parameter gives the title text, and selectNextItem looks that text up in
    // the menu.
    titleSlot = registerUIParam(CString(".ui-param-title"), true);
    isGlobalData = getAttrBool("is-global-data");
    // The answers of its own file dialog requests.
    listenObject(getFullName(), "on-load-preset", "perform-load-preset");
    listenObject(getFullName(), "on-save-preset", "perform-save-preset");
    return nullptr;
}

CError* CQuickPresetSelector::initChilds()
{
    if (CError* error = CButton::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Listening starts only when the attribute is set and a client exists; the id handed back is
    // the one every activate and request below uses.
    const CString& registry = getAttrString("param-registry");
    if (!registry.isEmpty()) {
        if (CAudioInterfaceClient* client = interfaceClient.get()) {
            std::uint32_t id = 0;
            client->listenRegistry(registry, this, id);
            listenId = std::int32_t(id);
        }
    }
    const CString& mainName = getAttrString("store-name");
    if (!mainName.isEmpty()) {
        // The user store is set up only when a main store name is given.
        mainListener.setStore(&store(), mainName);
        const CString& userName = getAttrString("store-name-user");
        if (!userName.isEmpty())
            userListener.setStore(&store(), userName);
    }
    // The first read of both lists, made before any popup opens.
    loadLists(true);
    return nullptr;
}

void CQuickPresetSelector::detachListeners()
{
    // The notifiers are cleared and the registry unlistened before the base class detaches;
    // listenId goes back to -1, so later popup results and save requests do nothing.
    mainListener.setNotifier(nullptr);
    userListener.setNotifier(nullptr);
    if (listenId != -1) {
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->unlistenRegistry(std::uint32_t(listenId));
        listenId = -1;
    }
    CButton::detachListeners();
}

// --- The lists

void CQuickPresetSelector::loadLists(bool follow)
{
    // Each failure is shown on its own, and a failed read keeps the list that was there. The item
    // flags are updated even after a failed read.
    constexpr const char* kListNotRead = "The preset menu could not read a list of presets; it shows the one it had.";
    showErrorMessage(kListNotRead, loadList(getAttrString("store-name"), List::kMain, follow));
    showErrorMessage(kListNotRead, loadList(getAttrString("store-name-user"), List::kUser, follow));
    showErrorMessage("The preset menu could not mark its items anew; they look as before.", updateItemListFlags());
}

bool CQuickPresetSelector::hasEmptyItemList()
{
    CStringArray items;
    getItems(0, items);
    return offersNothing(items);
}

CError* CQuickPresetSelector::onMouseEnter()
{
    // Rereading on every hover lets the popup show bank changes made elsewhere.
    loadLists(true);
    return CButton::onMouseEnter();
}

CError* CQuickPresetSelector::onSharedBanksUpdate()
{
    // Unlike hover and the follow event, this event rereads with follow set to false.
    loadLists(false);
    return nullptr;
}

CError* CQuickPresetSelector::onFollowSharedBanks()
{
    loadLists(true);
    return nullptr;
}

CError* CQuickPresetSelector::loadList(const CString& entryName, List which, bool follow)
{
    const bool main = which == List::kMain;
    CSharedBanksReader& reader = main ? mainReader : userReader;
    bool replaced = false;
    // The reader sets replaced; names are rebuilt and broadcast only when the banks were replaced,
    // so an unchanged read sends no list update.
    if (CError* error = reader.readBanks(store(), entryName, follow, main ? mainBanks : userBanks, replaced))
        return addError(error, ZEL_HERE, getFullName());
    return replaced ? rebuildNames(which) : nullptr;
}

CError* CQuickPresetSelector::rebuildNames(List which)
{
    const CPtrArray<CAudioPresetBank>& banks = which == List::kMain ? mainBanks : userBanks;
    CStringArray& names = which == List::kMain ? mainNames : userNames;
    // Only the first bank of each list is offered; later banks never appear in the menu.
    names.clear();
    // Without banks there is no first bank to offer.
    if (!banks.isEmpty()) {
        const CAudioPresetBank& bank = banks[0];
        for (std::int32_t i = 0; i < bank.getPresetCount(); ++i) {
            CString prefix, name;
            // The menu shows only the name part, without the registry prefix.
            splitPresetName(bank.getPreset(i).name, prefix, name);
            names.add(name);
        }
    }
    if (CError* error = broadcastEvent("dynamic-list-updated", false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CQuickPresetSelector::getItems(std::int32_t listId, CStringArray& out)
{
    if (listId != 0)
        return;
    // Names are escaped so that markup characters in a name show as typed. The separator appears
    // only when there are user names.
    for (const CString& name : mainNames)
        out.add(escapeMarkup(name));
    if (userNames.isEmpty())
        return;
    out.append(CValueList::kSeparatorItem);
    for (const CString& name : userNames)
        out.add(escapeMarkup(name));
}

CError* CQuickPresetSelector::getItemParams(std::int32_t listId, std::int32_t item, CAttrMap& out)
{
    out.clear();
    if (listId != 0 || item < 0)
        return nullptr;
    // Maps a popup row back to its list: with 3 main names, row 2 is main preset 2 and row 4 is
    // user preset 0.
    const std::int32_t mainCount = mainNames.count();
    const bool isMain = item < mainCount;
    out.getOrAdd("selected-list").setString(isMain ? "preset-list" : "preset-list-user");
    // The separator's row gives -1.
    out.getOrAdd("selected-index").setString(CString::fromInt(isMain ? item : item - mainCount - 1));
    return nullptr;
}

// --- Choosing

CUIParam* CQuickPresetSelector::findTitleParam() const
{
    // Without an active UI parameter there is no title parameter, and the callers that need one
    // report an error.
    return isUIParamActive() ? getSlotParam(titleSlot) : nullptr;
}

CError* CQuickPresetSelector::onPopupResult(CAttrMap& params)
{
    // The base class's popup handling may destroy this object, so no member is touched afterwards
    // unless the guard says it is still alive.
    CObjectGuard alive(*this);
    if (CError* error = CButton::onPopupResult(params))
        return addError(error, ZEL_HERE, getFullName());
    if (!alive.isAlive())
        return nullptr;
    CUIParam* title = findTitleParam();
    if (!title)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
    const CAttrValue* list = params.get("selected-list");
    const bool isUser = list && list->getString() == "preset-list-user";
    const CPtrArray<CAudioPresetBank>& banks = isUser ? userBanks : mainBanks;
    if (listenId == -1 || banks.isEmpty())
        return nullptr;
    const std::int32_t index = getEventParamInt(params, "selected-index", -1);
    // The index is checked against the first bank alone, because the names came only from that
    // bank.
    if (index < 0 || index >= banks[0].getPresetCount())
        return nullptr;

    CParamBridge* bridge = title->getBridge();
    // A group of -1 applies the preset to all groups; that is used only when the title's bridge is
    // active and has a single group, otherwise the title's own group is used.
    const bool allGroups = bridge && title->checkActive() && bridge->isSingleGroup();
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->activatePreset(std::uint32_t(listenId), banks[0].getPreset(index), allGroups ? -1 : title->getGroup());
    return nullptr;
}

CError* CQuickPresetSelector::selectNextItem(std::int32_t step, bool combineChanges)
{
    // The names are joined without a separator, so user indexes here are currentIndex minus
    // mainCount with no -1: with 3 main names, index 3 is user preset 0.
    CStringArray names(mainNames);
    for (const CString& name : userNames)
        names.add(name);
    CUIParam* title = findTitleParam();
    if (!title)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
    const std::int32_t count = names.count();
    if (count == 0)
        return nullptr;
    CString text;
    title->getStringData(0, text);

    // currentIndex is kept while it still names the title's text; otherwise the first matching
    // name is used, and 0 when no name matches.
    if (!(currentIndex >= 0 && currentIndex < count && names[currentIndex] == text)) {
        currentIndex = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            if (names[i] == text) {
                currentIndex = i;
                break;
            }
        }
    }
    // An index out of range lands on an end rather than wrapping modulo: a step of 3 from index 1
    // of 3 gives 0, and -1 from 0 gives 2.
    currentIndex += step;
    if (currentIndex < 0)
        currentIndex = count - 1;
    else if (currentIndex >= count)
        currentIndex = 0;

    CAttrMap params;
    setEventParam(params, "index", currentIndex);
    setEventParam(params, "combine-changes", combineChanges ? 1 : 0);
    const std::int32_t mainCount = mainNames.count();
    const bool isMain = currentIndex < mainCount;
    params.getOrAdd("selected-list").setString(isMain ? "preset-list" : "preset-list-user");
    setEventParam(params, "selected-index", isMain ? currentIndex : currentIndex - mainCount);
    // Runs as if the row had been chosen in the popup, so onPopupResult does the activation.
    if (CError* error = runEvent("popup-result", params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- The title

CError* CQuickPresetSelector::updateTitle()
{
    // The forced title replaces the parameter's name only when it is set and the name matches the
    // filter mask. Without a title parameter, the forced title is shown as it is, even when empty.
    // Only the parameter's name is escaped.
    const CString& forced = getAttrString("forced-title");
    CString shown = forced;
    if (CUIParam* title = findTitleParam()) {
        CString name;
        title->getStringData(0, name);
        const bool replaced = !forced.isEmpty() && CSystem::matchFileMask(name, getAttrString("forced-title-filter"));
        shown = replaced ? forced : escapeMarkup(name);
    }
    if (CError* error = setAttrStringVerbatim(CString("title"), shown, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// A change to either attribute recomputes the title.
CError* CQuickPresetSelector::attrForcedTitle(CAttrValue&)
{
    return updateTitle();
}

CError* CQuickPresetSelector::attrForcedTitleFilter(CAttrValue&)
{
    return updateTitle();
}

CError* CQuickPresetSelector::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
    if (CError* error = CButton::onUIParamUpdate(info))
        return addError(error, ZEL_HERE, getFullName());
    // Only updates of the title slot change the title.
    if (info.slotId == titleSlot) {
        if (CError* error = updateTitle())
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// --- Preset files

void CQuickPresetSelector::requestFile(std::uint32_t mode, const char* resultEvent, const CString& fileName)
{
    CFileDialog::CRequest request;
    request.mode = mode;
    // The extension, its description and the default folder key all come from attributes.
    request.fileTypes[getAttrString("preset-file-ext")] = getAttrString("preset-file-descr");
    request.resultEvent = resultEvent;
    request.folderKey = getAttrString("preset-file-defpath");
    request.fileName = fileName;
    // The user asked for a file: tell why no dialog comes (a program to install, say).
    CString text;
    // The message goes into a popup owned by whatever noteFailureOwner recorded for this request.
    if (takeErrorText(CFileDialog::open(*this, request), text, false))
        showErrorPopup(text, fileErrorTitle(), true, failureOwner);
}

CString CQuickPresetSelector::fileErrorTitle() const
{
    const CString& kind = getAttrString("preset-file-title");
    // The attribute's own title wins; the constant is used only when the attribute is empty.
    return kind.isEmpty() ? CString(kFileErrorTitle) : kind;
}

void CQuickPresetSelector::noteFailureOwner(const CAttrMap& params)
{
    // The owner is kept until the next load or save request, and every failure popup of this
    // request uses it.
    const CAttrValue* owner = params.get("popup-owner");
    failureOwner = owner ? owner->getString() : CString();
}

CError* CQuickPresetSelector::onLoadPreset(CAttrMap& params)
{
    noteFailureOwner(params);
    requestFile(CFileDialog::kModeOpen, "on-load-preset", CString());
    return nullptr;
}

CError* CQuickPresetSelector::onSavePreset(CAttrMap& params)
{
    noteFailureOwner(params);
    CString name;
    if (CUIParam* title = findTitleParam())
        title->getStringData(0, name);
    requestFile(CFileDialog::kModeSave, "on-save-preset", name);
    return nullptr;
}

CError* CQuickPresetSelector::onPerformLoadPreset(CAttrMap& params)
{
    // showFailure returns true when the dialog reported a failure, which it has already shown.
    if (CFileDialog::showFailure(*this, params, fileErrorTitle(), failureOwner))
        return nullptr;
    const CAttrValue* fileName = params.get("filename");
    const CAttrValue* path = params.get("path");
    if (!fileName || fileName->getString().isEmpty())
        return nullptr;
    // Not listening, the registry could not take the preset anyway.
    CAudioInterfaceClient* client = listenId == -1 ? nullptr : interfaceClient.get();
    if (!client)
        return nullptr;
    CAudioPreset preset;
    // The path and file name are joined with no separator added.
    const CString file = (path ? path->getString() : CString()) + fileName->getString();
    if (CError* error = preset.loadFile(file))
        return CFileDialog::raiseLoadFailure(*this, "error-preset-load", file, EPresetFileKind::kPreset, error,
                                             failureOwner);
    // A refusal is both logged and shown; the loaded preset is dropped.
    if (!client->activatePreset(std::uint32_t(listenId), preset, -1)) {
        logObjectProblem("Error loading preset: the plug-in refused the preset of the file; nothing changed.", getFullName());
        return CFileDialog::raiseFailure(*this, "error-preset-type", nullptr, failureOwner);
    }
    return nullptr;
}

CError* CQuickPresetSelector::onPerformSavePreset(CAttrMap& params)
{
    if (CFileDialog::showFailure(*this, params, fileErrorTitle(), failureOwner))
        return nullptr;
    const CAttrValue* fileName = params.get("filename");
    const CAttrValue* path = params.get("path");
    if (!fileName || fileName->getString().isEmpty() || listenId == -1)
        return nullptr;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!client)
        return nullptr;
    // Each save gets a fresh id, and the full path waits under it until the registry answers.
    const std::uint32_t id = nextRequestId++;
    pendingSaves[id] = (path ? path->getString() : CString()) + fileName->getString();
    // The file is written when the registry's answer arrives.
    client->requestPreset(std::uint32_t(listenId), id, false, -1, -1);
    return nullptr;
}

CError* CQuickPresetSelector::onPresetData(std::uint32_t tag, const CAudioPreset& preset)
{
    // Answers to tags this object never filed are ignored.
    auto* pending = pendingSaves.find(tag);
    if (!pending)
        return nullptr;
    const CString fileName = pending->value;
    // The entry is erased before the write, so a failed save is not tried again on a later answer.
    pendingSaves.erase(pending);
    // A failed save keeps any earlier file whole.
    if (CError* error = preset.saveFile(fileName))
        return CFileDialog::raiseFailure(*this, "error-preset-save", error, failureOwner);
    return nullptr;
}

void CQuickPresetSelector::onRegistryDataFailed(std::uint32_t tag, bool isPreset)
{
    // Only a failed preset request with a pending save is reported; erase tells whether there was
    // one.
    if (!isPreset || !pendingSaves.erase(tag))
        return;
    showErrorMessage("A preset could not be saved, and the window that was to say so did not open.",
                     CFileDialog::raiseFailure(*this, "error-preset-save", nullptr, failureOwner));
}

} // namespace zel
