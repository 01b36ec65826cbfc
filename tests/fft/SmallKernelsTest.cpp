#include "AvxBuild.h"
#include "SmallKernels.h"
#include "SseBuilds.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace realfft;
using ffttest::GuardedBlock;
using ffttest::TestedBuild;

namespace {

// A build's kernel tables.
struct Kernels {
    const TestedBuild* build;
    const RealFftKernelTable* forward;
    const RealFftKernelTable* inverse;
    int complexCount;      // members per complex group
    int inputScaledFrom;   // complex members from this j on take the factor on their inputs
};
const Kernels kKernels[] = {
    {&ffttest::kTestedBuilds[0], &generic::kForwardKernels, &generic::kInverseKernels, 6, 7},
    {&ffttest::kTestedBuilds[1], &ssse3::kForwardKernels, &ssse3::kInverseKernels, 6, 7},
    {&ffttest::kTestedBuilds[2], &sse41::kForwardKernels, &sse41::kInverseKernels, 6, 7},
    {&ffttest::kTestedBuilds[3], &avx::kForwardKernels, &avx::kInverseKernels, 7, 3},
};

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

// One family of members of a build: direct or complex, forward or inverse.
struct Family {
    const char* name;
    bool complex;
    int sign;  // of the exponent
};
const Family kFamilies[] = {
    {"direct forward", false, -1},
    {"direct inverse", false, +1},
    {"complex forward", true, -1},
    {"complex inverse", true, +1},
};

const RealFftKernelTable& tableOf(const Kernels& k, const Family& f) { return f.sign < 0 ? *k.forward : *k.inverse; }
int memberCount(const Kernels& k, const Family& f) { return f.complex ? k.complexCount : 6; }
std::size_t doublesOf(const Family& f, int j) { return f.complex ? std::size_t(2) << j : std::size_t(1) << j; }

RealFftKernel unscaledMember(const Kernels& k, const Family& f, int j)
{
    return (f.complex ? tableOf(k, f).complex : tableOf(k, f).direct)[j];
}
RealFftScaledKernel scaledMember(const Kernels& k, const Family& f, int j)
{
    return (f.complex ? tableOf(k, f).complexScaled : tableOf(k, f).directScaled)[j];
}

std::vector<long double> reference(const Family& f, const std::vector<double>& x)
{
    if (f.complex)
        return ffttest::referenceComplexDft(x, f.sign);
    return f.sign < 0 ? ffttest::naiveForward(x) : ffttest::naiveInverse(x);
}

class SmallKernels : public testing::TestWithParam<const Kernels*> {
protected:
    void SetUp() override { FFTTEST_SKIP_IF_NOT_RUNNABLE(*GetParam()->build); }
};

TEST_P(SmallKernels, EveryMemberAgainstTheNaiveTransform)
{
    const Kernels& kernels = *GetParam();
    for (const Family& f : kFamilies) {
        for (int j = 0; j < memberCount(kernels, f); ++j) {
            SCOPED_TRACE(testing::Message() << f.name << " " << j);
            const std::size_t count = doublesOf(f, j);
            const std::vector<double> x = ffttest::randomSignal(count, 100 + j);
            const RealFftKernel member = unscaledMember(kernels, f, j);
            const RealFftScaledKernel scaledKernel = scaledMember(kernels, f, j);
            const auto scaled = [scaledKernel](double factor) {
                return [scaledKernel, factor](const double* s, double* d) { scaledKernel(s, d, factor); };
            };
            const std::vector<double> out = run(member, x, 0, 0, false);
            EXPECT_LE(ffttest::relativeError(out.data(), reference(f, x)), ffttest::tolerance(j + 1));

            // In place, and at addresses 8 or 16 past a 32-byte boundary: the same bits.
            EXPECT_TRUE(sameBits(run(member, x, 0, 0, true), out));
            EXPECT_TRUE(sameBits(run(member, x, 8, 24, false), out));
            EXPECT_TRUE(sameBits(run(member, x, 16, 48, false), out));
            EXPECT_TRUE(sameBits(run(member, x, 40, 0, true), out));

            // A factor of 1 gives the unscaled bits; others scale to rounding.
            EXPECT_TRUE(sameBits(run(scaled(1.0), x, 8, 0, false), out));
            const double third = 1.0 / 3.0;
            const std::vector<double> scaledOut = run(scaled(third), x, 0, 8, true);
            if (f.complex && j >= kernels.inputScaledFrom) {
                // The factor taken on the inputs: the unscaled member's bits for the scaled inputs.
                std::vector<double> scaledInput = x;
                for (double& v : scaledInput)
                    v *= third;
                EXPECT_TRUE(sameBits(scaledOut, run(member, scaledInput, 0, 0, false)));
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    if (f.complex)  // the factor taken on the outputs, rounding once
                        EXPECT_EQ(scaledOut[i], out[i] * third) << i;
                    else
                        EXPECT_NEAR(scaledOut[i], out[i] / 3.0, 1e-14) << i;
                }
            }
        }
    }
}

