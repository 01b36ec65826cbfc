#pragma once

#include <cstdint>

namespace zel {

class CError;
struct CFftPlanEntry;

// A linear-phase 2x FIR resampler run by fast convolution: blocks of N samples at the high rate
// (N = 2048 for the clipper's 801 taps), overlap-save, one spectrum product per block. Output
// is taken from the previous block, so the latency is fixed at hop + half high-rate samples
// (1648 for the clipper). One instance either interpolates (base rate -> 2x) or decimates
// (2x -> base rate).
//
// The kernel is a windowed sinc: Kaiser window (I0 by the Abramowitz-Stegun polynomials), cutoff
// as a fraction of the high rate's Nyquist frequency. Its spectrum is stored with each bin's real
// response in both slots of the bin, and already holds the transforms' 1/N and the stage gain,
// so a block costs one element-wise product between the transforms.
//
// init* and the destructor take and give back plans through the process-wide plan cache (which
// locks); upsample2x, downsample2x and reset never allocate, lock or wait.
class CFftFirResampler {
public:
    static constexpr std::int32_t kFactor = 2;

    CFftFirResampler() = default;
    ~CFftFirResampler();

    CFftFirResampler(const CFftFirResampler&) = delete;
    CFftFirResampler& operator=(const CFftFirResampler&) = delete;

    // Designs the filter and sets up the state of reset. The half length is floored; beta is
    // limited to [1, 350]. The interpolator's kernel gets the gain 2 that the zero-stuffed input
    // needs; the decimator's gets `gain`. An error leaves the resampler unusable until an init
    // succeeds (destroying it is fine).
    [[nodiscard]] CError* initUp(double halfLength, double cutoff, double beta);
    [[nodiscard]] CError* initDown(double halfLength, double cutoff, double beta, double gain);

    // n base-rate samples in, 2n high-rate samples out.
    void upsample2x(const double* in, double* out, std::int32_t n) noexcept;
    // count high-rate samples in (even in the clipper), count / 2 base-rate samples out.
    void downsample2x(const double* in, std::int32_t count, double* out) noexcept;

    // Silence in every history; the next output is the first of a fresh start.
    void reset() noexcept;

    std::int32_t latency() const noexcept { return latencySamples; }  // high-rate samples
    std::int32_t kernelLength() const noexcept { return taps; }
    std::int32_t historyLength() const noexcept { return history; }
    std::int32_t hopLength() const noexcept { return hop; }
    std::int32_t blockLength() const noexcept { return points; }
    std::int32_t kernelOrder() const noexcept { return order; }
    // The packed spectrum the blocks are multiplied by: N doubles.
    const double* kernelSpectrum() const noexcept { return kernel; }

private:
    [[nodiscard]] CError* design(double halfLength, double cutoff, double beta, double gain,
                                 CFftPlanEntry*& designPlan);
    [[nodiscard]] CError* allocateBlocks(CFftPlanEntry*& secondPlan);
    void releaseAll() noexcept;

    void emit(double* out, std::int32_t pos, std::int32_t count) const noexcept;
    std::int32_t emitDecimated(double* out, std::int32_t pos, std::int32_t count) const noexcept;
    std::int32_t copyDecimated(double* out, std::int32_t pos, std::int32_t count) const noexcept;

    // Interpolator: forward of order 10 on the base-rate block, inverse of order 11.
    // Decimator: forward of order 11, inverse of order 10 on the lower half of the spectrum.
    CFftPlanEntry* forwardPlan = nullptr;
    CFftPlanEntry* inversePlan = nullptr;

    std::int32_t points = 0;           // N, the block length at the high rate
    std::int32_t half = 0;             // taps on each side of the centre
    std::int32_t taps = 0;             // 2 half + 1
    std::int32_t order = 0;            // bit length of 2 half; N = 2 << order
    std::int32_t history = 0;          // samples carried from block to block (at the input's rate)
    std::int32_t hop = 0;              // new high-rate samples per block
    std::int32_t latencySamples = 0;   // high-rate samples
    std::int32_t room = 0;             // high-rate samples still missing in the current block

    void* blockMemory = nullptr;
    double* current = nullptr;         // N doubles being filled
    double* previous = nullptr;        // N doubles of the last block's result, being emitted
    double* savedHistory = nullptr;
    void* kernelMemory = nullptr;
    double* kernel = nullptr;          // N doubles, 64-byte aligned
};

} // namespace zel
