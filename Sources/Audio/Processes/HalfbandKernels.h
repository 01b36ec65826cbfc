// The half-band kernels' bodies, compiled once per instruction set through SimdBuilds.h (no
// include guard). The last interpolating stage applies the curve, whose kernel comes along.
#include "Audio/Processes/ClipperCurveKernel.h"

// Lanes per vector: four, eight in the wide build.
inline constexpr int kWidth = simd::kLanes<Vector>;

// Both kinds of stage sum K symmetric pairs of the samples x(o) of their window around the
// centre x(K - 1): the pair weighted by h[k] is x(K - 1 - k) + x(K + k). A sum adds them one after
// the other onto a start value. The kernels compute a vector of outputs at a time (two vectors
// per step, loading each vector of the window once) and the outputs left over one at a time with
// the same operations, so a result does not depend on where a run starts or ends.

// start + the sum over k from From of w[k]·(x(K - 1 - k) + x(K + k)).
template <int K, int From, typename T, typename Samples>
[[gnu::always_inline]] inline T pairSum(T start, const T* w, Samples x)
{
#pragma GCC unroll 16
    for (int k = From; k < K; ++k)
        start = multiplyAdd(w[k], x(K - 1 - k) + x(K + k), start);
    return start;
}

// The 2K + W vectors of the window that 2W neighbouring outputs read (W lanes a vector), from p
// on; block b (0 or 1) of W outputs sees them from b·W on. Loaded once while they fit in the
// registers the build has for them (the weights are then read from memory where they do not fit
// as well: a load per product, but no window vector loaded twice); read where they are used
// beyond that.
//
// The stages start their windows on cache lines, so a vector that would straddle two lines and
// cost the load unit twice is put together from the aligned vectors on both sides instead, each
// with one in-register shuffle: eight lanes wide, shifted straight out of the pair (one
// two-source shift); four lanes wide, the one halfway between them from their halves, then those
// halfway between the ones made so far (in-lane shuffles, cheaper there than any cross-lane one).
template <int K>
struct Window {
    static constexpr int kVectors = 2 * K + kWidth;
    static constexpr bool kHeld = kVectors <= kWindowRegisters;

    static constexpr bool assembled(int o)
    {
        return o % 8 + kWidth > 8 && (o / kWidth + 1) * kWidth < kVectors;
    }

    const double* p;
    Vector v[kHeld ? kVectors : 1];

    template <int S = 1>
    [[gnu::always_inline]] static Vector shifted(const Vector& a, const Vector& b, int s)
    {
        if constexpr (S < kWidth) {
            if (s == S)
                return simd::pick<simd::From<S>>(a, b);
            return shifted<S + 1>(a, b, s);
        }
        return a;
    }

    [[gnu::always_inline]] explicit Window(const double* from) : p(from)
    {
        if constexpr (kHeld) {
#pragma GCC unroll 32
            for (int o = 0; o < kVectors; ++o)
                if (!assembled(o))
                    v[o] = simd::load<Vector>(p + o);
            assemble<kWidth / 2>();
        }
    }

    template <int D>
    [[gnu::always_inline]] void assemble()
    {
        if constexpr (kWidth == 8) {
#pragma GCC unroll 32
            for (int o = 0; o < kVectors; ++o)
                if (assembled(o))
                    v[o] = shifted(v[o / 8 * 8], v[o / 8 * 8 + 8], o % 8);
        } else if constexpr (D > 0) {
#pragma GCC unroll 32
            for (int o = D; o < kVectors; o += 2 * D)
                if (assembled(o))
                    v[o] = simd::pick<simd::Between<D>>(v[o - D], v[o + D]);
            assemble<D / 2>();
        }
    }

    [[gnu::always_inline]] auto block(int b) const
    {
        return [this, b](int o) __attribute__((always_inline)) {
            if constexpr (kHeld)
                return v[kWidth * b + o];
            else
                return simd::load<Vector>(p + kWidth * b + o);
        };
    }
};

[[gnu::always_inline]] inline auto samplesAt(const double* p)
{
    return [p](int o) __attribute__((always_inline)) { return p[o]; };
}

// The K coefficients, each also in all lanes of a vector: taken once per run, so that they stay
// in registers.
template <int K>
struct Weights {
    const double* h;
    Vector lanes[K];

    explicit Weights(const double* table) : h(table)
    {
        for (int k = 0; k < K; ++k)
            lanes[k] = simd::broadcast<Vector>(h[k]);
    }

