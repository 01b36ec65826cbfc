#include "Audio/Processes/HalfbandStage.h"

#include "KernelBuilds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zel;

namespace {

struct Table {
    const double* h;
    std::int32_t k;
};
const Table kTables[] = { { halfband::kH3, 3 }, { halfband::kH4, 4 }, { halfband::kH5, 5 },
                          { halfband::kH6, 6 }, { halfband::kH14, 14 } };

std::vector<double> signal(std::size_t count)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = 1.7 * std::sin(0.7 * double(i)) + 0.3 * std::cos(2.9 * double(i));
    return x;
}

// Writes x[from, from + count) where the decimator takes its next inputs.
void feed(CHalfbandDecimator& stage, const std::vector<double>& x, std::size_t from, std::int32_t count)
{
    const CHalfbandSplit in = stage.input();
    for (std::int32_t i = 0; i < count; ++i) {
        double* to = i % 2 ? in.odd + i / 2 : in.even + i / 2;
        *to = x[from + std::size_t(i)];
    }
}

// Output j of the decimator as its definition gives it, the inputs preceded by its history of
// zeros.
double decimated(const Table& t, std::int32_t align, const std::vector<double>& x, std::int32_t j)
{
    const std::int32_t history = 4 * t.k - 1 - align;
    const auto at = [&](std::int32_t v) { return v < history ? 0.0 : x[std::size_t(v - history)]; };
    double y = at(2 * j + 2 * t.k - 1);
    for (std::int32_t k = 0; k < t.k; ++k)
        y += t.h[k] * (at(2 * j + 2 * t.k - 2 - 2 * k) + at(2 * j + 2 * t.k + 2 * k));
    return y;
}

// Runs of any length, odd ones included, give what one run gives, and that is the filter: in
// every build of the kernels, whatever part of a run their wide steps cover.
TEST(HalfbandDecimator, RunsOfAnyLengthGiveTheFilter)
{
    const std::vector<double> x = signal(300);
    const std::int32_t runs[] = { 1, 3, 2, 7, 0, 16, 5, 33, 1, 64, 9 };
    for (kernelbuilds::Build build : kernelbuilds::runnable()) {
        const kernelbuilds::Scope scope(build);
        for (const Table& t : kTables) {
            for (std::int32_t align : { 0, 1 }) {
                auto whole = std::make_unique<CHalfbandDecimator>();
                whole->init(t.h, t.k, align);
                feed(*whole, x, 0, 141);
                std::vector<double> expected(80);
                expected.resize(std::size_t(whole->run(141, expected.data())));

                auto pieces = std::make_unique<CHalfbandDecimator>();
                pieces->init(t.h, t.k, align);
                std::vector<double> got(80);
                std::int32_t written = 0;
                for (std::size_t pos = 0, r = 0; pos < 141; ++r) {
                    const std::int32_t n = std::min(runs[r % std::size(runs)], std::int32_t(141 - pos));
                    feed(*pieces, x, pos, n);
                    written += pieces->run(n, got.data() + written);
                    pos += std::size_t(n);
                }
                got.resize(std::size_t(written));
                SCOPED_TRACE(testing::Message() << zel::simd::buildName(build) << ", K " << t.k << ", align " << align);
                EXPECT_EQ(got, expected);
                for (std::int32_t j = 0; j < std::int32_t(expected.size()); ++j)
                    EXPECT_NEAR(expected[std::size_t(j)], decimated(t, align, x, j), 1e-14) << j;
            }
        }
    }
}

// Outputs 2i and 2i + 1 of the interpolator as its definition gives them: the centre of input i's
// window and the value half a sample later, the inputs preceded by its history of zeros.
double interpolated(const Table& t, const std::vector<double>& x, std::int32_t n)
{
    const std::int32_t history = 2 * t.k - 1;
    const auto at = [&](std::int32_t v) { return v < history ? 0.0 : x[std::size_t(v - history)]; };
    const std::int32_t i = n / 2;
    if (n % 2 == 0)
        return at(i + t.k - 1);
    double y = 0.0;
    for (std::int32_t k = 0; k < t.k; ++k)
        y += t.h[k] * (at(i + t.k - 1 - k) + at(i + t.k + k));
    return y;
}

// Runs of any length give the filter, in every build, whatever part of a run the kernel's wide
// steps cover.
TEST(HalfbandInterpolator, RunsOfAnyLengthGiveTheFilter)
{
    const std::vector<double> x = signal(141);
    const std::int32_t runs[] = { 1, 3, 2, 7, 0, 16, 5, 33, 1, 64, 9 };
    for (kernelbuilds::Build build : kernelbuilds::runnable()) {
        const kernelbuilds::Scope scope(build);
        for (const Table& t : kTables) {
            SCOPED_TRACE(testing::Message() << zel::simd::buildName(build) << ", K " << t.k);
            auto stage = std::make_unique<CHalfbandInterpolator>();
            stage->init(t.h, t.k);
            std::vector<double> got(2 * x.size());
            for (std::size_t pos = 0, r = 0; pos < x.size(); ++r) {
                const std::int32_t n = std::min(runs[r % std::size(runs)], std::int32_t(x.size() - pos));
                std::copy_n(x.begin() + std::ptrdiff_t(pos), n, stage->input());
                stage->run(n, got.data() + 2 * pos);
                pos += std::size_t(n);
            }
            for (std::int32_t n = 0; n < std::int32_t(got.size()); ++n)
                EXPECT_NEAR(got[std::size_t(n)], interpolated(t, x, n), 1e-14) << n;
        }
    }
}

// Split outputs are the plain ones, even and odd apart, in every build.
TEST(HalfbandStages, SplitOutputsAreThePlainOnes)
{
    const std::vector<double> x = signal(200);
    for (kernelbuilds::Build build : kernelbuilds::runnable()) {
        const kernelbuilds::Scope scope(build);
        for (const Table& t : kTables) {
            SCOPED_TRACE(testing::Message() << zel::simd::buildName(build) << ", K " << t.k);
            auto plain = std::make_unique<CHalfbandInterpolator>();
            auto split = std::make_unique<CHalfbandInterpolator>();
            plain->init(t.h, t.k);
            split->init(t.h, t.k);
            std::vector<double> out(400), even(200), odd(200);
            std::copy(x.begin(), x.end(), plain->input());
            std::copy(x.begin(), x.end(), split->input());
            plain->run(200, out.data());
            split->run(200, CHalfbandSplit { even.data(), odd.data() });
            for (std::size_t i = 0; i < 200; ++i) {
                ASSERT_EQ(even[i], out[2 * i]) << i;
                ASSERT_EQ(odd[i], out[2 * i + 1]) << i;
            }

            auto down = std::make_unique<CHalfbandDecimator>();
            auto downSplit = std::make_unique<CHalfbandDecimator>();
            down->init(t.h, t.k, 0);
            downSplit->init(t.h, t.k, 0);
            feed(*down, x, 0, 200);
            feed(*downSplit, x, 0, 200);
            std::vector<double> y(100), ye(50), yo(50);
            const std::int32_t n = down->run(200, y.data());
            ASSERT_EQ(downSplit->run(200, CHalfbandSplit { ye.data(), yo.data() }), n);
            for (std::int32_t j = 0; j < n; ++j)
                ASSERT_EQ(j % 2 ? yo[std::size_t(j / 2)] : ye[std::size_t(j / 2)], y[std::size_t(j)]) << j;
        }
    }
}

} // namespace
