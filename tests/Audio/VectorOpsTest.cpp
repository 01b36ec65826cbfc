/*
 * Checks each kernel declared in VectorOps against a reference row, a lambda that computes one
 * element from the same operands. kKernelCases pairs each kernel with its row. The main test fills
 * a CAudioVectorOp with pointers into generated arrays, runs the kernel, compares every written
 * element bit for bit with the row, and confirms that the guard elements on either side keep their
 * old bits. The other tests check that a count of zero or below touches nothing, and cover a few
 * clamp, running-maximum and first-element cases worked by hand.
 */
#include "Audio/TestSignals.h"
#include "Audio/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace zel;

namespace {

using Kernel = void (*)(const CAudioVectorOp&);
// The row's value for element i, from the sources, the destination's old value and s.
using Row = std::function<double(const double* a, const double* b, const double* c, const double* e, double d,
                                 double s, int i)>;

using testsignals::kNaN;
const double kInf = std::numeric_limits<double>::infinity();

// Both helpers return the second argument whenever the comparison fails, so operand order decides
// the result: gt(NaN, 1) gives 1 but gt(1, NaN) gives NaN, and gt(-0.0, 0.0) gives 0.0 while
// gt(0.0, -0.0) gives -0.0. The bitwise check makes kernels match this exactly.
double gt(double x, double y) { return x > y ? x : y; }
double lt(double x, double y) { return x < y ? x : y; }

// One table entry: the name printed on failure, the kernel under test, and the row it must agree
// with.
struct KernelCase {
    const char* name;
    Kernel kernel;
    Row row;
};

// Parentheses in the rows fix the order of additions and multiplications, because floating-point
// rounding depends on that order and results are compared bit for bit rather than with a
// tolerance.
const KernelCase kKernelCases[] = {
    { "copy", vectorCopy, [](auto a, auto, auto, auto, double, double, int i) { return a[i]; } },
    { "add scalar", vectorAddScalar, [](auto a, auto, auto, auto, double, double s, int i) { return a[i] + s; } },
    { "add first", vectorAddFirstInPlace, [](auto a, auto, auto, auto, double d, double, int) { return d + a[0]; } },
    { "add 2", vectorAdd2, [](auto a, auto b, auto, auto, double, double, int i) { return b[i] + a[i]; } },
    { "accumulate", vectorAccumulate, [](auto a, auto, auto, auto, double d, double, int i) { return d + a[i]; } },
    { "add 3", vectorAdd3, [](auto a, auto b, auto c, auto, double, double, int i) { return (a[i] + b[i]) + c[i]; } },
    { "add 4", vectorAdd4,
      [](auto a, auto b, auto c, auto e, double, double, int i) { return ((a[i] + b[i]) + c[i]) + e[i]; } },
    { "scale add", vectorScaleAdd, [](auto a, auto b, auto, auto, double, double s, int i) { return a[i] * s + b[i]; } },
    { "accumulate scaled", vectorAccumulateScaled,
      [](auto a, auto, auto, auto, double d, double s, int i) { return d + a[i] * s; } },
    { "subtract", vectorSubtract, [](auto a, auto b, auto, auto, double, double, int i) { return a[i] - b[i]; } },
    { "max 2", vectorMax2, [](auto a, auto b, auto, auto, double, double, int i) { return gt(a[i], b[i]); } },
    { "max in place", vectorMaxInPlace, [](auto a, auto, auto, auto, double d, double, int i) { return gt(a[i], d); } },
    { "max 3", vectorMax3,
      [](auto a, auto b, auto c, auto, double, double, int i) { return gt(gt(a[i], b[i]), c[i]); } },
    { "max 4", vectorMax4,
      [](auto a, auto b, auto c, auto e, double, double, int i) { return gt(gt(a[i], b[i]), gt(c[i], e[i])); } },
    { "min 2", vectorMin2, [](auto a, auto b, auto, auto, double, double, int i) { return lt(a[i], b[i]); } },
    { "min 3", vectorMin3,
      [](auto a, auto b, auto c, auto, double, double, int i) { return lt(lt(a[i], b[i]), c[i]); } },
    { "min 4", vectorMin4,
      [](auto a, auto b, auto c, auto e, double, double, int i) {
          // Each pair picks its first operand when the >= test fails, which is the reverse of lt:
          // for a = NaN, b = 1, lt(a, b) gives 1 but this pair gives NaN. The two pair minima are
          // then combined with lt.
          return lt(a[i] >= b[i] ? b[i] : a[i], c[i] >= e[i] ? e[i] : c[i]);
      } },
    { "blend by scalar", vectorBlendScalar,
      [](auto a, auto b, auto, auto, double, double s, int i) { return (a[i] - b[i]) * s + b[i]; } },
    { "weighted sum", vectorWeightedSum,
      [](auto a, auto b, auto c, auto, double, double, int i) { return a[i] * c[0] + b[i] * c[1]; } },
    { "blend", vectorBlend,
      [](auto a, auto b, auto c, auto, double, double, int i) { return (a[i] - b[i]) * c[i] + b[i]; } },
    { "blend scaled", vectorBlendScaled,
      [](auto a, auto b, auto c, auto, double, double s, int i) { return ((a[i] - b[i]) * c[i] + b[i]) * s; } },
    { "add 2 scaled", vectorAdd2Scaled,
      [](auto a, auto b, auto, auto, double, double s, int i) { return (a[i] + b[i]) * s; } },
    { "add 3 scaled", vectorAdd3Scaled,
      [](auto a, auto b, auto c, auto, double, double s, int i) { return ((a[i] + b[i]) + c[i]) * s; } },
    { "scale", vectorScale, [](auto a, auto, auto, auto, double, double s, int i) { return a[i] * s; } },
    { "scale in place", vectorScaleInPlace, [](auto, auto, auto, auto, double d, double s, int) { return d * s; } },
    { "multiply", vectorMultiply, [](auto a, auto b, auto, auto, double, double, int i) { return a[i] * b[i]; } },
    { "multiply in place", vectorMultiplyInPlace,
      [](auto a, auto, auto, auto, double d, double, int i) { return d * a[i]; } },
    { "multiply accumulate", vectorMultiplyAccumulate,
      [](auto a, auto b, auto, auto, double d, double, int i) { return d + b[i] * a[i]; } },
    { "divide", vectorDivide, [](auto a, auto b, auto, auto, double, double, int i) { return a[i] / b[i]; } },
    { "abs", vectorAbs,
      [](auto a, auto, auto, auto, double, double, int i) {
          std::uint64_t bits;
          std::memcpy(&bits, &a[i], 8);
          // Clearing bit 63, the IEEE-754 sign bit, turns -0.0 into +0.0 and -inf into +inf, and
          // leaves a NaN a NaN.
          bits &= ~(std::uint64_t(1) << 63);
          double r;
          std::memcpy(&r, &bits, 8);
          return r;
      } },
    { "sqrt", vectorSqrt, [](auto a, auto, auto, auto, double, double, int i) { return std::sqrt(a[i]); } },
    { "clear", vectorClear, [](auto, auto, auto, auto, double, double, int) { return 0.0; } },
    { "fill", vectorFill, [](auto, auto, auto, auto, double, double s, int) { return s; } },
    { "fill first", vectorFillFirst, [](auto a, auto, auto, auto, double, double, int) { return a[0]; } },
    { "clamp", vectorClamp,
      [](auto a, auto, auto, auto, double, double s, int i) {
          // A NaN fails s >= a[i], so it clamps to s. For s = 1 and a[i] = -3: 1 >= -3 holds, -3
          // >= -1 fails, so the result is -1.
          return !(s >= a[i]) ? s : (a[i] >= -s ? a[i] : -s);
      } },
};

// Two values match if their bytes are identical, so 0.0 and -0.0 differ, or if both are NaN,
// whatever their payloads.
bool sameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y)); }