    template <typename T>
    [[gnu::always_inline]] const T* get() const
    {
        if constexpr (std::is_same_v<T, double>)
            return h;
        else
            return lanes;
    }
};

// Where a kernel's outputs go: in order, or split into the even and odd outputs (the way a
// decimator keeps its input). Both take the outputs in the shapes the kernels make them: W pairs
// (first[l], second[l]) as outputs 2i + 2l and 2i + 2l + 1, 2W consecutive outputs from j on as
// two vectors, or one output j.
struct Consecutive {
    double* out;

    [[gnu::always_inline]] void pairs(std::int32_t i, const Vector& first, const Vector& second) const
    {
        simd::store(out + 2 * i, simd::pick<simd::Interleaved<0>>(first, second));
        simd::store(out + 2 * i + kWidth, simd::pick<simd::Interleaved<1>>(first, second));
    }
    [[gnu::always_inline]] void pair(std::int32_t i, double first, double second) const
    {
        out[2 * i] = first;
        out[2 * i + 1] = second;
    }
    [[gnu::always_inline]] void vectors(std::int32_t j, const Vector& low, const Vector& high) const
    {
        simd::store(out + j, low);
        simd::store(out + j + kWidth, high);
    }
    [[gnu::always_inline]] void one(std::int32_t j, double y) const { out[j] = y; }
};

struct Split {
    double* even;
    double* odd;

    [[gnu::always_inline]] void pairs(std::int32_t i, const Vector& first, const Vector& second) const
    {
        simd::store(even + i, first);
        simd::store(odd + i, second);
    }
    [[gnu::always_inline]] void pair(std::int32_t i, double first, double second) const
    {
        even[i] = first;
        odd[i] = second;
    }
    [[gnu::always_inline]] void vectors(std::int32_t j, const Vector& low, const Vector& high) const
    {
        simd::store(even + j / 2, simd::pick<simd::EveryOther<0>>(low, high));
        simd::store(odd + j / 2, simd::pick<simd::EveryOther<1>>(low, high));
    }
    [[gnu::always_inline]] void one(std::int32_t j, double y) const
    {
        if (j % 2)
            odd[j / 2] = y;
        else
            even[j / 2] = y;
    }
};

// Split, each output through the clipping curve first (interpolators only), in the curve's mode
// Mode.
template <typename Mode>
struct Shaped {
    double* even;
    double* odd;
    CClipShape curve;

    [[gnu::always_inline]] void pairs(std::int32_t i, const Vector& first, const Vector& second) const
    {
        simd::store(even + i, shape<Mode::hard, Mode::residue>(curve, first));
        simd::store(odd + i, shape<Mode::hard, Mode::residue>(curve, second));
    }
    [[gnu::always_inline]] void pair(std::int32_t i, double first, double second) const
    {
        even[i] = shape<Mode::hard, Mode::residue>(curve, first);
        odd[i] = shape<Mode::hard, Mode::residue>(curve, second);
    }
};

template <typename Mode>
[[gnu::always_inline]] inline Consecutive layout(double* out)
{
    return { out };
}
template <typename Mode>
[[gnu::always_inline]] inline Split layout(CHalfbandSplit out)
{
    return { out.even, out.odd };
}
template <typename Mode>
[[gnu::always_inline]] inline Shaped<Mode> layout(CShapedSplit out)
{
    return { out.to.even, out.to.odd, *out.shape };
}

// Input i of the window gives its centre x(K - 1) (counted from window + i) and the value half
// a sample later, the sum of h[k]·(x(K - 1 - k) + x(K + k)).
template <int K, typename Out>
[[gnu::always_inline]] inline void interpolate(Out out, std::int32_t count, const double* h, const double* window)
{
    const Weights<K> w(h);
    const auto later = [&w](auto x) __attribute__((always_inline)) {
        using T = decltype(x(0));
        const T* weights = w.template get<T>();
        return pairSum<K, 1>(weights[0] * (x(K - 1) + x(K)), weights, x);
    };
    std::int32_t i = 0;
    for (; i + 2 * kWidth <= count; i += 2 * kWidth) {
        const Window<K> v(window + i);
        for (int b = 0; b < 2; ++b)
            out.pairs(i + kWidth * b, v.block(b)(K - 1), later(v.block(b)));
    }
    for (; i < count; ++i)
        out.pair(i, window[i + K - 1], later(samplesAt(window + i)));
}

