/*
 * Base framing for measuring modules. `init` takes the frame rate from the "fps" attribute or from
 * the environment, and looks up the collector slot. `updateFrameLength`, once configured, restarts
 * the frame and calls the derived `applySettings`. `process` cuts each block into pieces that end
 * at frame boundaries, calling `runKernel` for every piece and `post` at each boundary. `post`
 * stamps the packet's header and hands it to the collector, or deletes it when there is none.
 */
#include "Audio/Processes/ModStats.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessEnv.h"
#include "Audio/AudioVizData.h"
#include "Core/Rounding.h"

namespace zel {

namespace {

constexpr double kFallbackFrameRate = 30.0;

CAudioEnv* audioEnvOf(const CAudioProcessBase& process)
{
    const CAudioProcessEnv* environment = process.getEnvironment();
    return environment ? environment->audioEnv : nullptr;
}

} // namespace

CError* CModStatsModule::construct()
{
    delete makeVizFrame();
    return nullptr;
}

void CModStatsModule::init()
{
    const CAudioProcessDefBase* definition = owner->getDefinition();
    const CString& fps = definition ? definition->getAttrString("fps") : emptyString;
    fixedRate = !fps.isEmpty();
    if (fixedRate) {
        bool ok = false;
        const double rate = fps.toDouble(&ok);
        // An "fps" that does not parse falls back to 30.
        frameRate = ok ? rate : kFallbackFrameRate;
    } else {
        followEnvironmentRate();
    }
    const CAudioProcessEnv* environment = owner->getEnvironment();
    collector = environment ? environment->vizCollector : nullptr;
    vizSlot = collector ? collector->findSlotByName(owner->getFullName()) : nullptr;
    if (vizSlot)
        collector->prepareSlot(*vizSlot);
    configured = false;
}

void CModStatsModule::followEnvironmentRate()
{
    if (CAudioEnv* env = audioEnvOf(*owner)) {
        CSpinLockGuard guard(env->getLock());
        frameRate = env->getVizFrameRate();
    } else {
        frameRate = kFallbackFrameRate;
    }
}

std::int32_t CModStatsModule::frameLengthFor(double rate) const noexcept
{
    // Even, and never below 32 samples (nor beyond what a count can hold).
    double length = roundToWhole(sampleRate / rate);
    // For example, 48000 / 30 = 1600 samples. A rounded length of 1471 becomes 1472. NaN or
    // anything below 33 gives 32, and a rate of 0 hits the clamp.
    if (!(length >= 33.0))
        return 32;
    if (length > 1073741824.0)
        length = 1073741824.0;
    const auto samples = std::int32_t(length);
    return samples + (samples & 1);
}

void CModStatsModule::updateFrameLength()
{
    if (!configured)
        return;
    // Both the length and the countdown restart, so the next frame is whole.
    frameLength = frameRemaining = frameLengthFor(frameRate);
    if (CAudioEnv* env = audioEnvOf(*owner)) {
        CSpinLockGuard guard(env->getLock());
        frameTime = env->getTime();
    }
    applySettings();
}

void CModStatsModule::process()
{
    if (!configured || inputCount < 1 || !inputBuffer(0))
        return;
    std::int32_t n = std::int32_t(blockLength);
    blockOffset = 0;
    while (n > 0) {
        // With 100 samples left in a 1600-sample frame and a 512-sample block, 100 samples end the
        // frame. The remaining 412 then leave 1188 samples to go.
        if (frameRemaining > n) {
            kernelCount = n;
            frameRemaining -= n;
            frameTime += n / sampleRate;
            runKernel();
            return;
        }
        kernelCount = frameRemaining;
        frameTime += kernelCount / sampleRate;
        runKernel();
        post();
        blockOffset += kernelCount;
        n -= kernelCount;

        // The environment's rate is followed only at frame boundaries, so a frame never changes
        // length midway.
        if (!fixedRate) {
            followEnvironmentRate();
            frameLength = frameLengthFor(frameRate);
        }
        frameRemaining = frameLength;
    }
}

void CModStatsModule::post()
{
    CAudioVizData* packet = makeVizFrame();
    if (!packet)
        return; // out of memory: this frame is not shown
    packet->channel = std::uint32_t(channel < 0 ? 0 : channel);
    packet->group = std::uint32_t(group);
    packet->stack = std::uint32_t(element);
    // The middle of the frame.
    packet->time = frameTime - frameLength / 2.0 / sampleRate;
    if (collector && vizSlot)
        collector->submitVizData(*vizSlot, packet);
    else
        delete packet;
}

} // namespace zel
