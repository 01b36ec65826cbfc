#include "Audio/DSPModDelay.h"

#include "Audio/AudioBuffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zel {

CDSPModDelay::~CDSPModDelay()
{
    releaseSegments();
}

void CDSPModDelay::setup(CAudioBufferPool* bufferPool, std::uint32_t segmentSamples, std::uint32_t fadeSamples,
                         std::uint32_t minimumSamples, bool holdFirst)
{
    releaseSegments();
    segmentCount = 0;
    pool = bufferPool;
    segmentLength = segmentSamples;
    crossfadeLength = fadeSamples;
    minimumCapacity = minimumSamples;
    holdFirstSample = holdFirst;
    fillValue = 0.0;
    fresh = true;
    writeSegmentIndex = 0;
    writeOffset = 0;
    feedbackOn = false;
    outputTap = CTap();
    outputTap.gain = kOutputGain;
    feedbackTap = CTap();
    chooseRoutine();
    resize();
}

void CDSPModDelay::releaseSegments()
{
    for (std::uint32_t i = 0; i < segmentCount; ++i) {
        if (segments[std::int32_t(i)]) {
            releaseAudioBuffer(segments[std::int32_t(i)]);
            segments[std::int32_t(i)] = nullptr;
        }
    }
}

void CDSPModDelay::setDelay(std::uint32_t delay)
{
    requestTap(outputTap, delay, kOutputGain);
}

void CDSPModDelay::setFeedbackTap(std::uint32_t delay, double gain)
{
    requestTap(feedbackTap, delay, gain);
}

void CDSPModDelay::setFeedback(bool on)
{
    feedbackOn = on;
    chooseRoutine();
    resize();
}

void CDSPModDelay::requestTap(CTap& tap, std::uint32_t delay, double gain)
{
    if (tap.fading) {
        // Taken up when the running fade ends; a request for the fade's own target cancels.
        tap.requestedDelay = delay == tap.delay ? kNoRequest : delay;
        tap.gainRequested = gain != tap.gain;
        tap.requestedGain = gain;
        return;
    }
    if (delay == tap.delay && gain == tap.gain)
        return;
    // A fresh line has no history worth fading from; without a fade length there is no fade.
    if (fresh || crossfadeLength == 0) {
        tap.delay = delay;
        tap.gain = gain;
    } else {
        startFade(tap, delay, gain);
    }
    resize();
}

void CDSPModDelay::startFade(CTap& tap, std::uint32_t toDelay, double toGain)
{
    const double step = std::cos(std::numbers::pi / double(crossfadeLength));
    tap.previousDelay = tap.delay;
    tap.delay = toDelay;
    tap.requestedDelay = kNoRequest;
    tap.previousGain = tap.gain;
    tap.gain = toGain;
    tap.gainRequested = false;
    tap.remaining = crossfadeLength;
    tap.c = 0.5;
    tap.previousC = 0.5 * step;
    tap.k = 2.0 * step;
    tap.fading = true;
    chooseRoutine();
}

void CDSPModDelay::advanceFade(CTap& tap, std::uint32_t n)
{
    if (n < tap.remaining) {
        tap.remaining -= n;
        return;
    }
    if (tap.requestedDelay != kNoRequest || tap.gainRequested) {
        startFade(tap, tap.requestedDelay != kNoRequest ? tap.requestedDelay : tap.delay,
                  tap.gainRequested ? tap.requestedGain : tap.gain);
    } else {
        tap.fading = false;
        chooseRoutine();
    }
    resize();
}

void CDSPModDelay::endFadeAtTarget(CTap& tap)
{
    tap.fading = false;
    if (tap.requestedDelay != kNoRequest)
        tap.delay = tap.requestedDelay;
    if (tap.gainRequested)
        tap.gain = tap.requestedGain;
    tap.requestedDelay = kNoRequest;
    tap.gainRequested = false;
}

void CDSPModDelay::chooseRoutine() noexcept
{
    if (!feedbackOn)
        routine = outputTap.fading ? &CDSPModDelay::processFade : &CDSPModDelay::processPlain;
    else if (outputTap.fading || feedbackTap.fading)
        routine = &CDSPModDelay::processFeedbackFade;
    else
        routine = &CDSPModDelay::processFeedback;
}

void CDSPModDelay::reset()
{
    releaseSegments();
    writeSegmentIndex = 0;
    writeOffset = 0;
    writePosition = ringLength;
    fresh = true;
    const bool outputFaded = outputTap.fading;
    const bool feedbackFaded = feedbackOn && feedbackTap.fading;
    if (outputFaded)
        endFadeAtTarget(outputTap);
    if (feedbackFaded)
        endFadeAtTarget(feedbackTap);
    if (outputFaded || feedbackFaded) {
        chooseRoutine();
        resize();
    }
}

