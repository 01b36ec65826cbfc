#pragma once

#include <cstdint>

namespace zel {

// Polyphase half-band 2x filters of the clipper's oversampling chain. A stage with K stored
// coefficients H[0..K-1] is a filter of 4K - 1 taps: the centre tap, the odd taps ±(2k + 1)
// weighted by H[k], zeros at the other even taps. The tables sum to 0.5, so an interpolating
// stage passes DC with gain 1 and a decimating one (centre tap 1) with gain 2.
//
// Each stage keeps its input in straight buffers: the history its next window needs, then the
// new inputs, which the previous stage writes in place (input()). A decimator keeps its input
// split into even and odd samples, so that its kernel reads neighbouring outputs' samples side by
// side. After a run the history moves back to the front, at most 55 samples, so a kernel reads
// its windows without any wrap and the chain copies no signal. Outputs do not depend on how the
// input is cut into runs. Nothing here allocates.
namespace halfband {

extern const double kH14[14];
extern const double kH6[6];
extern const double kH5[5];
extern const double kH4[4];
extern const double kH3[3];

inline constexpr std::int32_t kBlockSize = 4096;  // inputs one run takes at least
inline constexpr std::int32_t kMaxHistory = 55;   // 4K - 1 for K = 14

} // namespace halfband

// Where a stage's outputs go when they are kept split: outputs 0, 2, 4 ... at even[0], even[1]
// ..., outputs 1, 3, 5 ... at odd[0], odd[1] ...
struct CHalfbandSplit {
    double* even;
    double* odd;
};

struct CClipShape;
struct CShapedSplit;

// 2x up: each input gives the delayed input itself and the value half a sample later. Delay 2K
// samples of the output rate.
class CHalfbandInterpolator {
public:
    // coefficients: a table of count entries (3, 4, 5, 6 or 14, the chain's) that outlives the
    // stage.
    void init(const double* coefficients, std::int32_t count) noexcept;
    void reset() noexcept;

    // Where the next inputs go, and how many fit there for one run.
    double* input() noexcept { return window() + history; }
    static constexpr std::int32_t room() noexcept { return halfband::kBlockSize; }
    // Filters the count inputs written at input() (count <= room()) into 2 count outputs.
    void run(std::int32_t count, double* out) noexcept;
    void run(std::int32_t count, CHalfbandSplit out) noexcept;
    // The same, each output then through the clipping curve.
    void run(std::int32_t count, CHalfbandSplit out, const CClipShape& shape) noexcept;

    std::int32_t delay() const noexcept { return 2 * taps; }

private:
    template <typename Target>
    using Kernel = void (*)(Target out, std::int32_t count, const double* h, const double* window);

    template <typename Target>
    void filter(std::int32_t count, Target out, Kernel<Target> using_) noexcept;

    // The window starts on a cache line, wherever the owner placed the stage.
    double* window() noexcept { return samples + windowStart; }

    double samples[7 + 27 + halfband::kBlockSize] {};  // 27: the longest history, 2K - 1 for K = 14
    const double* coefficients = nullptr;
    Kernel<double*> kernel = nullptr;
    Kernel<CHalfbandSplit> splitKernel = nullptr;
    Kernel<CShapedSplit> shapedKernels[2][2] {};  // by the curve's mode: hard, residue
    std::int32_t taps = 0;      // K
    std::int32_t history = 0;   // 2K - 1
    std::int32_t windowStart = 0;
};

// 2x down: keeps every second output of the filter. Delay 2K - align samples of the input rate,
// where align (0 or 1) lets the chain choose the output phase.
class CHalfbandDecimator {
public:
    // As the interpolator's; align is 0 or 1.
    void init(const double* coefficients, std::int32_t count, std::int32_t align) noexcept;
    void reset() noexcept;

    // Where the next inputs go, and how many fit there for one run (at least kBlockSize).
    CHalfbandSplit input() noexcept;
    std::int32_t room() const noexcept { return kHeld - held; }
    // Filters the count inputs written at input() (count <= room()); returns the number of
    // outputs written to out. An odd count is carried over: the next run then needs one input
    // less for its first output.
    std::int32_t run(std::int32_t count, double* out) noexcept;
    std::int32_t run(std::int32_t count, CHalfbandSplit out) noexcept;

    std::int32_t delay() const noexcept { return 2 * taps - align; }

private:
    template <typename Target>
    using Kernel = void (*)(Target out, std::int32_t count, const double* h, const double* even, const double* odd);

    template <typename Target>
    std::int32_t filter(std::int32_t count, Target out, Kernel<Target> using_) noexcept;

    static constexpr std::int32_t kHeld = halfband::kMaxHistory + halfband::kBlockSize;
    static constexpr std::int32_t kPhaseSize = (kHeld + 1) / 2 + 7 + 7;  // + the starts

    // Input sample v of the stream held from the window's start.
    double* phase(std::int32_t v) noexcept { return phases[v % 2] + starts[v % 2] + v / 2; }

    double phases[2][kPhaseSize] {};  // the input's even and odd samples
    const double* coefficients = nullptr;
    Kernel<double*> kernel = nullptr;
    Kernel<CHalfbandSplit> splitKernel = nullptr;
    std::int32_t taps = 0;      // K
    std::int32_t align = 0;
    std::int32_t history = 0;   // 4K - 1 - align
    std::int32_t held = 0;      // inputs kept: the history, one less after an odd count
    // Where the even and the odd samples start in their arrays: the even ones on a cache line,
    // the odd ones so that each vector of centres the kernel reads lies within one (eight
    // lanes), or within half of one (four).
    std::int32_t starts[2] {};
};

} // namespace zel
