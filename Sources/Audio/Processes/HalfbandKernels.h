// The half-band kernels' bodies, without an include guard: HalfbandStage.cpp includes this once
// inside each namespace that defines multiplyAdd (simd::separate, simd::fused), so that each
// instruction set gets its own copy of every helper.

using simd::Double4;
using simd::broadcast;
using simd::load;
using simd::store;

// The filter sums run in two lanes, coefficients (H0, H1), (H2, H3) ... with an odd last one in
// the first lane, and add the lanes last. The kernels compute four outputs per step in the lanes
// of a vector and the outputs left over one at a time with the same operations, so a result does
// not depend on where a run starts or ends.

// Sum over k of w[k]·pair(k), pair(k) being the sum of the two samples weighted by w[k].
template <int K, typename T, typename Pair>
[[gnu::always_inline]] inline T symmetricSum(const T* w, Pair pair)
{
    T lane0 = w[0] * pair(0);
    if constexpr (K == 1)
        return lane0;
    T lane1 = w[1] * pair(1);
    for (int k = 2; k < K; k += 2) {
        lane0 = multiplyAdd(w[k], pair(k), lane0);
        if (k + 1 < K)
            lane1 = multiplyAdd(w[k + 1], pair(k + 1), lane1);
    }
    return lane0 + lane1;
}

// The K coefficients, each also in all lanes of a vector: taken once per run, so that they stay
// in registers.
template <int K>
struct Weights {
    const double* h;
    Double4 lanes[K];

    explicit Weights(const double* table) : h(table)
    {
        for (int k = 0; k < K; ++k)
            lanes[k] = broadcast(h[k]);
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

// Samples at offsets o (one output) or o .. o + 3 (four neighbouring outputs).
template <typename T>
[[gnu::always_inline]] inline T at(const double* p)
{
    if constexpr (std::is_same_v<T, double>)
        return *p;
    else
        return load(p);
}

// Each input from window on gives its centre c[0] and the value half a sample later,
// the sum of h[k]·(c[-k] + c[1 + k]).
template <int K>
[[gnu::always_inline]] inline void interpolate(double* out, std::int32_t count, const double* h, const double* window)
{
    const double* c = window + (K - 1);
    const Weights<K> w(h);
    const auto later = [&w](const double* centre, auto kind) __attribute__((always_inline)) {
        using T = decltype(kind);
        return symmetricSum<K>(w.template get<T>(), [centre](int k) __attribute__((always_inline)) { return at<T>(centre - k) + at<T>(centre + 1 + k); });
    };
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4, c += 4, out += 8) {
        const Double4 centre = load(c);
        const Double4 next = later(c, Double4 {});
        store(out, __builtin_shufflevector(centre, next, 0, 4, 1, 5));
        store(out + 4, __builtin_shufflevector(centre, next, 2, 6, 3, 7));
    }
    for (; i < count; ++i, ++c, out += 2) {
        out[0] = c[0];
        out[1] = later(c, 0.0);
    }
}

// Output j of a window w is w[2j + 2K - 1] + the sum of h[k]·(w[2j + 2K - 2 - 2k] + w[2j + 2K + 2k]):
// its centre is an odd sample of the window, every weighted one an even sample. Split into
// those two phases first, the filter reads neighbouring outputs' samples side by side.
template <int K>
[[gnu::always_inline]] inline void decimate(double* out, std::int32_t count, const double* h, const double* window,
                                            double* phases)
{
    // pairs of samples the outputs read, in whole vectors.
    const std::int32_t pairs = (count + 2 * K - 1 + 3) & ~3;
    double* even = phases;
    double* odd = phases + pairs;
    for (std::int32_t p = 0; p < pairs; p += 4) {
        const Double4 a = load(window + 2 * p), b = load(window + 2 * p + 4);
        store(even + p, __builtin_shufflevector(a, b, 0, 2, 4, 6));
        store(odd + p, __builtin_shufflevector(a, b, 1, 3, 5, 7));
    }

    const Weights<K> w(h);
    const auto output = [&w](const double* e, const double* o, auto kind) __attribute__((always_inline)) {
        using T = decltype(kind);
        return at<T>(o + K - 1)
               + symmetricSum<K>(w.template get<T>(), [e](int k) __attribute__((always_inline)) { return at<T>(e + K - 1 - k) + at<T>(e + K + k); });
    };
    std::int32_t j = 0;
    for (; j + 4 <= count; j += 4)
        store(out + j, output(even + j, odd + j, Double4 {}));
    for (; j < count; ++j)
        out[j] = output(even + j, odd + j, 0.0);
}

