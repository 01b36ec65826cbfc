/*
 * Tests each build's real-spectrum split and merge on their own, apart from the full transform.
 * Each parameter pairs a tested build with its split and merge functions, and SplitTables builds
 * the forward and inverse split tables for an order from the plan-table builders. The half-length
 * complex spectrum comes from the long double reference. Results are checked against the reference
 * real spectrum, for bit equality between in-place and out-of-place merges, for an unchanged
 * source, for the exact value at bin N/4, and for bitwise agreement of the SSE builds with the
 * generic build.
 */
#include "AvxBuild.h"
#include "PlanTables.h"
#include "RealSplit.h"
#include "SseBuilds.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace realfft;
using ffttest::TestedBuild;

namespace {

// A build's split and merge.
struct Splits {
    const TestedBuild* build;
    // Split works in place on half complex bins with the forward table; merge reads src and writes
    // dst, and the test also passes the same array for both.
    void (*split)(double*, std::int32_t, const double*);
    void (*merge)(const double*, double*, std::int32_t, const double*);
};
// One entry per tested build, in the order of ffttest::kTestedBuilds, so each pair is run only
// where that build can run.
const Splits kSplits[] = {
    {&ffttest::kTestedBuilds[0], generic::splitRealSpectrum, generic::mergeRealSpectrum},
    {&ffttest::kTestedBuilds[1], ssse3::splitRealSpectrum, ssse3::mergeRealSpectrum},
    {&ffttest::kTestedBuilds[2], sse41::splitRealSpectrum, sse41::mergeRealSpectrum},
    {&ffttest::kTestedBuilds[3], avx::splitRealSpectrum, avx::mergeRealSpectrum},
};

struct SplitTables {
    // For order o, with N = 2^o: N/4 + 1 sine values and N/2 doubles for each split table; at
    // order 11 that is 513, 1024 and 1024.
    SplitTables(const BuildTraits& build, std::int32_t order)
        : sineStorage((std::size_t(1) << order) / 4 + 1), forward((std::size_t(1) << order) / 2),
          inverse((std::size_t(1) << order) / 2)
    {
        // Up to order 10 the constant sine table serves and sineStorage goes unused; above that
        // the table is built into sineStorage.
        const SineTable sine = order <= 10 ? constantSineTable() : buildSineTable(order, sineStorage.data());
        buildForwardSplitTable(build, order, sine, forward.data());
        buildInverseSplitTable(build, order, sine, inverse.data());
    }
    std::vector<double> sineStorage, forward, inverse;
};

// Converts each long double reference value to double.
std::vector<double> rounded(const std::vector<long double>& v) { return {v.begin(), v.end()}; }

class RealSplit : public testing::TestWithParam<const Splits*> {
protected:
    void SetUp() override { FFTTEST_SKIP_IF_NOT_RUNNABLE(*GetParam()->build); }
};

// The split and merge on their own, from the smallest order that the build splits to both sides of
// its two-level threshold; the half-length spectrum comes from the reference.
TEST_P(RealSplit, SplitAndMergeOnBothTableLayouts)
{
    const Splits& s = *GetParam();
    const BuildTraits& traits = *s.build->traits;
    const std::int32_t twoLevel = traits.twoLevelSplitOrder;
    // The first order this build splits, order 11, and the orders either side of the two-level
    // threshold, so both table layouts are covered.
    for (std::int32_t order : {traits.lastDirectOrder + 1, 11, twoLevel - 1, twoLevel}) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const std::size_t n = std::size_t(1) << order;
        const std::int32_t half = std::int32_t(n / 2);
        const SplitTables tables(traits, order);
        const std::vector<double> x = ffttest::randomSignal(n, 77 + order);
        // Complex FFT of x read as N/2 complex points, with sign -1.
        const std::vector<long double> z = ffttest::referenceComplexFft(x, -1);

        std::vector<double> data = rounded(z);
        // Folds as the transform does before splitting: [0] becomes the real plus the imaginary
        // part of bin 0, and [1] the real minus the imaginary part.
        const double a = data[0], b = data[1];
        data[0] = a + b;
        data[1] = a - b;
        s.split(data.data(), half, tables.forward.data());
        const std::vector<long double> spectrum = ffttest::referenceForward(x);
        EXPECT_LE(ffttest::relativeError(data.data(), spectrum), ffttest::tolerance(order));

        // Merge gives twice the half-length spectrum, the same in place and out of place.
        const std::vector<double> packed = rounded(spectrum);
        // A separate destination and an in-place copy for the same merge.
        std::vector<double> merged(n), inPlace = packed;
        // Both start with the folded first pair; the merge fills the rest.
        merged[0] = inPlace[0] = packed[0] + packed[1];
        merged[1] = inPlace[1] = packed[0] - packed[1];
        s.merge(packed.data(), merged.data(), half, tables.inverse.data());
        s.merge(inPlace.data(), inPlace.data(), half, tables.inverse.data());
        std::vector<long double> twice(z);
        for (long double& v : twice)
            v *= 2;
        EXPECT_LE(ffttest::relativeError(merged.data(), twice), ffttest::tolerance(order));
        EXPECT_EQ(std::memcmp(merged.data(), inPlace.data(), n * sizeof(double)), 0);
        // The out-of-place merge must leave its source bits as rounded from the reference.
        EXPECT_EQ(std::memcmp(packed.data(), rounded(spectrum).data(), n * sizeof(double)), 0) << "src changed";
    }
}

// With the direct layout bin N/4 is its own partner and its table entries are exact zeros.
TEST_P(RealSplit, QuarterBinIsTheConjugateExactly)
{
    // N = 256, so half = 128 complex bins; bin N/4 = 64 sits at doubles 128 and 129.
    const std::int32_t order = 8;
    const SplitTables tables(*GetParam()->build->traits, order);
    // Random data rather than a real spectrum: only bin 64 is checked, and it needs no folding of
    // [0] and [1].
    std::vector<double> data = ffttest::randomSignal(256, 3);
    const double re = data[128], im = data[129];
    GetParam()->split(data.data(), 128, tables.forward.data());
    EXPECT_EQ(data[128], re);
    EXPECT_EQ(data[129], -im);
}

INSTANTIATE_TEST_SUITE_P(Builds, RealSplit, testing::Values(&kSplits[0], &kSplits[1], &kSplits[2], &kSplits[3]),
                         [](const testing::TestParamInfo<const Splits*>& info) { return info.param->build->name; });

// The SSE builds take each bin through the generic build's operations, two bins to a vector.
TEST(RealSplitAcrossBuilds, SseBuildsGiveTheGenericBits)
{
    const std::int32_t order = 12;
    const std::size_t n = std::size_t(1) << order;
    // Every SSE build uses the tables built for the generic traits, so any difference comes from
    // the split itself.
    const SplitTables tables(kGenericTraits, order);
    const std::vector<double> z = ffttest::randomSignal(n, 5);
    std::vector<double> generic = z;
    generic::splitRealSpectrum(generic.data(), std::int32_t(n / 2), tables.forward.data());
    for (const Splits& s : {kSplits[1], kSplits[2]}) {
        // Builds the processor cannot run are skipped.
        if (!ffttest::runsOrNotes(*s.build))
            continue;
        std::vector<double> data = z;
        s.split(data.data(), std::int32_t(n / 2), tables.forward.data());
        EXPECT_EQ(std::memcmp(data.data(), generic.data(), n * sizeof(double)), 0) << s.build->name;
    }
}

} // namespace
