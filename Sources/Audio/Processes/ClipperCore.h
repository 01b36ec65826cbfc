#pragma once

#include "Audio/Processes/FftResampler.h"
#include "Audio/Processes/HalfbandStage.h"

#include <cstdint>

namespace zel {

class CError;

// The clipper's signal path for one channel: up to 128 times the base rate in seven 2x steps
// (one long linear-phase FFT stage, then six half-band stages), the clipping curve, and back
// down in seven steps (six half-band stages, then the FFT stage). The FFT stages do the steep
// band limit at the base rate's edge; the half-band stages only keep images of an already
// band-limited signal away, so they get shorter as the rate rises.
//
// The latency is a fixed 1667 base-rate samples at any sample rate. All state is inline (about
// 480 KB) apart from the FFT stages' blocks and plans, which init takes; process and reset never
// allocate, lock or wait.
class CClipperCore {
public:
    static constexpr std::int32_t kOversampling = 128;
    static constexpr std::int32_t kStageCount = 6;     // half-band stages each way
    // Base-rate samples per pass: the 128x signal of a pass fills the first decimator's block.
    // What a pass touches outgrows the level-1 cache, yet passes half as long cost more: each
    // stage's run has a fixed cost (its call, its window's first loads, moving its history).
    static constexpr std::int32_t kMaxChunk = halfband::kBlockSize / kOversampling;

    // Set by the owner between blocks and read once per block, without smoothing.
    double hardness = 0.0;  // 0 soft .. 1 hard
    bool residue = false;   // output what the curve takes away instead of the clipped signal

    // Designs the FFT stages, takes their plans and sets every stage to silence. Until it has
    // succeeded, process must not be called.
    [[nodiscard]] CError* init();

    // Takes the controls as the module's parameters give them: hardness as a fraction and the
    // residue switch, which is on from 0.5.
    void setControls(double hardnessFraction, double residueValue) noexcept;

    // count base-rate samples from in to out (distinct buffers); nothing for count < 1.
    void process(const double* in, double* out, std::int32_t count) noexcept;

    // Silence in every stage; the controls stay.
    void reset() noexcept;

    // Base-rate samples from input to output.
    std::int32_t latency() const noexcept { return latencySamples; }

    const CHalfbandDecimator& decimator(std::int32_t stage) const noexcept { return down[stage]; }

private:
    CFftFirResampler upsampler;
    CHalfbandInterpolator up[kStageCount];
    CFftFirResampler downsampler;
    CHalfbandDecimator down[kStageCount];
    double lowered[2 * kMaxChunk];  // the 2x signal of one pass on its way down
    // A pass's signal where it turns into rows or back: runs of 8n samples are whole rows, so at
    // most 248 samples in passes of 1 to 32.
    double plain[8 * kMaxChunk];

    // The signal in rows, passed back and forth between two buffers (room for history rows
    // before each), and the 128x signal on its way from the last interpolator to the first
    // decimator: few enough cache lines to stay in the level-1 cache from pass to pass. Row 0 of
    // buffer b lies on a cache line; buffer 2 is the one between the top stages.
    static constexpr std::int32_t kRowsRoom = halfband::kRowsBefore + halfband::kRowsAfter;
    double* rows(std::int32_t b) noexcept { return rowsMemory + rowsStart + b * kRowsRoom; }
    double rowsMemory[7 + 2 * kRowsRoom + halfband::kRowsBefore + halfband::kSliceAfter];
    std::int32_t rowsStart = 0;
    std::int32_t latencySamples = 0;
};

} // namespace zel
