// The half-band kernels' bodies, without an include guard: HalfbandStage.cpp includes this once
// inside each namespace that defines multiplyAdd (simd::separate, simd::fused), so that each
// instruction set gets its own copy of every helper.

using simd::Double4;
using simd::broadcast;
using simd::load;
using simd::store;

// A filter sum adds its K weighted pairs one after the other onto a start value. The kernels
// compute four outputs per step in the lanes of a vector and the outputs left over one at a time
// with the same operations, so a result does not depend on where a run starts or ends.

// start + the sum over k from From of w[k]·pair(k), pair(k) being the two samples weighted by
// w[k].
template <int K, int From, typename T, typename Pair>
[[gnu::always_inline]] inline T symmetricSum(T start, const T* w, Pair pair)
{
    for (int k = From; k < K; ++k)
        start = multiplyAdd(w[k], pair(k), start);
    return start;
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

// (p[0], p[1], q[0], q[1]).
[[gnu::always_inline]] inline Double4 join(const double* p, const double* q)
{
    using Double2 = double __attribute__((vector_size(16)));
    Double2 a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, q, sizeof b);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}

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
        const auto pair = [centre](int k) __attribute__((always_inline)) {
            return at<T>(centre - k) + at<T>(centre + 1 + k);
        };
        const T* weights = w.template get<T>();
        return symmetricSum<K, 1>(weights[0] * pair(0), weights, pair);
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
        // Halves joined (w0 w1 w4 w5), (w2 w3 w6 w7): the split is then within 128-bit lanes.
        const double* from = window + 2 * p;
        const Double4 low = join(from, from + 4), high = join(from + 2, from + 6);
        store(even + p, __builtin_shufflevector(low, high, 0, 4, 2, 6));
        store(odd + p, __builtin_shufflevector(low, high, 1, 5, 3, 7));
    }

    const Weights<K> w(h);
    const auto output = [&w](const double* e, const double* o, auto kind) __attribute__((always_inline)) {
        using T = decltype(kind);
        const auto pair = [e](int k) __attribute__((always_inline)) { return at<T>(e + K - 1 - k) + at<T>(e + K + k); };
        return symmetricSum<K, 0>(at<T>(o + K - 1), w.template get<T>(), pair);
    };
    std::int32_t j = 0;
    for (; j + 4 <= count; j += 4)
        store(out + j, output(even + j, odd + j, Double4 {}));
    for (; j < count; ++j)
        out[j] = output(even + j, odd + j, 0.0);
}