// Output j of the input x is x[2j + 2K - 1] + the sum of h[k]·(x[2j + 2K - 2 - 2k] + x[2j + 2K + 2k]):
// its centre is an odd sample, every weighted one an even sample. With the input kept split into
// those two phases, neighbouring outputs read their samples side by side.
template <int K, typename Out>
[[gnu::always_inline]] inline void decimate(Out out, std::int32_t count, const double* h, const double* even,
                                            const double* odd)
{
    const Weights<K> w(h);
    std::int32_t j = 0;
    for (; j + 2 * kWidth <= count; j += 2 * kWidth) {
        const Window<K> v(even + j);
        const Vector* lanes = w.template get<Vector>();
        out.vectors(j, pairSum<K, 0>(simd::load<Vector>(odd + j + K - 1), lanes, v.block(0)),
                    pairSum<K, 0>(simd::load<Vector>(odd + j + K - 1 + kWidth), lanes, v.block(1)));
    }
    for (; j < count; ++j)
        out.one(j, pairSum<K, 0>(odd[j + K - 1], w.h, samplesAt(even + j)));
}

// Runs in rows (HalfbandStage.h): every lane an eighth of the run, filtered as a stream of its
// own, so each vector holds outputs of eight lanes (of four, a row's half, in the narrow builds)
// with the same operations as above, and no window is put together from shifted vectors.
using halfband::kRowLanes;
inline constexpr int kRowVectors = kRowLanes / kWidth;

// Vector c of row r.
[[gnu::always_inline]] inline Vector rowVector(const double* rows, std::int32_t r, int c)
{
    return simd::load<Vector>(rows + kRowLanes * r + kWidth * c);
}

// Where a kernel of rows puts its outputs: rows of the next stage, or of the clipping curve first
// (the last interpolator), in the curve's mode Mode.
struct RowsOut {
    double* rows;

    [[gnu::always_inline]] void put(std::int32_t r, int c, const Vector& y) const
    {
        simd::store(rows + kRowLanes * r + kWidth * c, y);
    }
};

template <typename Mode>
struct ShapedRowsOut {
    double* rows;
    CClipShape curve;

    [[gnu::always_inline]] void put(std::int32_t r, int c, const Vector& y) const
    {
        simd::store(rows + kRowLanes * r + kWidth * c, shape<Mode::hard, Mode::residue>(curve, y));
    }
};

template <typename Mode>
[[gnu::always_inline]] inline RowsOut rowsLayout(double* rows)
{
    return { rows };
}
template <typename Mode>
[[gnu::always_inline]] inline ShapedRowsOut<Mode> rowsLayout(CShapedRows out)
{
    return { out.rows, *out.shape };
}

// Before a run of count rows: the history rows -history .. -1 at rows. Lane l of row r holds the
// sample l·count + r of the run, the one before lane l's first: lane l - 1 of row r + count, a
// row of the run or, for short lanes, one filled already (rows fill from -1 down), and for lane 0
// the sample history + r of those the stage held (recent), put in as the last lane of a vector
// loaded over it so that it keeps its every bit. The run's rows are read back from end (its own
// end, or that of a copy of its last rows). Then its last samples, lane 7 of its last rows,
// become the ones the stage holds.
template <typename Recent>
[[gnu::always_inline]] inline void passHistory(double* rows, const double* end, std::int32_t count,
                                               std::int32_t history, Recent recent)
{
    const auto fill = [&](std::int32_t r, const double* from) __attribute__((always_inline)) {
        Vector carry = simd::load<Vector>(recent.before(history + r, kWidth - 1));
        for (int c = 0; c < kRowVectors; ++c) {
            const Vector v = simd::load<Vector>(from + kWidth * c);
            simd::store(rows + kRowLanes * r + kWidth * c, simd::pick<simd::From<kWidth - 1>>(carry, v));
            carry = v;
        }
    };
    const std::int32_t fromRun = std::min(history, count);
    std::int32_t r = -1;
    for (; r >= -fromRun; --r)
        fill(r, end + kRowLanes * r);
    for (; r >= -history; --r)
        fill(r, rows + kRowLanes * (r + count));
    recent.take(0, history - fromRun, rows + kRowLanes * (count - history) + kRowLanes - 1);
    recent.take(history - fromRun, history, end - kRowLanes * history + kRowLanes - 1);
}

// The rows from row `first` on that a step of a kernel reads, vector c of each: N of them, loaded
// once while they fit in the registers the build has for them, else read where they are used.
template <int N, bool Held = N <= kWindowRegisters>
struct RowWindow {
    static constexpr bool kHeld = Held;