void CDSPModDelay::resize()
{
    std::uint32_t needed = outputTap.delay;
    if (outputTap.fading)
        needed = std::max(needed, outputTap.previousDelay);
    if (feedbackOn) {
        needed = std::max(needed, feedbackTap.delay);
        if (feedbackTap.fading)
            needed = std::max(needed, feedbackTap.previousDelay);
    }
    // 256 samples beyond the largest delay: a read never meets the sub-block being written.
    const std::uint64_t wanted =
        (std::uint64_t(std::max(needed, minimumCapacity)) + segmentLength + 255) / std::max(segmentLength, 1u);
    // A ring that cannot be had leaves the current one in place: short of the delays when it
    // had to grow.
    ringShort = wanted > segmentCount;
    if (wanted == segmentCount || wanted > std::uint64_t(INT32_MAX))
        return;
    const std::uint32_t count = std::uint32_t(wanted);
    CArray<double*> old;
    if (!old.setCapacity(std::int32_t(std::max(segmentCount, 1u))) || !segments.growToAtLeast(std::int32_t(count)))
        return;
    ringShort = false;
    if (segmentCount)
        std::memcpy(old.data(), segments.data(), sizeof(double*) * segmentCount);
    for (std::uint32_t i = 0; i < count; ++i)
        segments[std::int32_t(i)] = nullptr;

    // The write segment becomes entry 0; the history behind it fills the new ring from its
    // end backwards, newest first, and what does not fit (the oldest) goes.
    if (segmentCount) {
        const auto behind = [&](std::uint32_t j) -> double*& {
            return old[std::int32_t((writeSegmentIndex + segmentCount - j) % segmentCount)];
        };
        segments[0] = old[std::int32_t(writeSegmentIndex)];
        const std::uint32_t kept = std::min(segmentCount, count) - 1;
        for (std::uint32_t j = 1; j <= kept; ++j)
            segments[std::int32_t(count - j)] = behind(j);
        for (std::uint32_t j = kept + 1; j < segmentCount; ++j) {
            if (behind(j))
                releaseAudioBuffer(behind(j));
        }
    }
    segmentCount = count;
    ringLength = segmentLength * count;
    writeSegmentIndex = 0;
    writePosition = ringLength + writeOffset;
}

std::uint32_t CDSPModDelay::readOffset(std::uint32_t delay) const noexcept
{
    return (writePosition - delay) % segmentLength;
}

double* CDSPModDelay::touch(std::uint32_t index)
{
    double*& segment = segments[std::int32_t(index)];
    if (!segment) {
        // Filled even when it is touched for writing: the part not yet written is read as
        // history of one ring ago, which must be the fill value, not the buffer's old samples.
        segment = allocAudioBuffer(pool, std::int32_t(segmentLength * sizeof(double)));
        if (segment)
            std::fill_n(segment, segmentLength, fillValue);
    }
    return segment;
}

double* CDSPModDelay::writeSegment()
{
    return touch(writeSegmentIndex);
}

const double* CDSPModDelay::readTap(std::uint32_t delay, std::uint32_t m, double* spare)
{
    if (const double* segment = touch(((writePosition - delay) / segmentLength) % segmentCount))
        return segment + readOffset(delay);
    std::fill_n(spare, m, fillValue);
    return spare;
}

std::uint32_t CDSPModDelay::subBlock(std::uint32_t n) const noexcept
{
    std::uint32_t m = std::min({ n, kMaxSubBlock, segmentLength - writeOffset });
    const auto reads = [&](const CTap& tap) {
        m = std::min(m, segmentLength - readOffset(tap.delay));
        if (tap.fading)
            m = std::min({ m, segmentLength - readOffset(tap.previousDelay), tap.remaining });
    };
    reads(outputTap);
    if (!feedbackOn)
        return m;
    reads(feedbackTap);
    // A fading feedback mix is written before the input is added: its reads must not reach
    // samples of the same sub-block, or they would miss their input.
    if (feedbackTap.fading) {
        for (const std::uint32_t delay : { feedbackTap.delay, feedbackTap.previousDelay })
            if (delay > 0)
                m = std::min(m, delay);
    }
    return m;
}

void CDSPModDelay::writeInput(const double* src, std::uint32_t m)
{
    if (double* segment = writeSegment())
        std::memcpy(segment + writeOffset, src, sizeof(double) * m);
}

