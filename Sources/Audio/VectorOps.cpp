/*
 * Implements the element-wise kernels on CAudioVectorOp. Each kernel captures the pointers and the
 * scalar it needs in a lambda and hands it to one shared loop, which writes dst[i] in ascending
 * order. Element i of every source is read before dst[i] is written, so dst may be a source read
 * at the same index. The kernels that read a[0] or c[0] and c[1] take those values once, before
 * the loop, and only after checking that count is at least 1.
 */
#include "Audio/VectorOps.h"

#include <cmath>
#include <cstring>

namespace zel {

namespace {

// The one loop behind every kernel; plain enough for the compiler to run it two or four
// elements per step where the arrays allow.
template <typename Element>
inline void each(const CAudioVectorOp& op, Element element)
{
    double* const d = op.dst;
    // A count of zero or below runs no iteration and leaves dst untouched.
    for (std::int32_t i = 0; i < op.count; ++i)
        d[i] = element(i);
}

// A comparison with a NaN is false, so these return y. Example: larger(NaN, 1) gives 1, but
// larger(1, NaN) gives NaN.
inline double larger(double x, double y) { return x > y ? x : y; }
inline double smaller(double x, double y) { return x < y ? x : y; }

} // namespace

void vectorCopy(const CAudioVectorOp& op)
{
    each(op, [a = op.a](std::int32_t i) { return a[i]; });
}

void vectorAddScalar(const CAudioVectorOp& op)
{
    each(op, [a = op.a, s = op.scalar](std::int32_t i) { return a[i] + s; });
}

void vectorAddFirstInPlace(const CAudioVectorOp& op)
{
    if (op.count < 1)
        return;
    // a0 is taken before any write. Example: with dst and a both {1, 2}, the result is {2, 3}, not
    // {2, 4}.
    each(op, [d = op.dst, a0 = op.a[0]](std::int32_t i) { return d[i] + a0; });
}

void vectorAdd2(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b](std::int32_t i) { return b[i] + a[i]; });
}

void vectorAccumulate(const CAudioVectorOp& op)
{
    each(op, [d = op.dst, a = op.a](std::int32_t i) { return d[i] + a[i]; });
}

void vectorAdd3(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, c = op.c](std::int32_t i) { return (a[i] + b[i]) + c[i]; });
}

void vectorAdd4(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, c = op.c, e = op.e](std::int32_t i) { return ((a[i] + b[i]) + c[i]) + e[i]; });
}

void vectorScaleAdd(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, s = op.scalar](std::int32_t i) { return a[i] * s + b[i]; });
}

void vectorAccumulateScaled(const CAudioVectorOp& op)
{
    each(op, [d = op.dst, a = op.a, s = op.scalar](std::int32_t i) { return d[i] + a[i] * s; });
}

void vectorSubtract(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b](std::int32_t i) { return a[i] - b[i]; });
}

void vectorMax2(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b](std::int32_t i) { return larger(a[i], b[i]); });
}

void vectorMaxInPlace(const CAudioVectorOp& op)
{
    // With a as the first operand, a NaN in a is dropped in favour of d[i], while a NaN already in
    // d[i] stays.
    each(op, [d = op.dst, a = op.a](std::int32_t i) { return larger(a[i], d[i]); });
}

void vectorMax3(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, c = op.c](std::int32_t i) { return larger(larger(a[i], b[i]), c[i]); });
}

void vectorMax4(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, c = op.c, e = op.e](std::int32_t i) {
        // Example: a, b, c, e = 1, 4, 3, 2 give larger(4, 3) = 4.
        return larger(larger(a[i], b[i]), larger(c[i], e[i]));
    });
}

void vectorMin2(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b](std::int32_t i) { return smaller(a[i], b[i]); });
}

void vectorMin3(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, c = op.c](std::int32_t i) { return smaller(smaller(a[i], b[i]), c[i]); });
}

