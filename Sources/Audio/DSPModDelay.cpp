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
    tap = CTap();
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
    if (tap.fading) {
        // Taken up when the running fade ends; a request for the fade's own target cancels.
        tap.requestedDelay = delay == tap.delay ? kNoRequest : delay;
        return;
    }
    if (delay == tap.delay)
        return;
    // A fresh line has no history worth fading from; without a fade length there is no fade.
    if (fresh || crossfadeLength == 0) {
        tap.delay = delay;
        resize();
        return;
    }
    startFade(tap.delay, delay);
    resize();
}

void CDSPModDelay::startFade(std::uint32_t from, std::uint32_t to)
{
    const double step = std::cos(std::numbers::pi / double(crossfadeLength));
    tap.previousDelay = from;
    tap.delay = to;
    tap.requestedDelay = kNoRequest;
    tap.remaining = crossfadeLength;
    tap.c = 0.5;
    tap.previousC = 0.5 * step;
    tap.k = 2.0 * step;
    tap.fading = true;
}

void CDSPModDelay::advanceFade(std::uint32_t n)
{
    if (n < tap.remaining) {
        tap.remaining -= n;
        return;
    }
    if (tap.requestedDelay != kNoRequest)
        startFade(tap.delay, tap.requestedDelay);
    else
        tap.fading = false;
    resize();
}

void CDSPModDelay::reset()
{
    releaseSegments();
    writeSegmentIndex = 0;
    writeOffset = 0;
    writePosition = ringLength;
    fresh = true;
    if (tap.fading) {
        tap.fading = false;
        if (tap.requestedDelay != kNoRequest)
            tap.delay = tap.requestedDelay;
        tap.requestedDelay = kNoRequest;
        resize();
    }
}

void CDSPModDelay::resize()
{
    std::uint32_t needed = tap.delay;
    if (tap.fading)
        needed = std::max(needed, tap.previousDelay);
    // 256 samples beyond the largest delay: a read never meets the sub-block being written.
    const std::uint64_t wanted =
        (std::uint64_t(std::max(needed, minimumCapacity)) + segmentLength + 255) / std::max(segmentLength, 1u);
    if (wanted == segmentCount)
        return;
    // A ring that cannot be had leaves the current one in place.
    if (wanted > std::uint64_t(INT32_MAX))
        return;
    const std::uint32_t count = std::uint32_t(wanted);
    CArray<double*> old;
    if (!old.setCapacity(std::int32_t(std::max(segmentCount, 1u))) || !segments.growToAtLeast(std::int32_t(count)))
        return;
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

double* CDSPModDelay::readSegment(std::uint32_t delay)
{
    return touch(((writePosition - delay) / segmentLength) % segmentCount);
}

void CDSPModDelay::read(std::uint32_t delay, double* dst, std::uint32_t m)
{
    if (const double* segment = readSegment(delay))
        std::memcpy(dst, segment + readOffset(delay), sizeof(double) * m);
    else
        std::fill_n(dst, m, fillValue);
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
    std::uint32_t done = 0;
    while (std::int32_t(done) < n) {
        // A sub-block crosses no segment boundary of the write position or of a read, and no
        // end of a fade.
        std::uint32_t m = std::min({ std::uint32_t(n) - done, kMaxSubBlock, segmentLength - writeOffset,
                                     segmentLength - readOffset(tap.delay) });
        if (tap.fading)
            m = std::min({ m, segmentLength - readOffset(tap.previousDelay), tap.remaining });

        // Write first, so that delay 0 gives the input itself.
        if (double* segment = writeSegment())
            std::memcpy(segment + writeOffset, src + done, sizeof(double) * m);

        double* out = dst + done;
        done += m;
        if (!tap.fading) {
            read(tap.delay, out, m);
            advanceWrite(m);
            continue;
        }
        const double* from = readSegment(tap.previousDelay);
        const double* to = readSegment(tap.delay);
        const std::uint32_t fromStep = from ? 1 : 0;
        const std::uint32_t toStep = to ? 1 : 0;
        from = from ? from + readOffset(tap.previousDelay) : &fillValue;
        to = to ? to + readOffset(tap.delay) : &fillValue;
        double c = tap.c;
        double previousC = tap.previousC;
        for (std::uint32_t i = 0; i < m; ++i) {
            out[i] = (c + 0.5) * from[i * fromStep] + (0.5 - c) * to[i * toStep];
            const double next = tap.k * c - previousC;
            previousC = c;
            c = next;
        }
        tap.c = c;
        tap.previousC = previousC;
        advanceWrite(m);
        advanceFade(m);
    }
}

} // namespace zel
