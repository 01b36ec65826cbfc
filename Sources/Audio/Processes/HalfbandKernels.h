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
