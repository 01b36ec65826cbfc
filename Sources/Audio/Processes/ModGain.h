#pragma once

#include "Audio/AudioProcessDef.h"
#include "Audio/Processes/AudioTerminal.h"

namespace zel {

// A fresh noise state for a module instance: every call numbers a new seed from a counter
// shared by the whole process, so no two instances make the same noise.
CDenormNoiseState seedNoise() noexcept;

// Scales one channel by a factor, inverts its polarity or mutes it (tiny noise instead of
// silence). Slots: 0 "gain" (linear factor), 1 "mute", 2 "phase-invert". A factor within a
// rounding step of 1 passes the input buffer on untouched.
class CModGainModule final : public CAudioModule {
public:
    void init() override;
    void update() override;
    void process() override;
    void registerParams() override;

private:
    CModuleParam gain;
    CModuleParam mute;
    CModuleParam phaseInvert;
    bool muted = false;
    bool needsProcessing = false;
    double factor = 1.0;
    CDenormNoiseState noise;
};

// "audio:modGain"
class CModGainDef final : public CAudioProcessDefBase {
public:
    static CObject* create();
    CAudioProcessBase* createProcessObject() const override;
};

class CModGain final : public CAudioProcessTerminal<CModGainModule> {};

} // namespace zel
