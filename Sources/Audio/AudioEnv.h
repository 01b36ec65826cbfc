#pragma once

#include "Audio/AudioVizCollector.h"
#include "Core/Object.h"
#include "Core/SpinLock.h"

#include <cstdint>

namespace zel {

// The small record of one plug-in instance that the host's audio thread and the other
// threads share (class tag "audio:audio-env", object "audio-env" of the instance tree):
// whether processing runs, the sample rate, the graphs' latency, the audio clock and the
// visualisation clock and frame rates.
//
// Every field is read and written with the lock held (getLock, or CSpinLockGuard on it);
// nobody holds the lock across a call into another object. The lock also guards state
// that lives elsewhere: the parameter collector's audio-thread queue, the instance's host
// I/O fields and the visualisation collector's pending listener changes.
class CAudioEnv final : public CObject, public CAudioVizEnvironment {
public:
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr double kDefaultVizFrameRate = 30.0;

    CAudioEnv() = default;
    ~CAudioEnv() override = default;

    // The creator of "audio:audio-env".
    static CObject* create();

    CSpinLock& getLock() noexcept override { return lock; }

    // Set while the host has processing switched on (resume sets it, suspend clears it).
    bool isActive() const noexcept { return active; }
    void setActive(bool on) noexcept { active = on; }

    // Hz.
    double getSampleRate() const noexcept { return sampleRate; }
    void setSampleRate(double hz) noexcept { sampleRate = hz; }

    // Latency of the processing graphs in samples, written by the graphs.
    std::int32_t getLatency() const noexcept { return latency; }
    void setLatency(std::int32_t samples) noexcept { latency = samples; }

    // Seconds of audio processed since construction.
    double getTime() const noexcept override { return time; }
    void setTime(double seconds) noexcept { time = seconds; }
    void advanceTime(double seconds) noexcept { time += seconds; }

    // The time at the end of the first chunk of the current block; reported with the
    // visualisation packets.
    double getVizTime() const noexcept override { return vizTime; }
    void setVizTime(double seconds) noexcept { vizTime = seconds; }

    // Frames per second for meter modules without a rate of their own; copied from the
    // requested rate at the first chunk of every block.
    double getVizFrameRate() const noexcept { return vizFrameRate; }
    void setVizFrameRate(double fps) noexcept { vizFrameRate = fps; }

    // The editor's display rate, stored when an editor requests visualisation data.
    double getRequestedVizFrameRate() const noexcept { return requestedVizFrameRate; }
    void setRequestedVizFrameRate(double fps) noexcept override { requestedVizFrameRate = fps; }

private:
    CSpinLock lock;
    bool active = false;
    double sampleRate = kDefaultSampleRate;
    std::int32_t latency = 0;
    double time = 0.0;
    double vizTime = 0.0;
    double vizFrameRate = kDefaultVizFrameRate;
    double requestedVizFrameRate = kDefaultVizFrameRate;
};

} // namespace zel
