#include "SmallKernels.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace realfft;
using ffttest::GuardedBlock;

namespace {

using generic::kForwardKernels;
using generic::kInverseKernels;

// Runs a kernel from a copy of input in a guarded block at srcOffset into one at dstOffset (or in
// place when inPlace), checking that nothing outside dst is written and src is kept.
template <typename Kernel>
std::vector<double> run(Kernel kernel, const std::vector<double>& input, std::size_t srcOffset, std::size_t dstOffset,
                        bool inPlace)
{
    const std::size_t bytes = input.size() * sizeof(double);
    GuardedBlock src(bytes, srcOffset, 32), dst(bytes, dstOffset, 32);
    std::memcpy(src.data(), input.data(), bytes);
    double* out = inPlace ? src.doubles() : dst.doubles();
    kernel(src.doubles(), out);
    EXPECT_TRUE(src.intact());
    EXPECT_TRUE(dst.intact());
    if (!inPlace) {
        EXPECT_EQ(std::memcmp(src.data(), input.data(), bytes), 0);
    }
    return {out, out + input.size()};
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct Family {
    const char* name;
    const RealFftKernelTable* table;
    bool complex;
    int sign;  // of the exponent
};
const Family kFamilies[] = {
    {"direct forward", &kForwardKernels, false, -1},
    {"direct inverse", &kInverseKernels, false, +1},
    {"complex forward", &kForwardKernels, true, -1},
    {"complex inverse", &kInverseKernels, true, +1},
};

std::vector<long double> reference(const Family& f, const std::vector<double>& x)
{
    if (f.complex)
        return ffttest::referenceComplexDft(x, f.sign);
    return f.sign < 0 ? ffttest::naiveForward(x) : ffttest::naiveInverse(x);
}

TEST(SmallKernels, EveryMemberAgainstTheNaiveTransform)
{
    for (const Family& f : kFamilies) {
        for (int j = 0; j < 6; ++j) {
            SCOPED_TRACE(testing::Message() << f.name << " " << j);
            const std::size_t count = f.complex ? std::size_t(2) << j : std::size_t(1) << j;
            const std::vector<double> x = ffttest::randomSignal(count, 100 + j);
            const auto unscaled = [&](const double* s, double* d) { (f.complex ? f.table->complex : f.table->direct)[j](s, d); };
            const auto scaled = [&](double factor) {
                return [&f, j, factor](const double* s, double* d) {
                    (f.complex ? f.table->complexScaled : f.table->directScaled)[j](s, d, factor);
                };
            };
            const std::vector<double> out = run(unscaled, x, 0, 0, false);
            EXPECT_LE(ffttest::relativeError(out.data(), reference(f, x)), ffttest::tolerance(j + 1));

            // In place, and at addresses 8 past a 16-byte boundary: the same bits.
            EXPECT_TRUE(sameBits(run(unscaled, x, 0, 0, true), out));
            EXPECT_TRUE(sameBits(run(unscaled, x, 8, 24, false), out));
            EXPECT_TRUE(sameBits(run(unscaled, x, 40, 0, true), out));

            // A factor of 1 gives the unscaled bits; others scale to rounding.
            EXPECT_TRUE(sameBits(run(scaled(1.0), x, 8, 0, false), out));
            const std::vector<double> third = run(scaled(1.0 / 3.0), x, 0, 8, true);
            for (std::size_t i = 0; i < count; ++i) {
                if (f.complex)  // complex members scale their outputs, rounding once
                    EXPECT_EQ(third[i], out[i] * (1.0 / 3.0)) << i;
                else
                    EXPECT_NEAR(third[i], out[i] / 3.0, 1e-14) << i;
            }
        }
    }
}

TEST(SmallKernels, ExactResultsForConstantsAndImpulses)
{
    for (const Family& f : kFamilies) {
        for (int j = 0; j < 6; ++j) {
            SCOPED_TRACE(testing::Message() << f.name << " " << j);
            const std::size_t count = f.complex ? std::size_t(2) << j : std::size_t(1) << j;
            const std::size_t points = f.complex ? count / 2 : count;
            const auto kernel = [&](const double* s, double* d) { (f.complex ? f.table->complex : f.table->direct)[j](s, d); };

            // Forward of a constant, or inverse of a lone X_0: everything in one place, exact zeros.
            std::vector<double> constant(count, 0.0);
            if (f.sign < 0 || f.complex) {
                for (std::size_t i = 0; i < count; i += f.complex ? 2 : 1)
                    constant[i] = 1.25;
            } else {
                constant[0] = 1.25;
            }
            const std::vector<double> c = run(kernel, constant, 0, 0, false);
            for (std::size_t i = 0; i < count; ++i) {
                if (f.sign > 0 && !f.complex)
                    EXPECT_EQ(c[i], 1.25) << i;  // the inverse of X_0 alone is flat
                else
                    EXPECT_EQ(c[i], i == 0 ? 1.25 * double(points) : 0.0) << i;
            }

            // An impulse at 0 (forward) gives 1 at every bin, imaginary parts exactly 0.
            std::vector<double> impulse(count, 0.0);
            impulse[0] = 1.0;
            const std::vector<double> u = run(kernel, impulse, 0, 0, false);
            if (f.complex) {
                for (std::size_t i = 0; i < count; ++i)
                    EXPECT_EQ(u[i], i % 2 == 0 ? 1.0 : 0.0) << i;
            } else if (f.sign < 0) {
                for (std::size_t i = 0; i < count; ++i)
                    EXPECT_EQ(u[i], i < 2 || i % 2 == 0 ? 1.0 : 0.0) << i;
            }
        }
    }
}

TEST(SmallKernels, ClosedFormsOfTheSmallestOrders)
{
    const auto call = [](RealFftKernel k, std::vector<double> x) {
        k(x.data(), x.data());
        return x;
    };
    EXPECT_EQ(call(kForwardKernels.direct[0], {3.5}), std::vector<double>{3.5});
    EXPECT_EQ(call(kForwardKernels.direct[1], {3.0, 5.0}), (std::vector<double>{8.0, -2.0}));
    EXPECT_EQ(call(kInverseKernels.direct[1], {3.0, 5.0}), (std::vector<double>{8.0, -2.0}));
    EXPECT_EQ(call(kForwardKernels.direct[2], {1.0, 2.0, 4.0, 8.0}), (std::vector<double>{15.0, -5.0, -3.0, 6.0}));
    // [(y0 + y1) + 2 y2, (y0 - y1) - 2 y3, (y0 + y1) - 2 y2, (y0 - y1) + 2 y3]
    EXPECT_EQ(call(kInverseKernels.direct[2], {1.0, 2.0, 4.0, 8.0}), (std::vector<double>{11.0, -17.0, -5.0, 15.0}));
    std::vector<double> one{3.5};
    kForwardKernels.directScaled[0](one.data(), one.data(), 0.5);
    EXPECT_EQ(one[0], 1.75);
    EXPECT_EQ(kForwardKernels.direct[0], kInverseKernels.direct[0]);
    EXPECT_EQ(kForwardKernels.directScaled[1], kInverseKernels.directScaled[1]);
}

} // namespace
