// Real FFT engine: forward and inverse transforms of N = 2^order real doubles, with plans that
// live in memory the caller provides and a packed spectrum of N doubles.
//
// Packed spectrum (N >= 2): [0] = X_0, [1] = X_(N/2), [2k], [2k+1] = Re, Im X_k for k = 1 .. N/2-1,
// with X_k = sum_n x_n e^(-2 pi i nk/N). For N = 1 the single value is x_0. The inverse computes
// x_n = sum_k X_k e^(+2 pi i nk/N) over all N bins, so without scaling inverse(forward(x)) = N x.
//
// Usage: realFftGetSize -> provide the three buffers -> realFftInit -> realFftForward/Inverse as
// often as needed. The initialisation buffer may be released as soon as realFftInit returns. A plan
// is read-only after initialisation; one plan may serve concurrent calls that each pass their own
// work buffer. With a work buffer the transforms neither allocate nor compute any trigonometry.
#pragma once

#include <cstdint>

namespace realfft {

// Statuses: 0 success, negative an error, positive a warning of the processor detection.
enum : std::int32_t {
    kFftOk = 0,
    kFftCountTooSmall = -6,
    kFftNullPointer = -8,
    kFftNoMemory = -9,
    kFftBadOrder = -15,
    kFftBadFlag = -16,
    kFftNotAPlan = -17,
    kFftWarningNotIntel = 20,
    kFftWarningNoSse3 = 36,
    kFftWarningNoCacheSize = 37,
};

// Scaling flags.
enum : std::int32_t {
    kFftScaleForward = 1,  // forward result times 1/N
    kFftScaleInverse = 2,  // inverse result times 1/N
    kFftScaleBoth = 4,     // both times 1/sqrt(N)
    kFftNoScaling = 8,
};

constexpr std::int32_t kFftMaxOrder = 28;
constexpr std::uint32_t kFftPlanTag = 9;

// The 136-byte header at the start of a plan; the plan's tables follow it in the same block.
struct RealFftPlan {
    std::uint32_t tag;           // kFftPlanTag once the plan is complete
    std::int32_t order;
    std::uint32_t scaleForward;  // 1 when the forward result is multiplied by scaleFactor
    std::uint32_t scaleInverse;  // 1 when the inverse result is multiplied by scaleFactor
    double scaleFactor;          // 1/N, 1/sqrt(N), or 0 without scaling
    std::uint32_t hint;          // as passed to realFftInit; never read
    std::int32_t workBytes;      // work buffer a transform needs, 0 for none
    const std::int32_t* indexTable;
    const double* twiddleTable;
    const double* forwardSplitTable;
    const double* inverseSplitTable;
    const double* levelTables[3];
    std::uint8_t reserved[48];
};
static_assert(sizeof(RealFftPlan) == 136, "the plan header has a fixed size");

// Byte counts of the plan memory, the initialisation buffer and the work buffer for an order, for the
// build in use. Checks, in this order: order above 30 as unsigned -> -15; a null pointer -> -8; bad
// flag -> -16; order above 28 -> -15. The counts depend on neither flag nor hint.
std::int32_t realFftGetSize(std::int32_t order, std::int32_t flag, std::int32_t hint, std::uint32_t* planBytes,
                            std::uint32_t* initBytes, std::int32_t* workBytes);

// Builds a plan at planMemory rounded up to 64 bytes and stores its address through plan. Checks, in
// this order: plan null -> -8; order outside 0..28 -> -15; planMemory null -> -8; bad flag -> -16;
// order >= 11 with initBuffer null -> -8. On failure nothing is stored through plan and the
// header's tag is not kFftPlanTag.
std::int32_t realFftInit(RealFftPlan** plan, std::int32_t order, std::int32_t flag, std::int32_t hint,
                         void* planMemory, void* initBuffer);

// Packed spectrum of src into dst, and back. src may equal dst; distinct arrays must not overlap and
// src is left unchanged. Arrays need only the alignment of a double. work (may be null, then the
// call allocates one) is a buffer of the size realFftGetSize reports. Checks: plan null -> -8; not a
// plan -> -17; src null -> -8; dst null -> -8; work allocation failed -> -9 with dst untouched.
std::int32_t realFftForward(const double* src, double* dst, const RealFftPlan* plan, void* work);
std::int32_t realFftInverse(const double* src, double* dst, const RealFftPlan* plan, void* work);

} // namespace realfft
