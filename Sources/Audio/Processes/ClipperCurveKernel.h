// The curve on the lanes of a vector, compiled once per instruction set through SimdBuilds.h (no
// include guard). The mode and the residue switch are template arguments, so that a loop over
// samples holds no test.

// x limited to [-1, 1]: the maximum, then the minimum, each keeping its second operand unless the
// first is beyond it, so a NaN becomes -1: "x above 1 gives 1, x from -1 to 1 gives x, anything
// else -1".
[[gnu::always_inline]] inline simd::Double4 clampUnit(const simd::Double4& x)
{
    return minimum(maximum(x, simd::Double4 { -1.0, -1.0, -1.0, -1.0 }), simd::Double4 { 1.0, 1.0, 1.0, 1.0 });
}

// The products are formed in the order x·g, then ·P, then /Q.
template <bool Hard, bool Residue>
[[gnu::always_inline]] inline simd::Double4 shape(const CClipShape& curve, const simd::Double4& x)
{
    using namespace clipcurve;
    using simd::Double4;
    const Double4 c = clampUnit(x);
    if constexpr (Hard)
        return Residue ? c - x : c;
    const auto all = [](double v) { return Double4 { v, v, v, v }; };
    const Double4 a = simd::absolute(x);
    const Double4 x2 = x * x;
    const Double4 p = multiplyAdd(multiplyAdd(all(kPax2), a, all(kPx2)), x2, multiplyAdd(all(kPa), a, all(kP0)));
    const Double4 q = multiplyAdd(simd::absolute(multiplyAdd(x * all(kQa), a, x)), x2 + all(kQx2), all(kQ0));
    const Double4 shaped = x * curve.g * p / q;
    return multiplyAdd(c, simd::broadcast(curve.s), Residue ? shaped - x : shaped);
}

// One sample, the same way.
template <bool Hard, bool Residue>
[[gnu::always_inline]] inline double shape(const CClipShape& curve, double x)
{
    return shape<Hard, Residue>(curve, simd::broadcast(x))[0];
}

// count samples in place, four per step; the last few go through a vector of their own.
template <bool Hard, bool Residue>
[[gnu::always_inline]] inline void shapeAll(double* samples, std::int32_t count, const CClipShape& curve)
{
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        simd::store(samples + i, shape<Hard, Residue>(curve, simd::load(samples + i)));
    if (i < count) {
        double rest[4] = {};
        std::memcpy(rest, samples + i, std::size_t(count - i) * sizeof(double));
        simd::store(rest, shape<Hard, Residue>(curve, simd::load(rest)));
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
