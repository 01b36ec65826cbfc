/*
 * Level-meter module built on the stats framing and a CMeterCore. `update` restarts the
 * measurement when a timing setting changes. It finds the second input and calls
 * `updateFrameLength`, which calls `applySettings`. `applySettings` turns slot values into core
 * settings, sizes the core's peak ring and loudness window from the buffer pool, and calls
 * `core.setup`. `runKernel` feeds each frame piece of both inputs to the core, and `makeVizFrame`
 * reads back its level and peak. The two gains are set without a restart.
 */
#include "Audio/Processes/ModMeter.h"

#include "Audio/AudioBuffer.h"
#include "Audio/AudioVizData.h"
#include "Core/Rounding.h"

#include <algorithm>

namespace zel {

namespace {

// The order matches the slot numbers used by registerParams.
enum Slot : std::int32_t {
    kPeakTime,
    kRmsTime,
    kGain,
    kBiasTime,
    kUseBias,
    kRelease,
    kPeakGain,
    kRmsTime2,
    kRelease2,
    kUseTime2,
    kUseEbu128,
};

// Counts of samples taken from times; far beyond any real window, but small enough for a
// buffer's byte count.
constexpr double kMaxCount = 16777216.0;

// Rounds a sample count from a time; anything below 1, NaN included, gives 0. Counts are clamped
// to kMaxCount, whose 8-byte total of 134217728 still fits the int32 byte count in reserve.
std::int32_t countOf(double x)
{
    const double rounded = roundToWhole(x);
    return rounded >= 1.0 ? std::int32_t(std::min(rounded, kMaxCount)) : 0;
}

} // namespace

// The module owns the pool buffers it handed to the core.
CModMeterModule::~CModMeterModule()
{
    if (core.ring)
        releaseAudioBuffer(core.ring);
    if (core.loudnessWindow)
        releaseAudioBuffer(core.loudnessWindow);
}

void CModMeterModule::registerParams()
{
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot)
        registerParam(slot, params[slot]);
}

void CModMeterModule::init()
{
    CModStatsModule::init();
    const CAudioProcessDefBase* definition = owner->getDefinition();
    // With no definition all three flags stay false.
    core.isDiff = definition && definition->getAttrBool("is-diff");
    core.isCompression = definition && definition->getAttrBool("is-compression");
    core.isInverted = definition && definition->getAttrBool("is-inverted");
}

void CModMeterModule::update()
{
    // Gain slots are left out: they only scale the shown values and need no restart.
    bool reconfigure = fullUpdate;
    for (std::int32_t slot : { kPeakTime, kRmsTime, kBiasTime, kUseBias, kRelease, kRmsTime2, kRelease2, kUseTime2,
                               kUseEbu128 })
        reconfigure = reconfigure || params[slot].changed;
    if (reconfigure) {
        CAudioChannel* const* found = nullptr;
        owner->findPortChannels(&found, inputs, 1, 1);
        // Without a channel on port 1, the meter falls back to the second input, or to the first
        // when there is only one.
        secondInput = found ? found : inputs[inputCount >= 2 ? 1 : 0];
        configured = true;
        outputCount = 0; // a meter passes no audio on
        updateFrameLength();
    }
    if (params[kGain].changed)
        core.gain = params[kGain].read(group, element, 1.0);
    if (params[kPeakGain].changed)
        core.peakGain = params[kPeakGain].read(group, element, 1.0);
}

bool CModMeterModule::reserve(double*& buffer, std::int32_t count)
{
    const auto bytes = std::uint32_t(count) * sizeof(double);
    // Buffers only grow; one already large enough is kept.
    if (buffer && audioBufferHeader(buffer).capacity >= bytes)
        return true;
    double* larger = allocAudioBuffer(pool, std::int32_t(bytes));
    if (!larger)
        return false;
    // The old buffer is released only once the new one exists, so a failed allocation leaves the
    // old one in place.
    if (buffer)
        releaseAudioBuffer(buffer);
    buffer = larger;
    return true;
}

void CModMeterModule::applySettings()
{
    const auto value = [&](std::int32_t slot, double fallback) { return params[slot].read(group, element, fallback); };
    // Sub-blocks last 25 ms: at 48000 Hz, 1200 samples. The default peak time of 1 s then spans 40
    // sub-blocks.
    const std::int32_t subLength = std::max(countOf(0.025 * sampleRate), 1);
    core.subBlockLength = subLength;
    core.subBlockCount = std::max(countOf(value(kPeakTime, 1.0) * sampleRate / subLength), 1);
    const bool useTime2 = value(kUseTime2, 0.0) >= 0.5;
    core.rmsTime = useTime2 ? value(kRmsTime2, 0.15) : value(kRmsTime, 0.15);
    core.releaseTime = useTime2 ? value(kRelease2, 0.0) : value(kRelease, 0.0);
    core.biasTime = value(kBiasTime, 1.0);
    core.useBias = value(kUseBias, 0.0) >= 0.5;
    core.useLoudness = value(kUseEbu128, 0.0) >= 0.5;
    // For loudness the window covers the rms time, e.g. 0.15 s × 48000 = 7200 samples.
    core.windowLength = core.useLoudness ? countOf(core.rmsTime * sampleRate) : 0;

    // Without its buffers the meter stays silent until the next settings change.
    const bool ready = reserve(core.ring, core.subBlockCount)
        && (core.windowLength < 1 || reserve(core.loudnessWindow, core.windowLength));
    if (!ready) {
        configured = false;
        return;
    }
    core.setup(sampleRate);
}

void CModMeterModule::runKernel()
{
    const double* a = inputBuffer(0);
    const double* b = channelBuffer(secondInput);
    // Without a second buffer the ratio kernel compares input 0 with itself.
    if (!b)
        b = a;
    // blockOffset and kernelCount come from the framing in CModStatsModule::process.
    core.run(a + blockOffset, b + blockOffset, kernelCount);
}

CAudioVizData* CModMeterModule::makeVizFrame()
{
    auto* packet = new CAudioVizDataMeter();
    if (packet)
        core.frameValues(packet->level, packet->peak);
    return packet;
}

CObject* CModMeterDef::create()
{
    return new CModMeterDef();
}

CAudioProcessBase* CModMeterDef::createProcessObject() const
{
    return new CModMeter();
}

} // namespace zel