// The output depends only on seed, so each source array is the same on every run. Roughly one
// element in five is taken from specials; the others are uniform in [-4, 4).
std::vector<double> values(std::size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-4.0, 4.0);
    // NaN, both infinities, both zeros, a subnormal (1e-310 lies below the smallest normal double)
    // and ±2 exercise the edge cases of every row.
    const double specials[] = { kNaN, kInf, -kInf, -0.0, 0.0, 1e-310, 2.0, -2.0 };
    std::vector<double> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = rng() % 5 == 0 ? specials[rng() % std::size(specials)] : uniform(rng);
    return v;
}

// Every row against its element loop, on values with NaNs, infinities and signed zeros, for
// lengths and offsets that exercise both the vector steps and the one-by-one tails; the
// destination is also run on top of the first source.
TEST(VectorOps, EveryRowIsItsElementLoop)
{
    for (const KernelCase& row : kKernelCases) {
        // The counts include small lengths that run only the one-by-one tail and larger ones, 64
        // and 101, that run the vector steps with and without a tail. An offset of 1 shifts every
        // start pointer away from the vector's first element.
        for (int count : { 1, 2, 3, 7, 64, 101 }) {
            for (int offset : { 0, 1 }) {
                // Each array holds count + 2 elements: index 0 is a guard when the offset is 1,
                // and index offset + count is always a guard after the run.
                const std::vector<double> a = values(std::size_t(count + 2), 1), b = values(std::size_t(count + 2), 2),
                                          c = values(std::size_t(count + 2), 3), e = values(std::size_t(count + 2), 4),
                                          old = values(std::size_t(count + 2), 5);
                // The scalar alternates sign with count parity, so clamp also meets a negative
                // bound and the scaling rows see both signs.
                const double s = count % 2 ? 1.5 : -0.75;
                for (bool inPlace : { false, true }) {
                    // In place, d starts as a copy of a and op.a points into d, so the kernel
                    // reads and writes the same memory.
                    std::vector<double> d = inPlace ? a : old;
                    CAudioVectorOp op;
                    op.count = count;
                    op.scalar = s;
                    op.dst = d.data() + offset;
                    op.a = (inPlace ? d.data() : a.data()) + offset;
                    op.b = b.data() + offset;
                    op.c = c.data() + offset;
                    op.e = e.data() + offset;
                    // The destination's values before the call: they feed the row's d argument and
                    // serve as the expected guard values.
                    const std::vector<double>& before = inPlace ? a : old;
                    row.kernel(op);
                    for (int i = 0; i < count; ++i) {
                        // Rows that read a[0] see it before it is overwritten only when a is not d.
                        if (inPlace && i > 0 && (row.kernel == vectorAddFirstInPlace || row.kernel == vectorFillFirst))
                            continue;
                        // The row always reads the untouched a, so an in-place kernel must give
                        // what it would have given from separate source memory.
                        const double expected = row.row(a.data() + offset, b.data() + offset,
                                                         c.data() + offset, e.data() + offset, before[std::size_t(offset + i)], s, i);
                        ASSERT_TRUE(sameBits(d[std::size_t(offset + i)], expected))
                            << row.name << " count " << count << " offset " << offset << " in place " << inPlace
                            << " i " << i << ": " << d[std::size_t(offset + i)] << " vs " << expected;
                    }
                    // When the offset is 1, the element before the run must be unchanged; the
                    // element just past the run must always be unchanged.
                    EXPECT_TRUE(offset == 0 || sameBits(d[0], before[0])) << row.name;
                    EXPECT_TRUE(sameBits(d[std::size_t(offset + count)], before[std::size_t(offset + count)])) << row.name;
                }
            }
        }
    }
}