TEST_P(SmallKernels, ExactResultsForConstantsAndImpulses)
{
    const Kernels& kernels = *GetParam();
    for (const Family& f : kFamilies) {
        for (int j = 0; j < memberCount(kernels, f); ++j) {
            SCOPED_TRACE(testing::Message() << f.name << " " << j);
            const std::size_t count = doublesOf(f, j);
            const std::size_t points = f.complex ? count / 2 : count;
            const RealFftKernel kernel = unscaledMember(kernels, f, j);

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

TEST_P(SmallKernels, ClosedFormsOfTheSmallestOrders)
{
    const RealFftKernelTable& forward = *GetParam()->forward;
    const RealFftKernelTable& inverse = *GetParam()->inverse;
    const auto call = [](RealFftKernel k, std::vector<double> x) {
        k(x.data(), x.data());
        return x;
    };
    EXPECT_EQ(call(forward.direct[0], {3.5}), std::vector<double>{3.5});
    EXPECT_EQ(call(forward.direct[1], {3.0, 5.0}), (std::vector<double>{8.0, -2.0}));
    EXPECT_EQ(call(inverse.direct[1], {3.0, 5.0}), (std::vector<double>{8.0, -2.0}));
    EXPECT_EQ(call(forward.direct[2], {1.0, 2.0, 4.0, 8.0}), (std::vector<double>{15.0, -5.0, -3.0, 6.0}));
    // [(y0 + y1) + 2 y2, (y0 - y1) - 2 y3, (y0 + y1) - 2 y2, (y0 - y1) + 2 y3]
    EXPECT_EQ(call(inverse.direct[2], {1.0, 2.0, 4.0, 8.0}), (std::vector<double>{11.0, -17.0, -5.0, 15.0}));
    // The inverse of the spectrum of x is 4 x.
    EXPECT_EQ(call(inverse.direct[2], call(forward.direct[2], {1.0, -2.0, 0.5, 3.0})),
              (std::vector<double>{4.0, -8.0, 2.0, 12.0}));
    std::vector<double> one{3.5};
    forward.directScaled[0](one.data(), one.data(), 0.5);
    EXPECT_EQ(one[0], 1.75);
    std::vector<double> impulse{1.0, 0.0, 0.0, 0.0};
    forward.directScaled[2](impulse.data(), impulse.data(), 0.25);
    EXPECT_EQ(impulse, (std::vector<double>{0.25, 0.25, 0.25, 0.0}));
    EXPECT_EQ(forward.direct[0], inverse.direct[0]);
    EXPECT_EQ(forward.directScaled[0], inverse.directScaled[0]);
    EXPECT_EQ(forward.directScaled[1], inverse.directScaled[1]);
    EXPECT_EQ(forward.complex[1], inverse.complex[1]);
}

INSTANTIATE_TEST_SUITE_P(Builds, SmallKernels, testing::Values(&kKernels[0], &kKernels[1], &kKernels[2], &kKernels[3]),
                         [](const testing::TestParamInfo<const Kernels*>& info) { return info.param->build->name; });

// The builds whose kernels are the same operations give the same bits: every direct real kernel,
// and the 32-point complex kernels (the AVX build computes them as 4 x 8, the others as 4 x 2 x 4).
TEST(SmallKernelsAcrossBuilds, IdenticalWhereTheOperationsAreTheSame)
{
    const Kernels& generic = kKernels[0];
    for (const Kernels& other : {kKernels[1], kKernels[2], kKernels[3]}) {
        if (!ffttest::runsOrNotes(*other.build))
            continue;
        SCOPED_TRACE(other.build->name);
        for (const Family& f : kFamilies) {
            for (int j = 0; j < 6; ++j) {
                if (f.complex && j != 5 && other.build->slot == kSlotAvx)
                    continue;
                SCOPED_TRACE(testing::Message() << f.name << " " << j);
                const std::vector<double> x = ffttest::randomSignal(doublesOf(f, j), 300 + j);
                EXPECT_TRUE(sameBits(run(unscaledMember(other, f, j), x, 0, 0, false),
                                     run(unscaledMember(generic, f, j), x, 0, 0, false)));
                if (!f.complex) {
                    const auto scaled = [&](const Kernels& k) {
                        return [member = scaledMember(k, f, j)](const double* s, double* d) { member(s, d, 0.125); };
                    };
                    EXPECT_TRUE(sameBits(run(scaled(other), x, 0, 0, false), run(scaled(generic), x, 0, 0, false)));
                }
            }
        }
    }
}

} // namespace
