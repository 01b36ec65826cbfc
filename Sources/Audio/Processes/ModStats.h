#pragma once

#include "Audio/AudioVizCollector.h"
#include "Audio/Processes/AudioTerminal.h"

namespace zel {

class CAudioVizData;

// The base of modules that measure instead of passing audio on (they set their output count
// to 0). It cuts the input into display frames at the frame rate of the definition's "fps"
// (or, when that is empty, the environment's rate, followed from frame to frame), runs the
// derived module's kernel over each piece and posts one packet per finished frame to the
// visualisation collector under the process's full name.
//
// Packets come from the small-object allocator; the collector takes them over without
// waiting for the editor (its queue lock is held only to link a packet in).
class CModStatsModule : public CAudioModule {
public:
    // Makes one frame's packet and drops it: modules are made off the audio thread (at the
    // preparation of resume), and the small-object pool then holds packets before the first
    // frame is posted.
    [[nodiscard]] CError* construct() override;
    // Reads "fps", takes the process's viz slot and has its enable switch prepared.
    void init() override;
    // Restarts the frame and the measurement.
    void reset() override { updateFrameLength(); }
    void process() override;

    std::int32_t getFrameLength() const noexcept { return frameLength; }

protected:
    // Once configured: a new frame length for the current rate, then applySettings.
    void updateFrameLength();
    // Reads the settings and restarts the measurement.
    virtual void applySettings() = 0;
    // Measures kernelCount input samples from blockOffset.
    virtual void runKernel() = 0;
    // The packet of a finished frame with its values set, or null; the header is filled here.
    virtual CAudioVizData* makeVizFrame() = 0;

    double frameRate = 30.0;
    bool fixedRate = false;
    std::int32_t kernelCount = 0;
    std::int32_t blockOffset = 0;
    CAudioVizCollector* collector = nullptr;
    CAudioVizCollector::CNamedSlot* vizSlot = nullptr;
    double frameTime = 0.0;
    bool configured = false; // false until an update has configured the module
    std::int32_t frameLength = 0;
    std::int32_t frameRemaining = 0;

private:
    std::int32_t frameLengthFor(double rate) const noexcept;
    void followEnvironmentRate();
    void post();
};

} // namespace zel
