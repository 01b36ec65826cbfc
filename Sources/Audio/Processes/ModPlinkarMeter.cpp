/*
 * Gain-reduction meter for the clipper. `applySettings` reads release and hardness and restarts
 * the hold at 1. `runKernel` tracks the squared gain per sample; `makeVizFrame` posts its square
 * root.
 */
#include "Audio/Processes/ModPlinkarMeter.h"

#include "Audio/AudioVizData.h"
#include "Audio/Processes/MeterCore.h"

#include <algorithm>
#include <cmath>

namespace zel {

double CModPlinkarMeterModule::squaredGain(double x, double hardness) noexcept
{
    const double a = std::fabs(x);
    const double x2 = x * x;
    const double s = hardness * hardness;
    const double g = 1.0 - s;
    const double p = (0.8785524976458703 * a + 0.9403501925936697) * x2 + (2.423509618411691 * a + 2.395631787739572);
    const double q = (x2 + 2.3636579090766805) * (0.8766349762624457 * x2 + a) + 2.397102514234356;
    // The tiny terms make silence read as a gain of 1 instead of 0 / 0.
    const double y = a * g * p / q + (s * std::min(a, 1.0) + 1e-15);
    const double gain = y / (a + 1e-15);
    return gain * gain;
}

void CModPlinkarMeterModule::registerParams()
{
    registerParam(0, release);
    registerParam(1, hardness);
}

void CModPlinkarMeterModule::update()
{
    if (fullUpdate || release.changed) {
        configured = true;
        outputCount = 0; // a meter passes no audio on
        updateFrameLength();
    }
    // A new hardness applies at once and keeps what is held.
    if (hardness.changed)
        h = hardness.read(group, element, 1.0);
}

void CModPlinkarMeterModule::applySettings()
{
    releaseTime = release.read(group, element, 0.0);
    h = hardness.read(group, element, 1.0);
    // A release under 0.1 ms gives a coefficient of 1, so the held value rises straight to each
    // new sample.
    releaseCoefficient = releaseTime >= 0.0001 ? CMeterCore::timeCoefficient(releaseTime, sampleRate) : 1.0;
    held = 1.0;
}

void CModPlinkarMeterModule::runKernel()
{
    const double* x = inputBuffer(0) + blockOffset;
    for (std::int32_t i = 0; i < kernelCount; ++i) {
        const double p = squaredGain(x[i], h);
        // Falls at once and rises by the coefficient. For example, held 0.25 and p 1 give 0.25 +
        // 0.75 × coefficient.
        held = p < held ? p : held + (p - held) * releaseCoefficient;
    }
}

CAudioVizData* CModPlinkarMeterModule::makeVizFrame()
{
    auto* packet = new CAudioVizDataMeter();
    if (packet)
        packet->level = packet->peak = std::sqrt(held);
    return packet;
}

CObject* CModPlinkarMeterDef::create()
{
    return new CModPlinkarMeterDef();
}

CAudioProcessBase* CModPlinkarMeterDef::createProcessObject() const
{
    return new CModPlinkarMeter();
}

} // namespace zel
