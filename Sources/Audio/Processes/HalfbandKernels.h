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

// Samples at offsets o (one output) or o .. o + 3 (four neighbouring outputs).
template <typename T>
[[gnu::always_inline]] inline T at(const double* p)
{
    if constexpr (std::is_same_v<T, double>)
        return *p;
    else
        return load(p);
}

// Where a kernel's outputs go: in order, or split into the even and odd outputs (the way a
// decimator keeps its input). Both take the outputs in the shapes the kernels make them: four
// pairs (first[l], second[l]) as outputs 2i + 2l and 2i + 2l + 1, eight consecutive outputs from
// j on as two vectors, or one output j.
struct Consecutive {
    double* out;

    [[gnu::always_inline]] void pairs(std::int32_t i, const Double4& first, const Double4& second) const
    {
        store(out + 2 * i, __builtin_shufflevector(first, second, 0, 4, 1, 5));
        store(out + 2 * i + 4, __builtin_shufflevector(first, second, 2, 6, 3, 7));
    }
    [[gnu::always_inline]] void pair(std::int32_t i, double first, double second) const
    {
        out[2 * i] = first;
        out[2 * i + 1] = second;
    }
    [[gnu::always_inline]] void eight(std::int32_t j, const Double4& low, const Double4& high) const
    {
        store(out + j, low);
        store(out + j + 4, high);
    }
    [[gnu::always_inline]] void one(std::int32_t j, double y) const { out[j] = y; }
};

struct Split {
    double* even;
    double* odd;

    [[gnu::always_inline]] void pairs(std::int32_t i, const Double4& first, const Double4& second) const
    {
        store(even + i, first);
        store(odd + i, second);
    }
    [[gnu::always_inline]] void pair(std::int32_t i, double first, double second) const
    {
        even[i] = first;
        odd[i] = second;
    }
    [[gnu::always_inline]] void eight(std::int32_t j, const Double4& low, const Double4& high) const
    {
        store(even + j / 2, __builtin_shufflevector(low, high, 0, 2, 4, 6));
        store(odd + j / 2, __builtin_shufflevector(low, high, 1, 3, 5, 7));
    }
    [[gnu::always_inline]] void one(std::int32_t j, double y) const { (j % 2 ? odd : even)[j / 2] = y; }
};

[[gnu::always_inline]] inline Consecutive layout(double* out) { return { out }; }
[[gnu::always_inline]] inline Split layout(CHalfbandSplit out) { return { out.even, out.odd }; }

// Each input from window on gives its centre c[0] and the value half a sample later,
// the sum of h[k]·(c[-k] + c[1 + k]).
template <int K, typename Out>
[[gnu::always_inline]] inline void interpolate(Out out, std::int32_t count, const double* h, const double* window)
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
    for (; i + 4 <= count; i += 4)
        out.pairs(i, load(c + i), later(c + i, Double4 {}));
    for (; i < count; ++i)
        out.pair(i, c[i], later(c + i, 0.0));
}

// Output j of the input x is x[2j + 2K - 1] + the sum of h[k]·(x[2j + 2K - 2 - 2k] + x[2j + 2K + 2k]):
// its centre is an odd sample, every weighted one an even sample. With the input kept split into
// those two phases, neighbouring outputs read their samples side by side.
template <int K, typename Out>
[[gnu::always_inline]] inline void decimate(Out out, std::int32_t count, const double* h, const double* even,
                                            const double* odd)
{
    const Weights<K> w(h);
    const auto output = [&w, even, odd](std::int32_t j, auto kind) __attribute__((always_inline)) {
        using T = decltype(kind);
        const double* e = even + j;
        const auto pair = [e](int k) __attribute__((always_inline)) { return at<T>(e + K - 1 - k) + at<T>(e + K + k); };
        return symmetricSum<K, 0>(at<T>(odd + j + K - 1), w.template get<T>(), pair);
    };
    std::int32_t j = 0;
    for (; j + 8 <= count; j += 8)
        out.eight(j, output(j, Double4 {}), output(j + 4, Double4 {}));
    for (; j < count; ++j)
        out.one(j, output(j, 0.0));
}