    const double* p;
    Vector v[kHeld ? N : 1];

    [[gnu::always_inline]] RowWindow(const double* rows, std::int32_t first, int c)
        : p(rows + kRowLanes * first + kWidth * c)
    {
        if constexpr (kHeld) {
#pragma GCC unroll 32
            for (int o = 0; o < N; ++o)
                v[o] = simd::load<Vector>(p + kRowLanes * o);
        }
    }

    // Row `from` + o of the window as x(o).
    [[gnu::always_inline]] auto from(int from) const
    {
        return [this, from](int o) __attribute__((always_inline)) {
            if constexpr (kHeld)
                return v[from + o];
            else
                return simd::load<Vector>(p + kRowLanes * (from + o));
        };
    }
};

// Outputs per step of a kernel whose step of u outputs reads used(u) rows: as many as keep those
// rows in registers, up to eight, so that each row is loaded about once.
template <typename Used>
constexpr int outputsPerStep(Used used)
{
    for (int u = 8; u > 1; u /= 2)
        if (used(u) <= kWindowRegisters)
            return u;
    return 1;
}

// The interpolator on rows, its window (history rows first) from window on: row i gives output
// rows 2i and 2i + 1. filter<N>(i, c) makes those of rows i .. i + N - 1 in vector c, loading
// their window once; run makes those of count rows, kStep rows at a time.
template <int K, typename Out>
struct InterpolatorRows {
    static constexpr int kHistory = 2 * K - 1;
    static constexpr int kStep = outputsPerStep([](int u) { return kHistory + u; });

    Out out;
    const Vector* lanes;
    const double* window;

    template <int N>
    [[gnu::always_inline]] void filter(std::int32_t i, int c) const
    {
        const RowWindow<kHistory + N> v(window, i, c);
#pragma GCC unroll 8
        for (int u = 0; u < N; ++u) {
            const auto x = v.from(u);
            out.put(2 * (i + u), c, x(K - 1));
            out.put(2 * (i + u) + 1, c, pairSum<K, 1>(lanes[0] * (x(K - 1) + x(K)), lanes, x));
        }
    }

    [[gnu::always_inline]] void run(std::int32_t count) const
    {
        for (int c = 0; c < kRowVectors; ++c) {
            std::int32_t i = 0;
            for (; i + kStep <= count; i += kStep)
                filter<kStep>(i, c);
            for (; i < count; ++i)
                filter<1>(i, c);
        }
    }
};

// The decimator on rows, its window (history rows first) from window on: output row j reads from
// row 2j of the window on, its centre row 2j + 2K - 1. As the interpolator's, run taking count
// input rows (even).
template <int K, typename Out>
struct DecimatorRows {
    // N outputs span span(N) rows, of which they read the even ones and N centres.
    static constexpr int span(int n) { return 4 * K - 1 + 2 * (n - 1); }
    static constexpr int used(int n) { return 2 * K + 2 * n - 1; }
    static constexpr int kStep = outputsPerStep(used);

    Out out;
    const Vector* lanes;
    const double* window;

    template <int N>
    [[gnu::always_inline]] void filter(std::int32_t j, int c) const
    {
        const RowWindow<span(N), used(N) <= kWindowRegisters> v(window, 2 * j, c);
#pragma GCC unroll 8
        for (int u = 0; u < N; ++u) {
            const auto x = v.from(2 * u);
            const auto pairs = [x](int o) __attribute__((always_inline)) { return x(2 * o); };
            out.put(j + u, c, pairSum<K, 0>(x(2 * K - 1), lanes, pairs));
        }
    }

    [[gnu::always_inline]] void run(std::int32_t count) const
    {
        for (int c = 0; c < kRowVectors; ++c) {
            std::int32_t j = 0;
            for (; j + kStep <= count / 2; j += kStep)
                filter<kStep>(j, c);
            for (; j < count / 2; ++j)
                filter<1>(j, c);
        }
    }
};

// The interpolator over count rows from row 0 at rows, its 2K - 1 history rows passed on first.
template <int K, typename Out>
[[gnu::always_inline]] inline void interpolateRows(Out out, std::int32_t count, const double* h, double* rows,
                                                   PlainRecent recent)
{
    constexpr std::int32_t history = 2 * K - 1;
    passHistory(rows, rows + kRowLanes * count, count, history, recent);
    const Weights<K> w(h);
    InterpolatorRows<K, Out> { out, w.template get<Vector>(), rows - kRowLanes * history }.run(count);
}

