#pragma once

#include "Audio/AudioProcessDef.h"
#include "Audio/Processes/ModStats.h"

namespace zel {

// The clipper's gain-reduction meter of one channel. It watches the clipper's input at the
// base rate: for every sample it evaluates the gain that the clipping curve applies to the
// sample's magnitude, holds the smallest gain with a release, and posts it once per frame
// (level and peak alike, 1.0 = no reduction). Slots: 0 "release" (seconds), 1 "hardness"
// (a fraction; hard clipping when unbound).
class CModPlinkarMeterModule final : public CModStatsModule {
public:
    // The gain the curve applies to a sample, squared (the blend formula at any hardness).
    static double squaredGain(double x, double hardness) noexcept;

    void update() override;
    void registerParams() override;

private:
    void applySettings() override;
    void runKernel() override;
    CAudioVizData* makeVizFrame() override;

    CModuleParam release;
    CModuleParam hardness;
    double h = 1.0;
    double releaseTime = 0.0;
    double releaseCoefficient = 1.0;
    double held = 1.0;
};

// "audio:modPlinkarMeter"
class CModPlinkarMeterDef final : public CAudioProcessDefBase {
public:
    static CObject* create();
    CAudioProcessBase* createProcessObject() const override;
};

class CModPlinkarMeter final : public CAudioProcessTerminal<CModPlinkarMeterModule> {};

} // namespace zel
