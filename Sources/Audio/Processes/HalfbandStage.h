#pragma once

#include <cstdint>

namespace zel {

// Polyphase half-band 2x filters of the clipper's oversampling chain. A stage with K stored
// coefficients H[0..K-1] is a filter of 4K - 1 taps: the centre tap, the odd taps ±(2k + 1)
// weighted by H[k], zeros at the other even taps. The tables sum to 0.5, so an interpolating
// stage passes DC with gain 1 and a decimating one (centre tap 1) with gain 2.
//
// Each stage keeps its input in a ring of 1024 positions whose first positions are mirrored
// past the end, so a kernel reads its whole window without testing for the wrap. Outputs do
// not depend on how the input is cut into runs. Nothing here allocates.
namespace halfband {

extern const double kH14[14];
extern const double kH6[6];
extern const double kH5[5];
extern const double kH4[4];
extern const double kH3[3];

inline constexpr std::int32_t kRingSize = 1024;

} // namespace halfband

// 2x up: each input gives the delayed input itself and the value half a sample later. Delay 2K
// samples of the output rate. The previous stage writes straight into the ring (input()).
class CHalfbandInterpolator {
public:
    // coefficients: a table of count entries (3, 4, 5, 6 or 14, the chain's) that outlives the
    // stage.
    void init(const double* coefficients, std::int32_t count) noexcept;
    void reset() noexcept;

    // Where the next inputs go, and how many fit there in one run.
    double* input() noexcept { return ring + write; }
    std::int32_t room() const noexcept;
    // Filters the count inputs written at input() (count <= room()) into 2 count outputs.
    void run(std::int32_t count, double* out) noexcept;

    std::int32_t delay() const noexcept { return 2 * taps; }

private:
    using Kernel = void (*)(double* out, std::int32_t count, const double* h, const double* window);

    double ring[halfband::kRingSize + 27] {};  // 27: the longest history, 2K - 1 for K = 14
    const double* coefficients = nullptr;
    Kernel kernel = nullptr;
    std::int32_t taps = 0;      // K
    std::int32_t history = 0;   // 2K - 1
    std::int32_t capacity = 0;  // ring size - history
    std::int32_t write = 0;
    std::int32_t read = 0;
};

// 2x down: keeps every second output of the filter. Delay 2K - align samples of the input rate,
// where align (0 or 1) lets the chain choose the output phase.
class CHalfbandDecimator {
public:
    // As the interpolator's; align is 0 or 1.
    void init(const double* coefficients, std::int32_t count, std::int32_t align) noexcept;
    void reset() noexcept;

    // Filters count inputs; returns the number of outputs written. An odd count is carried over:
    // the next call then needs one input less for its first output. out may be in, as long as it
    // does not lie after it.
    std::int32_t run(const double* in, std::int32_t count, double* out) noexcept;

    std::int32_t delay() const noexcept { return 2 * taps - align; }

private:
    using Kernel = void (*)(double* out, std::int32_t count, const double* h, const double* window);

    double ring[halfband::kRingSize + 55] {};  // 55: the longest history, 4K - 1 for K = 14
    const double* coefficients = nullptr;
    Kernel kernel = nullptr;
    std::int32_t taps = 0;      // K
    std::int32_t align = 0;
    std::int32_t history = 0;   // 4K - 1 - align
    std::int32_t capacity = 0;  // ring size - history
    std::int32_t pending = 0;   // 0, or -1 after an odd number of inputs
    std::int32_t write = 0;
    std::int32_t read = 0;
};

} // namespace zel
