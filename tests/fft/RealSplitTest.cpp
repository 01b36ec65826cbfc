#include "PlanTables.h"
#include "RealSplit.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace realfft;

namespace {

struct SplitTables {
    explicit SplitTables(std::int32_t order)
        : sineStorage((std::size_t(1) << order) / 4 + 1), forward((std::size_t(1) << order) / 2),
          inverse((std::size_t(1) << order) / 2)
    {
        const SineTable sine = order <= 10 ? constantSineTable() : buildSineTable(order, sineStorage.data());
        buildForwardSplitTable(kGenericTraits, order, sine, forward.data());
        buildInverseSplitTable(kGenericTraits, order, sine, inverse.data());
    }
    std::vector<double> sineStorage, forward, inverse;
};

std::vector<double> rounded(const std::vector<long double>& v) { return {v.begin(), v.end()}; }

// The split and merge on their own, around the two-level threshold: order 17 takes the direct
// table layout, order 18 the fine and coarse one. The large orders' transforms are not built yet,
// so the half-length spectrum comes from the reference.
TEST(RealSplit, SplitAndMergeOnBothTableLayouts)
{
    for (std::int32_t order : {6, 11, 17, 18}) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const std::size_t n = std::size_t(1) << order;
        const std::int32_t half = std::int32_t(n / 2);
        const SplitTables tables(order);
        const std::vector<double> x = ffttest::randomSignal(n, 77 + order);
        const std::vector<long double> z = ffttest::referenceComplexFft(x, -1);

        std::vector<double> data = rounded(z);
        const double a = data[0], b = data[1];
        data[0] = a + b;
        data[1] = a - b;
        generic::splitRealSpectrum(data.data(), half, tables.forward.data());
        const std::vector<long double> spectrum = ffttest::referenceForward(x);
        EXPECT_LE(ffttest::relativeError(data.data(), spectrum), ffttest::tolerance(order));

        // Merge gives twice the half-length spectrum, the same in place and out of place.
        const std::vector<double> packed = rounded(spectrum);
        std::vector<double> merged(n), inPlace = packed;
        merged[0] = inPlace[0] = packed[0] + packed[1];
        merged[1] = inPlace[1] = packed[0] - packed[1];
        generic::mergeRealSpectrum(packed.data(), merged.data(), half, tables.inverse.data());
        generic::mergeRealSpectrum(inPlace.data(), inPlace.data(), half, tables.inverse.data());
        std::vector<long double> twice(z);
        for (long double& v : twice)
            v *= 2;
        EXPECT_LE(ffttest::relativeError(merged.data(), twice), ffttest::tolerance(order));
        EXPECT_EQ(std::memcmp(merged.data(), inPlace.data(), n * sizeof(double)), 0);
    }
}

// With the direct layout bin N/4 is its own partner and its table entries are exact zeros.
TEST(RealSplit, QuarterBinIsTheConjugateExactly)
{
    const std::int32_t order = 8;
    const SplitTables tables(order);
    std::vector<double> data = ffttest::randomSignal(256, 3);
    const double re = data[128], im = data[129];
    generic::splitRealSpectrum(data.data(), 128, tables.forward.data());
    EXPECT_EQ(data[128], re);
    EXPECT_EQ(data[129], -im);
}

} // namespace