// The decimator over count rows from row 0 at rows (count even), its history rows passed on
// first.
template <int K, typename Out>
[[gnu::always_inline]] inline void decimateRows(Out out, std::int32_t count, const double* h, double* rows,
                                                std::int32_t history, SplitRecent recent)
{
    passHistory(rows, rows + kRowLanes * count, count, history, recent);
    const Weights<K> w(h);
    DecimatorRows<K, Out> { out, w.template get<Vector>(), rows - kRowLanes * history }.run(count);
}

// The interpolator over count rows through the clipping curve straight into a decimator of as
// many coefficients, in slices of kSliceRows rows whose 2x signal stays in the level-1 cache on
// its way, in rows from row 0 at between (the history rows before each slice the end of the one
// before). The decimator's first history rows come from the end of every lane's 2x signal, so
// the last rows' outputs are made first, and once more in the last slice.
using halfband::kSliceRows;

template <int K, typename Mode>
[[gnu::always_inline]] inline void interpolateIntoDecimator(const CShapedDecimation& to, std::int32_t count,
                                                            const double* h, double* rows, PlainRecent recent)
{
    constexpr std::int32_t history = 2 * K - 1;
    passHistory(rows, rows + kRowLanes * count, count, history, recent);
    const double* window = rows - kRowLanes * history;
    const Weights<K> upWeights(h), downWeights(to.down.h);
    const Vector* upLanes = upWeights.template get<Vector>();
    const std::int32_t downHistory = to.down.history;
    using Up = InterpolatorRows<K, ShapedRowsOut<Mode>>;
    using Down = DecimatorRows<K, RowsOut>;

    const std::int32_t tail = std::min((downHistory + 1) / 2, count);
    double* tailRows = to.between + kRowLanes * 2 * kSliceRows;
    Up { { tailRows, *to.shape }, upLanes, window + kRowLanes * (count - tail) }.run(tail);
    passHistory(to.between, tailRows + kRowLanes * 2 * tail, 2 * count, downHistory, to.down.recent);

    for (std::int32_t first = 0; first < count; first += kSliceRows) {
        const std::int32_t n = std::min(kSliceRows, count - first);
        Up { { to.between, *to.shape }, upLanes, window + kRowLanes * first }.run(n);
        Down { { to.out + kRowLanes * first }, downWeights.template get<Vector>(),
               to.between - kRowLanes * downHistory }
            .run(2 * n);
        // The slice's last rows become the next one's history rows (moved up from the first row
        // on, so that rows passed over by a short slice move right).
        const double* last = to.between + kRowLanes * (2 * n - downHistory);
        for (std::int32_t r = 0; r < downHistory; ++r)
            for (int c = 0; c < kRowVectors; ++c)
                simd::store(to.between + kRowLanes * (r - downHistory) + kWidth * c, rowVector(last, r, c));
    }
}

// Each kernel under one name for the dispatch: its kind, and its input's form by the arguments.
template <int K, typename Mode, typename Target>
[[gnu::always_inline]] inline void run(Interpolation, Target out, std::int32_t count, const double* h,
                                       const double* window)
{
    interpolate<K>(layout<Mode>(out), count, h, window);
}
template <int K, typename Mode, typename Target>
[[gnu::always_inline]] inline void run(Decimation, Target out, std::int32_t count, const double* h,
                                       const double* even, const double* odd)
{
    decimate<K>(layout<Mode>(out), count, h, even, odd);
}
template <int K, typename Mode, typename Target>
[[gnu::always_inline]] inline void run(Interpolation, Target out, std::int32_t count, const double* h, double* rows,
                                       PlainRecent recent)
{
    interpolateRows<K>(rowsLayout<Mode>(out), count, h, rows, recent);
}
template <int K, typename Mode>
[[gnu::always_inline]] inline void run(Interpolation, const CShapedDecimation* to, std::int32_t count, const double* h,
                                       double* rows, PlainRecent recent)
{
    interpolateIntoDecimator<K, Mode>(*to, count, h, rows, recent);
}
template <int K, typename Mode, typename Target>
[[gnu::always_inline]] inline void run(Decimation, Target out, std::int32_t count, const double* h, double* rows,
                                       std::int32_t history, SplitRecent recent)
{
    decimateRows<K>(rowsLayout<Mode>(out), count, h, rows, history, recent);
}
