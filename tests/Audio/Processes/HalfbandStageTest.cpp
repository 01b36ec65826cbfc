#include "Audio/Processes/ClipperCurve.h"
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

// A run's rows as a chain keeps them: row 0 on a cache line, room for history rows before it, and
// after it for a block's rows or (between an interpolator and a decimator) for slices.
class RowBuffer {
public:
    explicit RowBuffer(std::int32_t after = halfband::kRowsAfter) : memory(std::size_t(7 + halfband::kRowsBefore + after)) {}
    double* rows() { return memory.data() + halfband::toCacheLine(memory.data()) + halfband::kRowsBefore; }

private:
    std::vector<double> memory;
};

// count samples in rows as a plain run: lane l holds l·S .. l·S + S - 1.
std::vector<double> plainFromRows(const double* rows, std::int32_t count)
{
    const std::int32_t n = count / halfband::kRowLanes;
    std::vector<double> y(static_cast<std::size_t>(count));
    for (std::int32_t l = 0; l < halfband::kRowLanes; ++l)
        for (std::int32_t r = 0; r < n; ++r)
            y[std::size_t(l * n + r)] = rows[halfband::kRowLanes * r + l];
    return y;
}

// Rows whose lanes are one row (all lanes' histories reach back into what the stage held), a few
// rows, as long as the history, long ones in several of a kernel's steps and a few over, and
// plain runs between them (odd ones too), all in one stream.
struct Feed {
    bool rows;
    std::int32_t lanes;  // rows per lane: S, or for a plain run its count
};

std::vector<Feed> mixedRuns(std::int32_t history)
{
    return { { true, 1 }, { false, 14 }, { true, history },     { true, 2 * history + 11 }, { false, 1 },
             { false, 7 }, { true, 3 },   { true, history + 9 }, { false, 64 } };
}

// Rows give what plain runs give, to the bit, in every build; runs of either form follow each
// other in one stream.
TEST(HalfbandStages, RowsGiveThePlainRunsOutputs)
{
    const std::vector<double> x = signal(3000);
    for (kernelbuilds::Build build : kernelbuilds::runnable()) {
        const kernelbuilds::Scope scope(build);
        for (const Table& t : kTables) {
            SCOPED_TRACE(testing::Message() << zel::simd::buildName(build) << ", K " << t.k);
            auto plain = std::make_unique<CHalfbandInterpolator>();
            auto mixed = std::make_unique<CHalfbandInterpolator>();
            plain->init(t.h, t.k);
            mixed->init(t.h, t.k);
            std::vector<double> expected(2 * x.size()), got;
            RowBuffer in;
            std::size_t pos = 0;
            for (const Feed& run : mixedRuns(2 * t.k - 1)) {
                const std::int32_t n = run.rows ? run.lanes * halfband::kRowLanes : run.lanes;
                std::copy_n(x.begin() + std::ptrdiff_t(pos), n, plain->input());
                plain->run(n, expected.data() + 2 * pos);
                std::vector<double> y(static_cast<std::size_t>(2 * n));
                if (run.rows) {
                    ASSERT_TRUE(mixed->takesRows(n)) << n;
                    halfband::toRows(x.data() + pos, n, in.rows());
                    mixed->runRows(n, in.rows(), y.data());
                    y = plainFromRows(y.data(), 2 * n);
                } else {
                    std::copy_n(x.begin() + std::ptrdiff_t(pos), n, mixed->input());
                    mixed->run(n, y.data());
                }
                got.insert(got.end(), y.begin(), y.end());
                pos += std::size_t(n);
            }
            expected.resize(got.size());
            EXPECT_EQ(got, expected);
        }
    }
    for (kernelbuilds::Build build : kernelbuilds::runnable()) {
        const kernelbuilds::Scope scope(build);
        for (const Table& t : kTables) {
            for (std::int32_t align : { 0, 1 }) {
                SCOPED_TRACE(testing::Message() << zel::simd::buildName(build) << ", K " << t.k << ", align " << align);
                auto plain = std::make_unique<CHalfbandDecimator>();
                auto mixed = std::make_unique<CHalfbandDecimator>();
                plain->init(t.h, t.k, align);
                mixed->init(t.h, t.k, align);
                std::vector<double> expected(x.size()), got(x.size());
                std::int32_t made = 0, written = 0;
                RowBuffer in;
                std::size_t pos = 0;
                for (const Feed& run : mixedRuns(4 * t.k - 1 - align)) {
                    // Rows need an even lane length, and no odd count carried over.
                    const std::int32_t n = run.rows ? 2 * ((run.lanes + 1) / 2) * halfband::kRowLanes : run.lanes;
                    feed(*plain, x, pos, n);
                    made += plain->run(n, expected.data() + made);
                    if (run.rows) {
                        ASSERT_TRUE(mixed->takesRows(n)) << n;
                        halfband::toRows(x.data() + pos, n, in.rows());
                        std::vector<double> rows(static_cast<std::size_t>(n / 2));
                        ASSERT_EQ(mixed->runRows(n, in.rows(), rows.data()), n / 2);
                        const std::vector<double> y = plainFromRows(rows.data(), n / 2);
                        std::copy(y.begin(), y.end(), got.begin() + written);
                        written += n / 2;
                    } else {
                        feed(*mixed, x, pos, n);
                        written += mixed->run(n, got.data() + written);
                    }
                    pos += std::size_t(n);
                }
                ASSERT_EQ(written, made);
                EXPECT_EQ(got, expected);
            }
        }
    }
}