// Every kernel runs with a count of 0 and of -1, so each one must check the count before using any
// pointer. Both elements of d are checked afterwards.
TEST(VectorOps, CountBelowOneLeavesTheDestination)
{
    for (const KernelCase& row : kKernelCases) {
        for (int count : { 0, -1 }) {
            double d[2] = { 3.0, 4.0 };
            CAudioVectorOp op;
            op.count = count;
            op.scalar = 9.0;
            op.dst = d;  // the sources stay null: nothing may be read either
            row.kernel(op);
            EXPECT_EQ(d[0], 3.0) << row.name;
            EXPECT_EQ(d[1], 4.0) << row.name;
        }
    }
}

TEST(VectorOps, SmallCases)
{
    // Clamp at 1: above, below, inside, NaN.
    const double in[] = { 3.0, -3.0, 0.25, kNaN };
    double out[4];
    CAudioVectorOp clamp;
    clamp.count = 4;
    clamp.scalar = 1.0;
    clamp.dst = out;
    clamp.a = in;
    vectorClamp(clamp);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], -1.0);
    EXPECT_EQ(out[2], 0.25);
    // NaN clamps to the upper bound, as the clamp row gives.
    EXPECT_EQ(out[3], 1.0);

    // Running maximum.
    double d[] = { 1.0, 5.0 };
    const double a[] = { 3.0, 2.0 };
    CAudioVectorOp max;
    max.count = 2;
    max.dst = d;
    max.a = a;
    vectorMaxInPlace(max);
    EXPECT_EQ(d[0], 3.0);
    // Element by element: max(1, 3) = 3 and max(5, 2) = 5.
    EXPECT_EQ(d[1], 5.0);

    // A single double is enough as the source of the rows that read a[0].
    const double one = 2.5;
    double f[3] = { 1.0, 1.0, 1.0 };
    CAudioVectorOp first;
    first.count = 3;
    first.dst = f;
    first.a = &one;
    // Fill first sets all three elements to 2.5. Add first then adds a[0] to each one, so f[2]
    // becomes 2.5 + 2.5 = 5.0. Both kernels read only a[0], so one double is enough as the source.
    vectorFillFirst(first);
    vectorAddFirstInPlace(first);
    EXPECT_EQ(f[2], 5.0);
}

} // namespace
