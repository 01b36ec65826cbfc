/*
 * Meters a signal per sample and reports a level and a peak per frame. setup must run first: it
 * derives the one-pole coefficients, picks one of four kernels by the flags, and resets every
 * state value to 0, or to 1 for the ratio meters. Each kernel advances its running levels sample
 * by sample and, through walkSubBlocks, collects an extreme per sub-block that pushExtreme keeps
 * in a ring as a sliding maximum or minimum over subBlockCount sub-blocks. frameValues then reads
 * the held level and the window's extreme, taking square roots of powers and applying the gains.
 */
#include "Audio/Processes/MeterCore.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinTime = 0.0001;   // shorter times follow the input at once
constexpr double kTiny = 1e-15;       // keeps silent ratios at 1
constexpr double kLoudnessScale = 0.927414538975768;

} // namespace

double CMeterCore::timeCoefficient(double seconds, double sampleRate) noexcept
{
    // Returns 1 minus the pole of a one-pole smoother: c = 0.5 gives -0.5 + sqrt(1.25) ≈ 0.618,
    // and c near 1, for long times, gives near 0.
    const double c = std::cos(kTwoPi / sampleRate / (seconds * 1.362));
    return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

void CMeterCore::setup(double sampleRate)
{
    rmsCoefficient = rmsTime < kMinTime ? 1.0 : timeCoefficient(rmsTime, sampleRate);
    releaseCoefficient = releaseTime < kMinTime ? 1.0 : timeCoefficient(releaseTime, sampleRate);
    biasCoefficient = timeCoefficient(biasTime, sampleRate);
    // isDiff wins over isCompression, which wins over useLoudness.
    kernel = isDiff ? &CMeterCore::differenceKernel
        : isCompression ? &CMeterCore::reductionKernel
        : useLoudness ? &CMeterCore::loudnessKernel
        : &CMeterCore::levelKernel;
    if (useLoudness)
        designLoudnessFilter(sampleRate);

    startValue = isDiff || isCompression ? 1.0 : 0.0;
    levelA = levelB = held = biasAverage = windowExtreme = subExtreme = startValue;
    std::fill(ring, ring + subBlockCount, startValue);
    // The ring is written downwards from its last slot, and windowAge starts at the full count so
    // start values age out like others.
    ringIndex = subBlockCount - 1;
    windowAge = subBlockCount;
    subRemaining = subBlockLength;
    if (useLoudness) {
        shelf.w1 = shelf.w2 = highPass.w1 = highPass.w2 = 0.0;
        writeIndex = 0;
        // For the first windowLength samples nothing is subtracted, and the first exact re-sum
        // falls when the window is first full.
        fillCountdown = resumCountdown = windowLength;
        resumAccumulator = 0.0;
    }
}

void CMeterCore::designLoudnessFilter(double sampleRate) noexcept
{
    // High shelf of +4 dB near 1.5 kHz (A = 10^(4/40)), RBJ form normalised by a0.
    constexpr double A = 1.2588999027632095;
    double w0 = 9429.912441572329 / sampleRate;
    double s = std::sin(w0), c = std::cos(w0);
    double q = s * 2.244014173540987 * std::sinh(6168.293148788002 / sampleRate / s);
    double a0 = 2.2588999027632095 - 0.2588999027632095 * c + q;
    shelf.b0 = A * (2.2588999027632095 + 0.2588999027632095 * c + q) / a0;
    shelf.b1 = (-0.6518581248280177 - 5.687457735880856 * c) / a0;
    shelf.b2 = A * (2.2588999027632095 + 0.2588999027632095 * c - q) / a0;
    shelf.negA1 = (4.517799805526419 * c - 0.517799805526419) / a0;
    shelf.negA2 = (0.2588999027632095 * c - 2.2588999027632095 + q) / a0;

    // High-pass near 38 Hz.
    w0 = 239.61223106957323 / sampleRate;
    s = std::sin(w0);
    c = std::cos(w0);
    q = s * std::sinh(211.07623108366076 / sampleRate / s);
    a0 = 1.0 + q;
    // b1 = -2 b0, so b0 + b1 + b2 = 0 and the high-pass passes no DC.
    highPass.b0 = highPass.b2 = (1.0 + c) / 2.0 / a0;
    highPass.b1 = -(1.0 + c) / a0;
    highPass.negA1 = 2.0 * c / a0;
    highPass.negA2 = (q - 1.0) / a0;
}

template <typename Step, typename Push>
void CMeterCore::walkSubBlocks(std::int32_t n, Step step, Push push) noexcept
{
    std::int32_t i = 0;
    while (i < n) {
        // Steps up to the current sub-block's end; subRemaining carries across calls, so with
        // length 64, subRemaining 10 and n = 100 it steps 10, pushes, steps 64, pushes, then steps
        // 26 leaving 38.
        const std::int32_t end = i + std::min(n - i, subRemaining);
        subRemaining -= end - i;
        for (; i < end; ++i)
            step(i);
        if (subRemaining == 0) {
            push();
            subRemaining = subBlockLength;
        }
    }
}

void CMeterCore::pushExtreme(double v, bool minimum) noexcept
{
    const std::int32_t count = subBlockCount;
    ring[ringIndex] = v;
    // An equal value also takes over, so the newest of equal extremes stays, for count - 1 more
    // pushes.
    if (minimum ? v <= windowExtreme : v >= windowExtreme) {
        windowExtreme = v;
        windowAge = count - 1;
    } else if (windowAge > 0) {
        --windowAge;
    } else {
        // The extreme leaves the window: find the next one, the most recent of equal ones.
        double extreme = v;
        std::int32_t age = 0; // pushes since the entry was written
        // Because the index moves down each push, the entry d slots above ringIndex was written d
        // pushes ago; the strict comparison keeps the most recent of equal values.
        for (std::int32_t d = 1; d < count; ++d) {
            const double value = ring[(ringIndex + d) % count];
            if (minimum ? value < extreme : value > extreme) {
                extreme = value;
                age = d;
            }
        }
        windowExtreme = extreme;
        windowAge = count - 1 - age;
    }
    ringIndex = ringIndex == 0 ? count - 1 : ringIndex - 1;
}

void CMeterCore::levelKernel(const double* a, const double*, std::int32_t n) noexcept
{
    walkSubBlocks(
        n,
        [&](std::int32_t i) {
            const double p = a[i] * a[i];
            subExtreme = std::max(subExtreme, p);
            levelA += (p - levelA) * rmsCoefficient;
            // Peak hold: a rising level is taken at once, a falling one decays towards levelA by
            // releaseCoefficient.
            held = levelA > held ? levelA : held + (levelA - held) * releaseCoefficient;
            subExtreme = std::max(subExtreme, held);
        },
        [&] {
            pushExtreme(subExtreme, false);
            // The next sub-block's extreme starts from the held level, so the peak never reads
            // below it.
            subExtreme = held;
        });
}

void CMeterCore::loudnessKernel(const double* a, const double*, std::int32_t n) noexcept
{
    walkSubBlocks(
        n,
        [&](std::int32_t i) {
            // This peak tracks absolute samples, not powers, so frameValues uses it without a
            // square root.
            subExtreme = std::max(subExtreme, std::fabs(a[i]));
            const double v = shelf.run(highPass.run(a[i]));
            const double e = v * v;
            if (windowLength < 1)
                return;
            // levelA is the sum over the window, corrected against drift by an exact re-sum.
            levelA += e;
            if (fillCountdown > 0)
                --fillCountdown;
            else
                levelA -= loudnessWindow[writeIndex];
            loudnessWindow[writeIndex] = e;
            writeIndex = writeIndex == 0 ? windowLength - 1 : writeIndex - 1;
            resumAccumulator += e;
            // Each windowLength samples the accumulator holds exactly the current window's
            // energies, which replace the running sum.
            if (--resumCountdown == 0) {
                levelA = resumAccumulator;
                resumAccumulator = 0.0;
                resumCountdown = windowLength;
            }
            held = levelA;
        },
        [&] {
            pushExtreme(subExtreme, false);
            subExtreme = 0.0;
        });
}

void CMeterCore::reductionKernel(const double* a, const double*, std::int32_t n) noexcept
{
    walkSubBlocks(
        n,
        [&](std::int32_t i) {
            const double x2 = a[i] * a[i];
            double p = x2;
            if (useBias) {
                // Divides by the average before it is updated with this sample.
                p = p / biasAverage;
                biasAverage += (x2 - biasAverage) * biasCoefficient;
            }
            subExtreme = std::min(subExtreme, p);
            levelA += (p - levelA) * rmsCoefficient;
            held = levelA < held ? levelA : held + (levelA - held) * releaseCoefficient;
            subExtreme = std::min(subExtreme, held);
        },
        [&] {
            pushExtreme(subExtreme, true);
            subExtreme = held;
        });
}

void CMeterCore::differenceKernel(const double* a, const double* b, std::int32_t n) noexcept
{
    if (!useBias) {
        // Without bias no sub-blocks are tracked; frameValues then uses the two levels directly.
        for (std::int32_t i = 0; i < n; ++i) {
            levelA += (a[i] * a[i] - levelA) * rmsCoefficient;
            levelB += (b[i] * b[i] - levelB) * rmsCoefficient;
        }
        return;
    }
    walkSubBlocks(
        n,
        [&](std::int32_t i) {
            levelA += (a[i] * a[i] - levelA) * rmsCoefficient;
            levelB += (b[i] * b[i] - levelB) * rmsCoefficient;
            // kTiny keeps two silent levels at ratio 1 instead of 0 / 0.
            const double r = (levelA + kTiny) / (levelB + kTiny);
            biasAverage += (r - biasAverage) * biasCoefficient;
            held = r / biasAverage;
            subExtreme = std::min(subExtreme, held);
        },
        [&] {
            pushExtreme(subExtreme, true);
            subExtreme = held;
        });
}

void CMeterCore::frameValues(double& level, double& peak) const noexcept
{
    if (isDiff && !useBias) {
        // The levels are powers, so the square root of their ratio is an amplitude ratio.
        level = std::sqrt((levelA + kTiny) / (levelB + kTiny)) * gain;
        peak = level * peakGain;
    } else if (isDiff || isCompression) {
        level = std::sqrt(std::fabs(held)) * gain;
        peak = std::sqrt(std::min(subExtreme, windowExtreme)) * gain * peakGain;
    } else if (useLoudness) {
        // held is the window's energy sum, so dividing by windowLength gives the mean power.
        level = windowLength < 1 ? 0.0 : kLoudnessScale * gain * std::sqrt(std::fabs(held / windowLength));
        peak = std::max(subExtreme, windowExtreme) * gain * peakGain;
    } else {
        level = std::sqrt(std::fabs(held)) * gain;
        peak = std::sqrt(std::max(subExtreme, windowExtreme)) * gain * peakGain;
    }
    if (isInverted) {
        level = 1.0 / level;
        peak = 1.0 / peak;
    }
}

} // namespace zel