// Unlike the other minima, each pair keeps its first element only when it is the smaller
// (the two differ when a NaN is compared).
void vectorMin4(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, c = op.c, e = op.e](std::int32_t i) {
        // Example: a = NaN, b = 1 give m1 = NaN, since NaN >= 1 is false; smaller(NaN, 1) would
        // give 1 instead.
        const double m1 = a[i] >= b[i] ? b[i] : a[i];
        const double m2 = c[i] >= e[i] ? e[i] : c[i];
        return smaller(m1, m2);
    });
}

void vectorBlendScalar(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, s = op.scalar](std::int32_t i) { return (a[i] - b[i]) * s + b[i]; });
}

void vectorWeightedSum(const CAudioVectorOp& op)
{
    if (op.count < 1)
        return;
    // Both weights are read once, so c must hold at least two elements.
    each(op, [a = op.a, b = op.b, w0 = op.c[0], w1 = op.c[1]](std::int32_t i) { return a[i] * w0 + b[i] * w1; });
}

void vectorBlend(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, c = op.c](std::int32_t i) { return (a[i] - b[i]) * c[i] + b[i]; });
}

void vectorBlendScaled(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, c = op.c, s = op.scalar](std::int32_t i) {
        return ((a[i] - b[i]) * c[i] + b[i]) * s;
    });
}

void vectorAdd2Scaled(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, s = op.scalar](std::int32_t i) { return (a[i] + b[i]) * s; });
}

void vectorAdd3Scaled(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b, c = op.c, s = op.scalar](std::int32_t i) { return ((a[i] + b[i]) + c[i]) * s; });
}

void vectorScale(const CAudioVectorOp& op)
{
    each(op, [a = op.a, s = op.scalar](std::int32_t i) { return a[i] * s; });
}

void vectorScaleInPlace(const CAudioVectorOp& op)
{
    each(op, [d = op.dst, s = op.scalar](std::int32_t i) { return d[i] * s; });
}

void vectorMultiply(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b](std::int32_t i) { return a[i] * b[i]; });
}

void vectorMultiplyInPlace(const CAudioVectorOp& op)
{
    each(op, [d = op.dst, a = op.a](std::int32_t i) { return d[i] * a[i]; });
}

void vectorMultiplyAccumulate(const CAudioVectorOp& op)
{
    each(op, [d = op.dst, a = op.a, b = op.b](std::int32_t i) { return d[i] + b[i] * a[i]; });
}

void vectorDivide(const CAudioVectorOp& op)
{
    each(op, [a = op.a, b = op.b](std::int32_t i) { return a[i] / b[i]; });
}

void vectorAbs(const CAudioVectorOp& op)
{
    each(op, [a = op.a](std::int32_t i) { return std::fabs(a[i]); });
}

void vectorSqrt(const CAudioVectorOp& op)
{
    each(op, [a = op.a](std::int32_t i) { return std::sqrt(a[i]); });
}

void vectorClear(const CAudioVectorOp& op)
{
    // The byte count is computed in size_t, so a large count cannot overflow int32. A double whose
    // bytes are all zero is +0.0.
    if (op.count > 0)
        std::memset(op.dst, 0, std::size_t(op.count) * sizeof(double));
}

void vectorFill(const CAudioVectorOp& op)
{
    each(op, [s = op.scalar](std::int32_t) { return s; });
}

void vectorFillFirst(const CAudioVectorOp& op)
{
    if (op.count < 1)
        return;
    // a[0] is taken before any write, so dst may be a itself.
    each(op, [a0 = op.a[0]](std::int32_t) { return a0; });
}

void vectorClamp(const CAudioVectorOp& op)
{
    // Example with s = 1: 2 gives 1, -3 gives -1, 0.5 stays 0.5, and NaN gives 1 because !(1 >=
    // NaN) is true.
    each(op, [a = op.a, s = op.scalar](std::int32_t i) { return !(s >= a[i]) ? s : (a[i] >= -s ? a[i] : -s); });
}

} // namespace zel
