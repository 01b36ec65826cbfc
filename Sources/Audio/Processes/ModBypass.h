#pragma once

#include "Audio/AudioProcessDef.h"
#include "Audio/Processes/AudioTerminal.h"

namespace zel {

// Chooses per channel between its input (the processed signal), the dry signal of the same
// channel on input port 1, and tiny noise. Slots: 0 "enable" (bypass on from 0.5), 1
// "group-solo" (one switch per channel group: while any group is soloed, the channels of the
// other groups fall silent). With no dry signal an enabled bypass silences the channel.
class CModBypassModule final : public CAudioModule {
public:
    void init() override;
    void update() override;
    void process() override;
    void registerParams() override;

private:
    CModuleParam enable;
    CModuleParam groupSolo;
    bool passInput = true;
    bool mute = false;
    CDenormNoiseState noise;
    CAudioChannel* const* dryChannel = nullptr;
};

// "audio:modBypass"
class CModBypassDef final : public CAudioProcessDefBase {
public:
    static CObject* create();
    CAudioProcessBase* createProcessObject() const override;
};

class CModBypass final : public CAudioProcessTerminal<CModBypassModule> {};

} // namespace zel
