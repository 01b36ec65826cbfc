#pragma once

#include "Core/Array.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;

// A delay line whose delay may change while audio runs: a ring of fixed-size segments from
// a buffer pool, written ahead of an output tap and, optionally, of a feedback tap whose
// read is mixed back into the ring. A change of a tap's delay is crossfaded along a raised
// cosine (the old delay's weight runs from 1 to 0 over the crossfade length); changes that
// arrive during a fade are queued, the last one winning. A fresh line (just made or reset)
// takes a new delay at once.
//
// Latency compensation uses it to align channels (CAudioProcessBase), with the output tap
// only. It runs on the audio thread only: segments are pool buffers, touched for the first
// time when needed.
class CDSPModDelay {
public:
    static constexpr std::uint32_t kMaxSubBlock = 256;

    CDSPModDelay() noexcept = default;
    virtual ~CDSPModDelay();
    CDSPModDelay(const CDSPModDelay&) = delete;
    CDSPModDelay& operator=(const CDSPModDelay&) = delete;

    // Sets the line up fresh, at delay 0, feedback off, with a ring sized for the minimum
    // capacity. holdFirstSample: the first sample the fresh line sees stands for all that came
    // before, instead of silence.
    void setup(CAudioBufferPool* pool, std::uint32_t segmentLength, std::uint32_t crossfadeLength,
               std::uint32_t minimumCapacity, bool holdFirstSample);

    // Requests a new output delay in samples: at once while fresh, else crossfaded.
    void setDelay(std::uint32_t delay);
    // Requests a new feedback delay and gain, likewise; they act while feedback is on.
    void setFeedbackTap(std::uint32_t delay, double gain);
    // The feedback tap's read, times its gain, is added to what the ring receives.
    void setFeedback(bool on);
    // Delays n samples from src into dst; the two may be the same buffer.
    void process(const double* src, double* dst, std::int32_t n);
    // Drops the history and ends running fades at their targets (or at what was queued
    // behind them); the line is fresh again.
    void reset();

    // out[i] = a[i] + b[i] * k and dst[i] += src[i], in increasing index order: out may lie
    // a few samples ahead of b (a feedback read of samples written in the same call).
    virtual void mulAdd(const double* a, const double* b, double* out, std::int32_t n, double k);
    virtual void add(const double* src, double* dst, std::int32_t n);

    std::uint32_t getDelay() const noexcept { return outputTap.delay; }
    bool isFading() const noexcept { return outputTap.fading; }
    std::uint32_t getFeedbackDelay() const noexcept { return feedbackTap.delay; }
    double getFeedbackGain() const noexcept { return feedbackTap.gain; }
    bool isFeedbackFading() const noexcept { return feedbackTap.fading; }
    // No sample has gone through since setup or reset: a new delay then applies at once.
    bool isFresh() const noexcept { return fresh; }
    // The ring's segments of segmentLength samples each.
    std::uint32_t getSegmentCount() const noexcept { return segmentCount; }
    // False when memory ran out before the ring could grow to the delays asked for: the line
    // then delays by less than it was told to.
    bool holdsItsDelays() const noexcept { return !ringShort; }

private:
    static constexpr std::uint32_t kNoRequest = 0xFFFFFFFFu;
    static constexpr double kOutputGain = 0.5; // kept with the output tap, applied by no routine

    // A tap: the delay and gain in force and, while it fades, those faded from. The fade
    // weight follows c' = k·c - c_prev from c = 0.5, so no cosine is taken per sample.
    struct CTap {
        std::uint32_t delay = 0;
        std::uint32_t previousDelay = 0;
        std::uint32_t requestedDelay = kNoRequest;
        double gain = 0.0;
        double previousGain = 0.0;
        double requestedGain = 0.0;
        bool gainRequested = false; // any gain may be asked for, the negative ones too
        bool fading = false;
        double c = 0.0;
        double previousC = 0.0;
        double k = 0.0;
        std::uint32_t remaining = 0;
    };
    // Each routine does one sub-block of at most n samples and returns its length.
    using Routine = std::uint32_t (CDSPModDelay::*)(const double* src, double* dst, std::uint32_t n);

    void requestTap(CTap& tap, std::uint32_t delay, double gain);
    void startFade(CTap& tap, std::uint32_t toDelay, double toGain);
    void advanceFade(CTap& tap, std::uint32_t n);
    static void endFadeAtTarget(CTap& tap);
    void chooseRoutine() noexcept;
    // Fits the ring to the delays in force, keeping the newest history.
    void resize();
    void releaseSegments();

    std::uint32_t processPlain(const double* src, double* dst, std::uint32_t n);
    std::uint32_t processFade(const double* src, double* dst, std::uint32_t n);
    std::uint32_t processFeedback(const double* src, double* dst, std::uint32_t n);
    std::uint32_t processFeedbackFade(const double* src, double* dst, std::uint32_t n);

    // The longest next sub-block: it crosses no segment boundary of the write position or of
    // a read in use, and no end of a fade.
    std::uint32_t subBlock(std::uint32_t n) const noexcept;
    std::uint32_t readOffset(std::uint32_t delay) const noexcept;
    // The segment at the write position or under a tap; a segment touched for the first time
    // comes from the pool filled with the fill value. Null only when memory is exhausted.
    double* writeSegment();
    // The m samples under a tap, or spare filled with the fill value when no segment could be
    // had.
    const double* readTap(std::uint32_t delay, std::uint32_t m, double* spare);
    double* touch(std::uint32_t index);
    void writeInput(const double* src, std::uint32_t m);
    void writeWithFeedback(const double* src, std::uint32_t m);
    void writeFadingFeedback(const double* src, std::uint32_t m);
    void readOutput(double* dst, std::uint32_t m);
    // out[i] = (c + 0.5) (from[i] fromGain) + (0.5 - c) (to[i] toGain), stepping the tap's fade.
    static void mixFade(CTap& tap, const double* from, double fromGain, const double* to, double toGain, double* out,
                        std::uint32_t m) noexcept;
    void advanceWrite(std::uint32_t m) noexcept;
    // The output of the sub-block just written, then the write position moves on; returns m.
    std::uint32_t readAndAdvance(double* dst, std::uint32_t m);

    CAudioBufferPool* pool = nullptr;
    std::uint32_t segmentLength = 1024;
    std::uint32_t crossfadeLength = 0;
    double fillValue = 0.0;
    bool holdFirstSample = false;
    std::uint32_t minimumCapacity = 0;
    bool fresh = true;
    CArray<double*> segments;
    std::uint32_t segmentCount = 0;
    bool ringShort = false;
    std::uint32_t ringLength = 0;
    std::uint32_t writeSegmentIndex = 0;
    std::uint32_t writeOffset = 0;
    std::uint32_t writePosition = 0; // in [ringLength, 2 x ringLength): reads never go negative
    bool feedbackOn = false;
    Routine routine = &CDSPModDelay::processPlain;
    CTap outputTap;
    CTap feedbackTap;
};

} // namespace zel
