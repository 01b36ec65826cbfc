#pragma once

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/Target.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/Binding/DynList.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Presets/DynListPresets.h"
#include "UI/Presets/SharedBanksReader.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CQuickPresetSelector;
class CUIParam;

using CQuickPresetSelectorListListener = CSharedBanksListener<CQuickPresetSelector>;

// Shows the current preset of one parameter registry ("param-registry") and offers the
// presets of two app data lists of banks, "store-name" (main) and "store-name-user" (user),
// both "alst" blocks of the global store with "is-global-data", else of the local one
// (class tag "ui:quick-preset-selector"). The first bank of each list is offered: as a popup
// list (a dynamic list: main names, a separator line, user names), by stepping with wrap-
// around (selectNextItem), and a pick activates that preset. "load-preset" and
// "save-preset" load and save single preset files ("preset-file-ext") through the file
// dialog (a dialog that cannot be shown is explained in the error window, titled by the kind
// of file, "preset-file-title"); a failed load or
// save raises "error-preset-load", "error-preset-type" or "error-preset-save" through its
// view commands, with the failure's cause as "title-message" when there is one (a file of
// another kind leaves the description's words) and with "popup-owner". A view of another
// window that asks for a file names itself as "popup-owner": the windows that explain a
// failure open from it. The shown title is the text of the proxy ".ui-param-title", or
// "forced-title" when that text matches "forced-title-filter". As a button it runs its view
// commands on the mouse events and steps with the wheel and the extra buttons
// ("is-x-button-allowed"); while it offers no preset it is disabled. Main thread only.
class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener {
public:
    static CObject* create() { return new CQuickPresetSelector(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void detachListeners() override;
    [[nodiscard]] CError* onPopupResult(CAttrMap& params) override;
    [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdateInfo& info) override;
    // The pointer comes over the selector: its menu shows the lists as stored now, which
    // another process may have changed.
    [[nodiscard]] CError* onMouseEnter() override;

    // Steps by `step` through the main and then the user names, wrapping at both ends, and
    // activates the preset reached; the button's wheel and extra buttons step through it.
    [[nodiscard]] CError* selectNextItem(std::int32_t step, bool combineChanges) override;

    // CDynList: list 0 is the main names, the separator line and the user names.
    void getItems(std::int32_t listId, CStringArray& out) override;
    [[nodiscard]] CError* getItemParams(std::int32_t listId, std::int32_t item, CAttrMap& out) override;

    // CParamInterfaceRegistryListener
    void onRegistryListenStarted() override {}
    [[nodiscard]] CError* onPresetData(std::uint32_t tag, const CAudioPreset& preset) override;
    void onRegistryDataFailed(std::uint32_t tag, bool isPreset) override;

    [[nodiscard]] virtual CError* attrForcedTitle(CAttrValue& value);
    [[nodiscard]] virtual CError* attrForcedTitleFilter(CAttrValue& value);
    [[nodiscard]] virtual CError* onLoadPreset(CAttrMap& params);
    [[nodiscard]] virtual CError* onPerformLoadPreset(CAttrMap& params);
    [[nodiscard]] virtual CError* onPerformSavePreset(CAttrMap& params);
    [[nodiscard]] virtual CError* onSavePreset(CAttrMap& params);
    // Event "shared-banks-update": the menu shows the lists as the store holds them.
    [[nodiscard]] virtual CError* onSharedBanksUpdate();
    // Event "follow-shared-banks", as the pointer comes to the selector's window: as the pointer
    // coming over the selector does, which a selector that offers nothing, disabled, does not hear.
    [[nodiscard]] virtual CError* onFollowSharedBanks();

    [[nodiscard]] CError* updateTitle();

    std::int32_t getListenId() const noexcept { return listenId; }
    std::int32_t getPendingSaveCount() const noexcept { return pendingSaves.count(); }

protected:
    // Its own list is the one it offers: with no preset to pick it is disabled.
    bool hasEmptyItemList() override;

private:
    enum class List { kMain, kUser };

    CAppData& store() const { return globalOrLocalAppData(isGlobalData); }
    // Shows one list entry as stored now, with `follow` after taking in what another process
    // stored; a damaged entry keeps the list as it was.
    [[nodiscard]] CError* loadList(const CString& entryName, List which, bool follow);
    void loadLists(bool follow);
    [[nodiscard]] CError* rebuildNames(List which);
    // The title proxy while the handler is active, else null.
    CUIParam* findTitleParam() const;
    // Opens the file dialog; when none can be shown the error window says why.
    void requestFile(std::uint32_t mode, const char* resultEvent, const CString& fileName);
    // The view named by "popup-owner" (none: this one) shows the failures of the file asked.
    void noteFailureOwner(const CAttrMap& params);
    // The title of an error window about a file: the kind of file it is.
    CString fileErrorTitle() const;

    CTreeMap<std::uint32_t, CString> pendingSaves; // request id -> file to write
    CString failureOwner; // the view that asked for the last file, when not this one
    std::int32_t listenId = -1;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isGlobalData = false;
    std::uint32_t nextRequestId = 1;
    CStringArray mainNames;
    CStringArray userNames;
    CPtrArray<CAudioPresetBank> mainBanks;
    CPtrArray<CAudioPresetBank> userBanks;
    CSharedBanksReader mainReader;
    CSharedBanksReader userReader;
    CQuickPresetSelectorListListener mainListener { this };
    CQuickPresetSelectorListListener userListener { this };
    std::int32_t titleSlot = -1;
    std::int32_t currentIndex = -1;
};

} // namespace zel
