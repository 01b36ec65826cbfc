/*
 * Gives each module instance its own noise seed and scales, inverts or mutes one channel.
 * `seedNoise` takes the next number from a counter under a spin lock and mixes it through four
 * multiply, rotate and xor rounds into a three-word noise state. `update` folds mute, phase and
 * gain into one factor and decides whether that factor needs processing. `process` then passes the
 * input buffer on, writes noise, or writes a scaled copy into a new buffer.
 */
#include "Audio/Processes/ModGain.h"

#include "Audio/AudioBuffer.h"
#include "Core/SpinLock.h"

#include <cmath>

namespace zel {

namespace {

constexpr std::uint64_t kA = 0xAAAAAAAAAAAAAAAAull;
constexpr std::uint64_t kB = 0x5555555555555555ull;
// Not the double epsilon: factors within this of 1 count as unity.
constexpr double kUnityTolerance = 2.2204461e-16;

// Swaps the two 32-bit halves of a 64-bit word.
constexpr std::uint64_t rot(std::uint64_t v) noexcept { return (v << 32) | (v >> 32); }

CSpinLock seedLock;
std::uint64_t seedCounter = 0;

} // namespace

CDenormNoiseState seedNoise() noexcept
{
    std::uint64_t m = 0;
    {
        CSpinLockGuard guard(seedLock);
        // The counter is read and advanced under the lock, so concurrent callers each get a
        // different m.
        m = seedCounter++;
    }
    const std::uint64_t c = m + 1;
    const std::uint64_t r = rot(c);
    // Each round multiplies by an odd factor: kA is even, so kA + 2m + 3 is odd.
    const std::uint64_t p1 = (kA + 2 * m + 3) * ((r + kA) ^ c);
    const std::uint64_t y1 = rot(p1) + r;
    const std::uint64_t x1 = m + p1;
    const std::uint64_t p2 = (kB + 2 * x1 + 2) * ((kB + y1 - 1) ^ p1);
    const std::uint64_t y2 = y1 + kB + rot(p2) - 1 + kA;
    const std::uint64_t x2 = x1 + p2;
    const std::uint64_t p3 = (2 * x2 + 1) * (p2 ^ y2);
    const std::uint64_t y3 = rot(p3) + y2 + kA;
    const std::uint64_t x3 = x2 + p3 + kB;
    const std::uint64_t p4 = (2 * x3 + 1) * (p3 ^ y3);
    const std::uint64_t y4 = rot(p4) + y3 + kA;
    const std::uint64_t x4 = x3 + p4 + kB;
    return { p4 ^ y4, x4, y4 };
}

void CModGainModule::registerParams()
{
    registerParam(0, gain);
    registerParam(1, mute);
    registerParam(2, phaseInvert);
}

void CModGainModule::init()
{
    noise = seedNoise();
}

void CModGainModule::update()
{
    // A NaN mute value mutes; a NaN phase value leaves the polarity alone.
    muted = !(mute.read(group, element, 0.0) < 0.5);
    const double phase = phaseInvert.read(group, element, 0.0);
    if (muted) {
        factor = 0.0;
    } else {
        const double g = gain.read(group, element, 1.0);
        factor = phase >= 0.5 ? -g : g;
    }
    // A tolerance that is both relative and absolute. A factor of 1.0 gives 0 > 4.4e-16, which is
    // false, so the input passes on. A factor of -1 (phase inverted) or 0 (muted) is processed. A
    // NaN gain makes the comparison false, so the input also passes untouched.
    needsProcessing = std::fabs(factor - 1.0) > std::fabs(factor) * kUnityTolerance + kUnityTolerance;
}

void CModGainModule::process()
{
    if (inputCount < 1)
        return;
    if (!needsProcessing) {
        passInput(0);
        return;
    }
    // Reached only because a factor of 0 always counts as needing processing.
    if (muted) {
        outputNoise(0, noise);
        return;
    }
    const double* in = inputBuffer(0);
    double* out = in ? newBuffer() : nullptr;
    if (out) {
        for (std::uint32_t i = 0; i < blockLength; ++i)
            out[i] = in[i] * factor;
    }
    // Null when there is no input buffer or no new buffer could be had.
    outputs[0].buffer = out;
}

CObject* CModGainDef::create()
{
    return new CModGainDef();
}

CAudioProcessBase* CModGainDef::createProcessObject() const
{
    return new CModGain();
}

} // namespace zel
