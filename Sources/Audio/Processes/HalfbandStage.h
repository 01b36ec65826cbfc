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
// its windows without any wrap and the chain copies no signal.
//
// A run may come in rows instead: count inputs as S = count / 8 rows of eight lanes, lane l of row
// r holding input l·S + r. Each lane is then a stream of its own, whose history is what comes
// before it (the end of the lanes before, for the first ones what the stage held), so a kernel
// makes eight outputs per vector from rows it loads whole, and writes them as rows again: an
// interpolator's run as 2S rows, a decimator's as S / 2. The rows lie where the caller keeps
// them, with room before them for the history rows the stage writes there; they hold nothing
// from run to run, so a chain may pass its signal back and forth between two buffers that stay
// in the cache. Rows and plain runs may follow each other in any order; outputs do not depend on
// how the input is cut into runs, nor on which form it comes in. Nothing here allocates.
namespace halfband {

extern const double kH14[14];
extern const double kH6[6];
extern const double kH5[5];
extern const double kH4[4];
extern const double kH3[3];

inline constexpr std::int32_t kBlockSize = 4096;  // inputs one run takes at least
inline constexpr std::int32_t kMaxHistory = 55;   // 4K - 1 for K = 14
// The curve is applied by the chain's last interpolator only, of kH3: the runs through the curve
// are built for that table alone, a fifth of the kernels they would take for every table.
inline constexpr std::int32_t kShapedCount = 3;

} // namespace halfband

// Where a stage's outputs go when they are kept split: outputs 0, 2, 4 ... at even[0], even[1]
// ..., outputs 1, 3, 5 ... at odd[0], odd[1] ...
struct CHalfbandSplit {
    double* even;
    double* odd;
};

struct CClipShape;
struct CShapedSplit;
struct CShapedRows;
struct CShapedDecimation;
struct PlainRecent;
struct SplitRecent;
class CHalfbandDecimator;

namespace halfband {

inline constexpr std::int32_t kRowLanes = 8;
// Doubles before row 0 of a run's rows that a stage may write its history rows to.
inline constexpr std::int32_t kRowsBefore = kRowLanes * kMaxHistory;
// Doubles from row 0 that the rows of a run of kBlockSize inputs take.
inline constexpr std::int32_t kRowsAfter = kBlockSize;
// Rows an interpolator takes at a time when it feeds a decimator as it goes, and the doubles from
// row 0 of the buffer between them that it uses (after kRowsBefore): the 2x signal of a slice,
// then that of the last rows of the lanes, those the decimator's history rows come from.
inline constexpr std::int32_t kSliceRows = 32;
inline constexpr std::int32_t kSliceAfter = kRowLanes * 2 * (kSliceRows + (kMaxHistory + 1) / 2);

// Doubles from p to the next cache line.
std::int32_t toCacheLine(const double* p) noexcept;

// Between plain runs and rows (count a multiple of 8, count / 8 rows): in to rows, and rows to a
// plain run or a decimator's split input.
void toRows(const double* in, std::int32_t count, double* rows) noexcept;
void fromRows(const double* rows, std::int32_t count, double* out) noexcept;
void fromRows(const double* rows, std::int32_t count, CHalfbandSplit out) noexcept;

} // namespace halfband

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
    // The same, each output then through the clipping curve (a stage of kShapedCount
    // coefficients, as every run through the curve below).
    void run(std::int32_t count, CHalfbandSplit out, const CClipShape& shape) noexcept;

    // Whether count inputs can come as rows: whole rows that fit.
    bool takesRows(std::int32_t count) const noexcept;
    // Filters the count inputs in rows from row 0 at rows (takesRows(count); the rows before it
    // are overwritten) into 2 count outputs as rows at out; the same through the clipping curve.
    void runRows(std::int32_t count, double* rows, double* out) noexcept;
    void runRows(std::int32_t count, double* rows, double* out, const CClipShape& shape) noexcept;
    // The same, through the curve straight into the decimator next, of as many coefficients
    // (next.takesRows(2 count)), whose outputs go as rows to out; returns their number. The 2x
    // signal passes in slices that stay in the level-1 cache, in rows from row 0 at between
    // (kRowsBefore doubles before it, kSliceAfter from it), never whole.
    std::int32_t runRows(std::int32_t count, double* rows, CHalfbandDecimator& next, double* between, double* out,
                         const CClipShape& shape) noexcept;

    std::int32_t delay() const noexcept { return 2 * taps; }

private:
    template <typename Target>
    using Kernel = void (*)(Target out, std::int32_t count, const double* h, const double* window);
    template <typename Target>
    using RowsKernel = void (*)(Target out, std::int32_t count, const double* h, double* rows, PlainRecent recent);

    template <typename Target>
    void filter(std::int32_t count, Target out, Kernel<Target> using_) noexcept;
    template <typename Target>
    void filterRows(std::int32_t count, double* rows, Target out, RowsKernel<Target> using_) noexcept;

    // The window starts on a cache line, wherever the owner placed the stage, with room before it
    // for a kernel of rows to read the held samples a vector at a time.
    double* window() noexcept { return samples + windowStart; }
    static constexpr std::int32_t kBefore = 8;
    static constexpr std::int32_t kLongestHistory = 27;  // 2K - 1 for K = 14

    double samples[kBefore + 7 + kLongestHistory + halfband::kBlockSize] {};
    const double* coefficients = nullptr;
    Kernel<double*> kernel = nullptr;
    Kernel<CHalfbandSplit> splitKernel = nullptr;
    Kernel<CShapedSplit> shapedKernels[2][2] {};  // by the curve's mode: hard, residue
    RowsKernel<double*> rowsKernel = nullptr;
    RowsKernel<CShapedRows> shapedRowsKernels[2][2] {};
    RowsKernel<const CShapedDecimation*> decimatingKernels[2][2] {};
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

    // As the interpolator's: rows take an even number of rows, and no odd count carried over.
    bool takesRows(std::int32_t count) const noexcept;
    // Filters the count inputs in rows from row 0 at rows (takesRows(count); the rows before it
    // are overwritten) into count / 2 outputs as rows at out; returns their number.
    std::int32_t runRows(std::int32_t count, double* rows, double* out) noexcept;

    std::int32_t delay() const noexcept { return 2 * taps - align; }

private:
    friend class CHalfbandInterpolator;  // feeds it through the curve as it goes

    template <typename Target>
    using Kernel = void (*)(Target out, std::int32_t count, const double* h, const double* even, const double* odd);
    using RowsKernel = void (*)(double* out, std::int32_t count, const double* h, double* rows, std::int32_t history,
                                SplitRecent recent);

    template <typename Target>
    std::int32_t filter(std::int32_t count, Target out, Kernel<Target> using_) noexcept;

    static constexpr std::int32_t kHeld = halfband::kMaxHistory + halfband::kBlockSize;
    static constexpr std::int32_t kBefore = 8;  // as the interpolator's
    static constexpr std::int32_t kPhaseSize = kBefore + (kHeld + 1) / 2 + 7 + 7;  // + the starts

    // Input sample v of the stream held from the window's start.
    double* phase(std::int32_t v) noexcept { return phases[v % 2] + starts[v % 2] + v / 2; }

    double phases[2][kPhaseSize] {};  // the input's even and odd samples
    const double* coefficients = nullptr;
    Kernel<double*> kernel = nullptr;
    Kernel<CHalfbandSplit> splitKernel = nullptr;
    RowsKernel rowsKernel = nullptr;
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