void CDSPModDelay::writeWithFeedback(const double* src, std::uint32_t m)
{
    double spare[kMaxSubBlock];
    double* segment = writeSegment();
    double* out = segment ? segment + writeOffset : spare;
    mulAdd(src, readTap(feedbackTap.delay, m, spare), out, std::int32_t(m), feedbackTap.gain);
}

void CDSPModDelay::writeFadingFeedback(const double* src, std::uint32_t m)
{
    double spareFrom[kMaxSubBlock], spareTo[kMaxSubBlock], spareOut[kMaxSubBlock];
    double* segment = writeSegment();
    double* out = segment ? segment + writeOffset : spareOut;
    const double* from = readTap(feedbackTap.previousDelay, m, spareFrom);
    const double* to = readTap(feedbackTap.delay, m, spareTo);
    mixFade(feedbackTap, from, feedbackTap.previousGain, to, feedbackTap.gain, out, m);
    add(src, out, std::int32_t(m));
}

void CDSPModDelay::readOutput(double* dst, std::uint32_t m)
{
    double spareFrom[kMaxSubBlock], spareTo[kMaxSubBlock];
    if (!outputTap.fading) {
        if (const double* samples = readTap(outputTap.delay, m, dst); samples != dst)
            std::memcpy(dst, samples, sizeof(double) * m);
        return;
    }
    const double* from = readTap(outputTap.previousDelay, m, spareFrom);
    const double* to = readTap(outputTap.delay, m, spareTo);
    mixFade(outputTap, from, 1.0, to, 1.0, dst, m);
}

void CDSPModDelay::mixFade(CTap& tap, const double* from, double fromGain, const double* to, double toGain,
                           double* out, std::uint32_t m) noexcept
{
    double c = tap.c;
    double previousC = tap.previousC;
    for (std::uint32_t i = 0; i < m; ++i) {
        out[i] = (c + 0.5) * (from[i] * fromGain) + (0.5 - c) * (to[i] * toGain);
        const double next = tap.k * c - previousC;
        previousC = c;
        c = next;
    }
    tap.c = c;
    tap.previousC = previousC;
}

void CDSPModDelay::mulAdd(const double* a, const double* b, double* out, std::int32_t n, double k)
{
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = a[i] + b[i] * k;
}

void CDSPModDelay::add(const double* src, double* dst, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] += src[i];
}

std::uint32_t CDSPModDelay::readAndAdvance(double* dst, std::uint32_t m)
{
    readOutput(dst, m);
    advanceWrite(m);
    return m;
}

void CDSPModDelay::advanceWrite(std::uint32_t m) noexcept
{
    writeOffset += m;
    writePosition += m;
    if (writeOffset < segmentLength)
        return;
    writeOffset = 0;
    if (++writeSegmentIndex == segmentCount) {
        writeSegmentIndex = 0;
        writePosition = ringLength;
    }
}

// Each routine writes first, so that delay 0 gives the input itself.
std::uint32_t CDSPModDelay::processPlain(const double* src, double* dst, std::uint32_t n)
{
    const std::uint32_t m = subBlock(n);
    writeInput(src, m);
    return readAndAdvance(dst, m);
}

std::uint32_t CDSPModDelay::processFade(const double* src, double* dst, std::uint32_t n)
{
    const std::uint32_t m = processPlain(src, dst, n);
    advanceFade(outputTap, m);
    return m;
}

std::uint32_t CDSPModDelay::processFeedback(const double* src, double* dst, std::uint32_t n)
{
    const std::uint32_t m = subBlock(n);
    writeWithFeedback(src, m);
    return readAndAdvance(dst, m);
}

std::uint32_t CDSPModDelay::processFeedbackFade(const double* src, double* dst, std::uint32_t n)
{
    const std::uint32_t m = subBlock(n);
    const bool feedbackFades = feedbackTap.fading;
    const bool outputFades = outputTap.fading;
    if (feedbackFades)
        writeFadingFeedback(src, m);
    else
        writeWithFeedback(src, m);
    readAndAdvance(dst, m);
    if (feedbackFades)
        advanceFade(feedbackTap, m);
    if (outputFades)
        advanceFade(outputTap, m);
    return m;
}

void CDSPModDelay::process(const double* src, double* dst, std::int32_t n)
{
    if (fresh) {
        if (holdFirstSample && n > 0)
            fillValue = src[0];
        if (n > 0 || !holdFirstSample)
            fresh = false;
    }
    if (segmentCount == 0) {
        // No ring could be had: the line passes its fill value, never memory it lacks.
        std::fill_n(dst, std::max(n, 0), fillValue);
        return;
    }
    for (std::uint32_t done = 0; std::int32_t(done) < n;)
        done += (this->*routine)(src + done, dst + done, std::uint32_t(n) - done);
}

} // namespace zel
