#pragma once

#include "Audio/AudioProcessDef.h"
#include "Audio/Processes/MeterCore.h"
#include "Audio/Processes/ModStats.h"

namespace zel {

// A level meter channel: posts a smoothed level and a held peak once per display frame. The
// definition's "is-diff" makes it show the level ratio of input port 0 to the same channel of
// port 1, "is-compression" treats the input as a gain signal, "is-inverted" shows
// reciprocals. Slots: 0 "peak-time", 1 "rms-time", 2 "gain", 3 "bias-time", 4 "use-bias", 5
// "release", 6 "peak-gain", 7 "rms-time2", 8 "release2", 9 "use-time2", 10 "use-ebu128"
// (times in seconds, gains linear).
class CModMeterModule final : public CModStatsModule {
public:
    static constexpr std::int32_t kSlotCount = 11;

    ~CModMeterModule() override;

    void init() override;
    void update() override;
    void registerParams() override;

private:
    void applySettings() override;
    void runKernel() override;
    CAudioVizData* makeVizFrame() override;

    // A buffer of at least `count` doubles in `buffer`, replacing a smaller one; false when
    // it cannot be had.
    bool reserve(double*& buffer, std::int32_t count);

    CModuleParam params[kSlotCount];
    CAudioChannel* const* secondInput = nullptr;
    CMeterCore core;
};

// "audio:modMeter"
class CModMeterDef final : public CAudioProcessDefBase {
public:
    static CObject* create();
    CAudioProcessBase* createProcessObject() const override;
};

class CModMeter final : public CAudioProcessTerminal<CModMeterModule> {};

} // namespace zel
