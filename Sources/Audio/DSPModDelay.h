#pragma once

#include "Core/Array.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;

// A delay line whose delay may change while audio runs: a ring of fixed-size segments from
// a buffer pool, written ahead of one output tap. A change of delay is crossfaded along a
// raised cosine (the old delay's weight runs from 1 to 0 over the crossfade length);
// changes that arrive during a fade are queued, the last one winning. A fresh line (just
// made or reset) takes a new delay at once.
//
// Latency compensation uses it to align channels (CAudioProcessBase). It runs on the audio
// thread only: segments are pool buffers, touched for the first time when needed.
class CDSPModDelay {
public:
    static constexpr std::uint32_t kMaxSubBlock = 256;

    CDSPModDelay() noexcept = default;
    ~CDSPModDelay();
    CDSPModDelay(const CDSPModDelay&) = delete;
    CDSPModDelay& operator=(const CDSPModDelay&) = delete;

    // Sets the line up fresh, at delay 0, with a ring sized for the minimum capacity.
    // holdFirstSample: the first sample the fresh line sees stands for all that came before,
    // instead of silence.
    void setup(CAudioBufferPool* pool, std::uint32_t segmentLength, std::uint32_t crossfadeLength,
               std::uint32_t minimumCapacity, bool holdFirstSample);

    // Requests a new delay in samples: at once while fresh, else crossfaded.
    void setDelay(std::uint32_t delay);
    // Delays n samples from src into dst; the two may be the same buffer.
    void process(const double* src, double* dst, std::int32_t n);
    // Drops the history and ends a running fade at its target (or at the delay queued behind
    // it); the line is fresh again.
    void reset();

    std::uint32_t getDelay() const noexcept { return tap.delay; }
    bool isFading() const noexcept { return tap.fading; }
    bool isFresh() const noexcept { return fresh; }
    std::uint32_t getSegmentCount() const noexcept { return segmentCount; }

private:
    static constexpr std::uint32_t kNoRequest = 0xFFFFFFFFu;

    // The output tap: the delay in force and, while it fades, the one faded from. The fade
    // weight follows c' = k·c - c_prev from c = 0.5, so no cosine is taken per sample.
    struct CTap {
        std::uint32_t delay = 0;
        std::uint32_t previousDelay = 0;
        std::uint32_t requestedDelay = kNoRequest;
        bool fading = false;
        double c = 0.0;
        double previousC = 0.0;
        double k = 0.0;
        std::uint32_t remaining = 0;
    };

    void startFade(std::uint32_t from, std::uint32_t to);
    void advanceFade(std::uint32_t n);
    // Fits the ring to the delays in force, keeping the newest history.
    void resize();
    void releaseSegments();

    std::uint32_t readOffset(std::uint32_t delay) const noexcept;
    // The segment at the write position or under a tap; a segment touched for the first time
    // comes from the pool filled with the fill value. Null only when memory is exhausted.
    double* writeSegment();
    double* readSegment(std::uint32_t delay);
    double* touch(std::uint32_t index);
    void read(std::uint32_t delay, double* dst, std::uint32_t m);
    void advanceWrite(std::uint32_t m) noexcept;

    CAudioBufferPool* pool = nullptr;
    std::uint32_t segmentLength = 1024;
    std::uint32_t crossfadeLength = 0;
    double fillValue = 0.0;
    bool holdFirstSample = false;
    std::uint32_t minimumCapacity = 0;
    bool fresh = true;
    CArray<double*> segments;
    std::uint32_t segmentCount = 0;
    std::uint32_t ringLength = 0;
    std::uint32_t writeSegmentIndex = 0;
    std::uint32_t writeOffset = 0;
    std::uint32_t writePosition = 0; // in [ringLength, 2 x ringLength): reads never go negative
    CTap tap;
};

} // namespace zel
