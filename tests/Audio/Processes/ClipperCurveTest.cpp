#include "Audio/Processes/ClipperCurve.h"

#include "Audio/TestSignals.h"
#include "ClipperReference.h"
#include "KernelBuilds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zel;

namespace {

using testsignals::kNaN;

std::vector<double> testPoints()
{
    std::vector<double> x;
    for (int i = -4000; i <= 4000; ++i)
        x.push_back(i * 0.005);  // -20 .. 20
    for (double v : { 0.0, -0.0, 1.0, -1.0, 0.999999999, 1.000000001, 1e-300, -1e-300, 1e6, -1e6, 1e30 })
        x.push_back(v);
    return x;
}

// In every build: the AVX-512 build's lanes and tail go through the same arithmetic as the
// others'.
TEST(ClipperCurve, MatchesTheFormulaAcrossHardness)
{
    const std::vector<double> points = testPoints();
    for (kernelbuilds::Build build : kernelbuilds::runnable()) {
        const kernelbuilds::Scope scope(build);
        for (double h : { 0.0, 0.25, 0.5, 0.9, 0.9979, 0.998, 0.999, 1.0, 1.5, kNaN }) {
            for (bool residue : { false, true }) {
                std::vector<double> block = points;
                clipBlock(block.data(), std::int32_t(block.size()), h, residue);
                for (std::size_t i = 0; i < points.size(); ++i) {
                    const double x = points[i];
                    const double expected = clipref::curve(x, h, residue);
                    const double tolerance = 4e-16 * std::max(1.0, std::fabs(x));
                    SCOPED_TRACE(testing::Message() << simd::buildName(build) << ", h " << h << " residue " << residue
                                                    << " x " << x);
                    EXPECT_NEAR(clipSample(x, h, residue), expected, tolerance);
                    // The block runs the very same arithmetic as one sample at a time.
                    EXPECT_EQ(block[i], clipSample(x, h, residue));
                }
            }
        }
    }
}

TEST(ClipperCurve, KnownValues)
{
    // The soft curve alone: slope at 0, its value at full scale, its limit.
    EXPECT_NEAR(clipSample(1e-13, 0.0, false) / 1e-13, 2.395631787739572 / 2.397102514234356, 1e-12);
    EXPECT_NEAR(clipSample(1.0, 0.0, false), 0.7621647775195776, 1e-15);
    EXPECT_NEAR(clipSample(1e6, 0.0, false), 0.8785524976458703 / 0.8766349762624457, 1e-5);
    // Just below the switch the hard clip has weight h² = 0.9958; at it the hard clip is alone.
    const double h = 0.9979;
    EXPECT_NEAR(clipSample(2.0, h, false), h * h + (1 - h * h) * clipSample(2.0, 0.0, false), 1e-15);
    EXPECT_EQ(clipSample(2.0, 0.998, false), 1.0);
    EXPECT_EQ(clipSample(0.5, 0.998, false), 0.5);
    EXPECT_EQ(clipSample(-3.0, 1.0, false), -1.0);
    EXPECT_EQ(clipSample(3.0, kNaN, false), 1.0);  // a NaN hardness clips hard
    // Residue: what the clip takes away.
    EXPECT_EQ(clipSample(0.5, 1.0, true), 0.0);
    EXPECT_EQ(clipSample(3.0, 1.0, true), -2.0);
    EXPECT_EQ(clipSample(-3.0, 1.0, true), 2.0);
    // Zero stays zero in every mode.
    for (double hardness : { 0.0, 0.5, 1.0 })
        for (bool residue : { false, true })
            EXPECT_EQ(clipSample(0.0, hardness, residue), 0.0);
}

TEST(ClipperCurve, IsOdd)
{
    for (double h : { 0.0, 0.5, 0.9979, 1.0 })
        for (double x : { 0.1, 0.7, 1.0, 1.3, 4.67, 10.7, 100.0 }) {
            EXPECT_EQ(clipSample(-x, h, false), -clipSample(x, h, false)) << h << " " << x;
            EXPECT_EQ(clipSample(-x, h, true), -clipSample(x, h, true)) << h << " " << x;
        }
}

TEST(ClipperCurve, EmptyBlockIsUntouched)
{
    double sample = 5.0;
    clipBlock(&sample, 0, 1.0, false);
    clipBlock(&sample, -3, 1.0, false);
    EXPECT_EQ(sample, 5.0);
}

} // namespace
