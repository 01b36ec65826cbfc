#pragma once

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/Array.h"
#include "Core/Target.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/Binding/DynList.h"
#include "UI/Presets/SharedBanksListener.h"
#include "UI/Presets/SharedBanksReader.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CDynListPresets;

// The preset menu (class tag "ui:dynlist-presets"): the session programs and the factory
// bank of the registry "param-registry" (through the editor's interface client), and the
// shared banks of the app data block "store-name" (an "alst" block: u32 bank count, banks).
// With "is-show-banks" list 0 names the banks and list i + 1 holds the presets of bank i;
// without, list 0 holds the first shared bank, then a separator and the first user bank
// ("store-name-user"). With "is-check-routing-compatibility" presets that do not fit the
// "is-mid-side"/"is-sidechain" set-up are flagged unavailable. "activate-preset" ("list-id",
// "index") activates the chosen one. Main thread only.
class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
public:
    static CObject* create() { return new CDynListPresets(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    // Starts listening to the registry and the bank blocks and shows the banks as stored now.
    [[nodiscard]] CError* initChilds() override;
    void detachListeners() override;

    void onRegistryListenStarted() override {}
    void onRegistryUpdate(bool isFactoryBank, const CString& registryId, const CStringArray& presetNames,
                          std::int32_t current) override;

    std::int32_t getSelectedItem(std::int32_t listId) override;
    std::int32_t getSubListId(std::int32_t listId, std::int32_t item) override;
    void getItems(std::int32_t listId, CStringArray& out) override;

    // Event "activate-preset".
    [[nodiscard]] virtual CError* onActivatePreset(CAttrMap& params);
    // Event "shared-banks-update": the lists show both bank blocks as the store holds them.
    [[nodiscard]] virtual CError* onSharedBanksUpdate();
    // Event "follow-shared-banks", as the menu is about to be used: the same, after taking in
    // what another process stored.
    [[nodiscard]] virtual CError* onFollowSharedBanks();

    std::int32_t getSharedBankCount() const noexcept { return sharedBanks.count(); }

private:
    CAppData& store() const { return globalOrLocalAppData(globalData); }
    void updateBanks(bool follow);
    // Replaces the banks with those of the named block when it is not the one they show; a
    // block that cannot be read whole leaves them as they were.
    [[nodiscard]] CError* loadBanks(const CString& name, CSharedBanksReader& reader, bool follow,
                                    CPtrArray<CAudioPresetBank>& banks);
    static void addShownNames(const CStringArray& storedNames, CStringArray& out);
    void addBankPresets(std::int32_t listId, const CAudioPresetBank& bank, CStringArray& out);
    const CAudioPreset* findSharedPreset(std::int32_t bank, std::int32_t index) const;

    std::int32_t registryListenId = -1;
    std::int32_t currentProgram = -1;
    CStringArray factoryNames;
    CTarget<CAudioInterfaceClient*> client;
    bool checkRoutingCompatibility = false;
    bool globalData = false;
    bool midSide = false;
    bool sidechain = false;
    bool showBanks = false;
    CStringArray sessionNames;
    CPtrArray<CAudioPresetBank> sharedBanks;
    CPtrArray<CAudioPresetBank> userBanks;
    CSharedBanksReader sharedReader;
    CSharedBanksReader userReader;
    CSharedBanksListener<CDynListPresets> sharedListener { this };
    CSharedBanksListener<CDynListPresets> userListener { this };
    CString storeName;
    CString userStoreName;
};

} // namespace zel
