// The curve on the lanes of a vector, compiled once per instruction set through SimdBuilds.h (no
// include guard). The mode and the residue switch are template arguments, so that a loop over
// samples holds no test.

[[gnu::always_inline]] inline Vector all(double v) { return simd::broadcast<Vector>(v); }

// x limited to [-1, 1]: the maximum, then the minimum, each keeping its second operand unless the
// first is beyond it, so a NaN becomes -1: "x above 1 gives 1, x from -1 to 1 gives x, anything
// else -1".
[[gnu::always_inline]] inline Vector clampUnit(const Vector& x) { return minimum(maximum(x, all(-1.0)), all(1.0)); }

// The products are formed in the order x·g, then ·P, then /Q.
template <bool Hard, bool Residue>
[[gnu::always_inline]] inline Vector shape(const CClipShape& curve, const Vector& x)
{
    using namespace clipcurve;
    const Vector c = clampUnit(x);
    if constexpr (Hard)
        return Residue ? c - x : c;
    const Vector a = simd::absolute(x);
    const Vector x2 = x * x;
    const Vector p = multiplyAdd(multiplyAdd(all(kPax2), a, all(kPx2)), x2, multiplyAdd(all(kPa), a, all(kP0)));
    const Vector q = multiplyAdd(simd::absolute(multiplyAdd(x * all(kQa), a, x)), x2 + all(kQx2), all(kQ0));
    const Vector shaped = x * curve.g * p / q;
    return multiplyAdd(c, all(curve.s), Residue ? shaped - x : shaped);
}

// One sample, the same way.
template <bool Hard, bool Residue>
[[gnu::always_inline]] inline double shape(const CClipShape& curve, double x)
{
    return shape<Hard, Residue>(curve, all(x))[0];
}

// count samples in place, a vector per step; the last few go through a vector of their own.
template <bool Hard, bool Residue>
[[gnu::always_inline]] inline void shapeAll(double* samples, std::int32_t count, const CClipShape& curve)
{
    constexpr std::int32_t lanes = simd::kLanes<Vector>;
    std::int32_t i = 0;
    for (; i + lanes <= count; i += lanes)
        simd::store(samples + i, shape<Hard, Residue>(curve, simd::load<Vector>(samples + i)));
    if (i < count) {
        double rest[lanes] = {};
        std::memcpy(rest, samples + i, std::size_t(count - i) * sizeof(double));
        simd::store(rest, shape<Hard, Residue>(curve, simd::load<Vector>(rest)));
        std::memcpy(samples + i, rest, std::size_t(count - i) * sizeof(double));
    }
}

[[gnu::always_inline]] inline void shapeAll(double* samples, std::int32_t count, const CClipShape& curve)
{
    if (curve.hard)
        curve.residue ? shapeAll<true, true>(samples, count, curve) : shapeAll<true, false>(samples, count, curve);
    else
        curve.residue ? shapeAll<false, true>(samples, count, curve) : shapeAll<false, false>(samples, count, curve);
}
