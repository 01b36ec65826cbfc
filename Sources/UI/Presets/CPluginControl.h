#pragma once

#include "Core/AppData.h"
#include "Core/Target.h"
#include "Other/ParamInterfaceClient.h"

#include <cstdint>
#include <memory>

namespace zel {

class CAudioInterfaceClient;
class CAudioPreset;
class CPluginControl;

// Hears, on the writing thread, that the stored default preset changed, and has the control
// re-read it on its own thread.
class CPluginControlDefPresetListener final : public CAppDataListener<CPluginControl> {
public:
    using CAppDataListener<CPluginControl>::CAppDataListener;
    ~CPluginControlDefPresetListener() override { setNotifier(nullptr); }
    void update(const CUpdateMessage* message) override;
};

// "ui:plugin-control": the commands on the plug-in's whole state, sent through the link to
// the registry "param-registry" (through "interface-client"): "on-ab" swaps the current state
// with the shadow (B) state, "on-copy" copies the current state into the shadow state,
// "on-reset" applies the default preset. It also keeps the processor's default preset equal
// to the local app data entry "default-preset" (one "aprs" preset), which the preset manager
// writes. Without a registry to listen to, every command does nothing. Main thread only.
class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
public:
    static CObject* create() { return new CPluginControl(); }
    static void initClassInfo(ClassInfo& info);

    CPluginControl();
    ~CPluginControl() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void detachListeners() override;

    // The registry is listened to: the stored default preset goes to the processor.
    void onRegistryListenStarted() override;

    virtual void sendDefaultPreset();
    // Events "on-ab", "on-copy", "on-reset" and "default-preset-update".
    [[nodiscard]] virtual CError* onAb();
    [[nodiscard]] virtual CError* onCopy();
    [[nodiscard]] virtual CError* onReset();
    [[nodiscard]] virtual CError* onDefaultPresetUpdate();

    bool isListening() const noexcept { return listening; }
    bool hasDefaultPreset() const noexcept { return defaultPresetRead; }
    const CAudioPreset& getDefaultPreset() const noexcept { return *defaultPreset; }

    static constexpr const char* kDefaultPresetEntry = "default-preset";

private:
    // Reads the entry; a missing, empty or unreadable one keeps the preset read last.
    void loadDefaultPreset();
    // The client, when the control listens to its registry.
    CAudioInterfaceClient* listeningClient();

    std::uint32_t listenId = 0; // valid while listening
    bool listening = false;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    CPluginControlDefPresetListener defaultPresetListener { this };
    std::unique_ptr<CAudioPreset> defaultPreset;
    bool defaultPresetRead = false;
};

} // namespace zel