// Rows come whole and fit, for a decimator in an even number of rows and with no odd count
// carried over.
TEST(HalfbandStages, TakeWholeRows)
{
    auto up = std::make_unique<CHalfbandInterpolator>();
    up->init(halfband::kH14, 14);
    EXPECT_TRUE(up->takesRows(8));
    EXPECT_FALSE(up->takesRows(0));
    EXPECT_FALSE(up->takesRows(44));
    EXPECT_TRUE(up->takesRows(up->room()));
    EXPECT_FALSE(up->takesRows(up->room() + 8));

    auto down = std::make_unique<CHalfbandDecimator>();
    down->init(halfband::kH3, 3, 0);
    EXPECT_TRUE(down->takesRows(16));
    EXPECT_FALSE(down->takesRows(8));
    EXPECT_FALSE(down->takesRows(88));
    const std::vector<double> x = signal(3);
    feed(*down, x, 0, 3);
    double y[2];
    down->run(3, y);
    EXPECT_FALSE(down->takesRows(96));
    feed(*down, x, 0, 1);
    down->run(1, y);
    EXPECT_TRUE(down->takesRows(96));
}

// An interpolator feeding a decimator through the curve as it goes (the chain's last pair, the only
// one built for the curve) gives what the two give one after the other, in one slice or several,
// between plain runs.
TEST(HalfbandStages, InterpolatorIntoDecimatorGivesBothInTurn)
{
    const std::vector<double> x = signal(3000);
    const CClipShape shapes[] = { CClipShape::of(1.0, false), CClipShape::of(0.5, true), CClipShape::of(0.0, false) };
    for (kernelbuilds::Build build : kernelbuilds::runnable()) {
        const kernelbuilds::Scope scope(build);
        const Table t { halfband::kH3, halfband::kShapedCount };
        for (std::int32_t align : { 0, 1 }) {
            SCOPED_TRACE(testing::Message() << zel::simd::buildName(build) << ", K " << t.k << ", align " << align);
            auto up = std::make_unique<CHalfbandInterpolator>(), upApart = std::make_unique<CHalfbandInterpolator>();
            auto down = std::make_unique<CHalfbandDecimator>(), downApart = std::make_unique<CHalfbandDecimator>();
            up->init(t.h, t.k);
            upApart->init(t.h, t.k);
            down->init(t.h, t.k, align);
            downApart->init(t.h, t.k, align);
            RowBuffer in, between(halfband::kSliceAfter);
            std::size_t pos = 0;
            // Lanes of a row, of one slice and a few rows, several slices and a part one, a
            // plain run.
            for (std::int32_t lanes : { 1, 28, 70, 0, 3, 33, 200 }) {
                const CClipShape& shape = shapes[pos % std::size(shapes)];
                const std::int32_t n = lanes ? lanes * halfband::kRowLanes : 24;
                std::copy_n(x.begin() + std::ptrdiff_t(pos), n, upApart->input());
                upApart->run(n, downApart->input(), shape);
                std::vector<double> expected(static_cast<std::size_t>(n));
                ASSERT_EQ(downApart->run(2 * n, expected.data()), n);

                std::vector<double> got(static_cast<std::size_t>(n));
                if (lanes) {
                    ASSERT_TRUE(up->takesRows(n) && down->takesRows(2 * n));
                    halfband::toRows(x.data() + pos, n, in.rows());
                    ASSERT_EQ(up->runRows(n, in.rows(), *down, between.rows(), got.data(), shape), n);
                    got = plainFromRows(got.data(), n);
                } else {
                    std::copy_n(x.begin() + std::ptrdiff_t(pos), n, up->input());
                    up->run(n, down->input(), shape);
                    down->run(2 * n, got.data());
                }
                EXPECT_EQ(got, expected) << n;
                pos += std::size_t(n);
            }
        }
    }
}

} // namespace
