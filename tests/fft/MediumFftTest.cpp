/*
 * Checks each build's medium complex transforms, forward and inverse, against a long-double
 * reference DFT at every size in the build's medium range. Every call goes through transform(),
 * which places src, dst and work in guarded blocks, fills work with a marker byte, and then checks
 * that the guards, the source and, where required, the work buffer are unchanged. The twiddle and
 * index tables come from MediumTables, which initialises a real-FFT plan one order higher inside
 * the build's scope. The parametrised tests run once per build and skip builds the machine cannot
 * run; the last test compares SSE bits with generic bits.
 */
#include "AvxBuild.h"
#include "MediumFft.h"
#include "RealFft.h"
#include "SseBuilds.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace realfft;
using ffttest::BuildScope;
using ffttest::GuardedBlock;
using ffttest::TestedBuild;

namespace {

using MediumTransform = void (*)(const double*, double*, std::int64_t, const double*, const std::int32_t*, double*);

// A build's medium transforms, and the alignment at which it takes dst as its working buffer.
struct Medium {
    const TestedBuild* build;
    MediumTransform forward, inverse;
    // For Layout::DstMisaligned, dst is offset by half this value, so it lands on a boundary the
    // build does not take as a workspace, and the untouched-work check is dropped.
    std::size_t workspaceAlignment;
};
// Entry i pairs with ffttest::kTestedBuilds[i]; the tests below index both arrays by the same
// number.
const Medium kMedium[] = {
    {&ffttest::kTestedBuilds[0], generic::mediumComplexForward, generic::mediumComplexInverse, 16},
    {&ffttest::kTestedBuilds[1], ssse3::mediumComplexForward, ssse3::mediumComplexInverse, 16},
    {&ffttest::kTestedBuilds[2], sse41::mediumComplexForward, sse41::mediumComplexInverse, 16},
    {&ffttest::kTestedBuilds[3], avx::mediumComplexForward, avx::mediumComplexInverse, 32},
};

// The tables of n points, from a plan that the build makes for the real order above.
class MediumTables {
public:
    // The plan holds the twiddle and index tables that the medium transforms read, so the plan
    // memory is kept for the object's lifetime and plan_ points into it.
    MediumTables(const TestedBuild& build, std::int64_t n)
    {
        // Selects the build's slot, so the size query and the init below lay out tables for that
        // build; the selection ends when the constructor returns.
        const BuildScope scope(build.slot);
        // The real order is one above the complex size: n = 128 gives order 8, a 256-point real
        // plan.
        const std::int32_t order = std::int32_t(std::log2(double(n))) + 1;
        std::uint32_t planBytes = 0, initBytes = 0;
        std::int32_t workBytes = 0;
        EXPECT_EQ(realFftGetSize(order, kFftNoScaling, 1, &planBytes, &initBytes, &workBytes), kFftOk);
        memory_ = std::make_unique<GuardedBlock>(planBytes, 0);
        const GuardedBlock init(initBytes, 0);
        EXPECT_EQ(realFftInit(&plan_, order, kFftNoScaling, 1, memory_->data(), init.data()), kFftOk);
    }
    const double* twiddles() const { return plan_->twiddleTable; }
    const std::int32_t* index() const { return plan_->indexTable; }

private:
    std::unique_ptr<GuardedBlock> memory_;
    RealFftPlan* plan_ = nullptr;
};

enum class Layout { OutOfPlace, InPlace, DstMisaligned, SrcMisaligned };
constexpr Layout kLayouts[] = {Layout::OutOfPlace, Layout::InPlace, Layout::DstMisaligned, Layout::SrcMisaligned};

// One call with src, dst and work in guarded blocks of exact sizes; the work buffer must stay
// untouched when the call can work in dst.
std::vector<double> transform(const Medium& medium, MediumTransform member, const MediumTables& tables,
                              std::int64_t n, const std::vector<double>& input, Layout layout)
{
    // 16 bytes per complex point, two doubles; n = 128 gives 2048 bytes in each block.
    const std::size_t bytes = std::size_t(16 * n);
    // Half the build's alignment: 8 bytes for the generic and SSE builds, 16 for AVX.
    const std::size_t dstOffset = layout == Layout::DstMisaligned ? medium.workspaceAlignment / 2 : 0;
    GuardedBlock src(bytes, layout == Layout::SrcMisaligned ? 8 : 0, 64), dst(bytes, dstOffset, 64);
    GuardedBlock work(bytes, 0, 64);
    std::memcpy(src.data(), input.data(), bytes);
    // Marks every byte of work with 0x5C, so any write by the transform shows up in the check
    // below.
    std::memset(work.data(), 0x5C, bytes);
    const bool inPlace = layout == Layout::InPlace;
    // In place, src serves as both input and output and dst stays unused.
    double* out = inPlace ? src.doubles() : dst.doubles();
    member(src.doubles(), out, n, tables.twiddles(), tables.index(), work.doubles());
    // intact() covers the guard areas, so a write past either end of any buffer fails here.
    EXPECT_TRUE(src.intact() && dst.intact() && work.intact());
    if (!inPlace) {
        EXPECT_EQ(std::memcmp(src.data(), input.data(), bytes), 0) << "src changed";
    }
    // Only an out-of-place call into a suitably aligned dst must leave work alone; otherwise the
    // transform may use work.
    if (!inPlace && dstOffset == 0) {
        const auto* w = static_cast<const unsigned char*>(work.data());
        EXPECT_TRUE(std::all_of(w, w + bytes, [](unsigned char b) { return b == 0x5C; })) << "work touched";
    }
    // The 2n doubles are copied out before the guarded blocks are released at return.
    return {out, out + 2 * n};
}

class MediumFft : public testing::TestWithParam<const Medium*> {
protected:
    // Skips the whole test when the machine cannot run this build's instructions.
    void SetUp() override { FFTTEST_SKIP_IF_NOT_RUNNABLE(*GetParam()->build); }
};

// Every size of the build's range, both directions, every layout: the DFT to rounding, the same
// bits whatever the layout, and n times the input back.
TEST_P(MediumFft, EverySizeAgainstTheReference)
{
    const Medium& medium = *GetParam();
    const BuildTraits& traits = *medium.build->traits;
    // p runs up to lastMediumOrder - 1, because the plan for n = 2^p complex points has real order
    // p + 1.
    for (std::int32_t p = traits.lastComplexKernelOrder; p < traits.lastMediumOrder; ++p) {
        const std::int64_t n = std::int64_t(1) << p;
        SCOPED_TRACE(testing::Message() << "n = " << n);
        const MediumTables tables(*medium.build, n);
        // The seed 40 + p gives each size its own fixed signal, so a failure repeats.
        const std::vector<double> z = ffttest::randomSignal(std::size_t(2 * n), 40 + p);
        for (const bool forward : {true, false}) {
            const MediumTransform member = forward ? medium.forward : medium.inverse;
            const std::vector<double> out = transform(medium, member, tables, n, z, Layout::OutOfPlace);
            // The forward transform is compared with the reference using exponent sign -1, the
            // inverse with +1.
            EXPECT_LE(ffttest::relativeError(out.data(), ffttest::referenceComplexFft(z, forward ? -1 : 1)),
                      ffttest::tolerance(p));
            for (const Layout layout : kLayouts)
                EXPECT_EQ(transform(medium, member, tables, n, z, layout), out) << int(layout);
            if (forward) {
                // No scaling is applied, so inverse(forward(z)) returns n·z; the tolerance is
                // scaled by n to match.
                const std::vector<double> back = transform(medium, medium.inverse, tables, n, out, Layout::InPlace);
                for (std::size_t i = 0; i < z.size(); ++i)
                    ASSERT_NEAR(back[i], double(n) * z[i], double(n) * ffttest::tolerance(p)) << i;
            }
        }
    }
}

// An impulse at 0 gives ones; one at point 1 gives the powers of e^(-+2 pi i / n); at the largest
// size the error stays below 1e-12 for inputs in [-1, 1].
TEST_P(MediumFft, ImpulsesAndTheLargestSize)
{
    const Medium& medium = *GetParam();
    // The largest size in the range, 2^(lastMediumOrder - 1) complex points.
    const std::int64_t n = std::int64_t(1) << (medium.build->traits->lastMediumOrder - 1);
    const MediumTables tables(*medium.build, n);
    std::vector<double> impulse(std::size_t(2 * n), 0.0);
    impulse[0] = 1.0;
    const std::vector<double> ones = transform(medium, medium.forward, tables, n, impulse, Layout::InPlace);
    // An impulse at 0 needs no twiddle products, so the ones must come out exactly.
    for (std::int64_t k = 0; k < n; ++k)
        ASSERT_TRUE(ones[2 * k] == 1.0 && ones[2 * k + 1] == 0.0) << k;
    impulse[0] = 0.0;
    // Index 2 is the real part of point 1, so point k of the output is e^(∓2πik/n).
    impulse[2] = 1.0;
    for (const bool forward : {true, false}) {
        const std::vector<double> turn =
            transform(medium, forward ? medium.forward : medium.inverse, tables, n, impulse, Layout::OutOfPlace);
        // A stride of 97 samples positions spread across the whole output without visiting all n.
        for (std::int64_t k = 0; k < n; k += 97) {
            const long double angle = 2 * 3.14159265358979323846264338327950288L * k / n;
            EXPECT_NEAR(turn[2 * k], std::cos(angle), 1e-15) << k;
            EXPECT_NEAR(turn[2 * k + 1], (forward ? -1 : 1) * std::sin(angle), 1e-15) << k;
        }
    }
    const std::vector<double> z = ffttest::randomSignal(std::size_t(2 * n), 8);
    const std::vector<double> out = transform(medium, medium.forward, tables, n, z, Layout::OutOfPlace);
    const std::vector<long double> want = ffttest::referenceComplexFft(z, -1);
    // An absolute bound, against the long-double reference, on inputs from randomSignal.
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_LT(std::fabs(out[i] - want[i]), 1e-12) << i;
}

// Names each instantiation after its build, so failures read by build name.
INSTANTIATE_TEST_SUITE_P(Builds, MediumFft, testing::Values(&kMedium[0], &kMedium[1], &kMedium[2], &kMedium[3]),
                         [](const testing::TestParamInfo<const Medium*>& info) { return info.param->build->name; });

// Where the generic and the SSE builds' pass plans agree (512 and 4096 points: 8, 8, 8 and 8, 8, 8, 8)
// their transforms give the same bits.
TEST(MediumFftAcrossBuilds, SsePlansEqualToTheGenericOnesGiveTheGenericBits)
{
    for (const std::int64_t n : {512, 4096}) {
        // The generic tables and outputs are built once per size and serve as the wanted bits for
        // both SSE builds.
        const MediumTables genericTables(ffttest::kTestedBuilds[0], n);
        const std::vector<double> z = ffttest::randomSignal(std::size_t(2 * n), 90);
        for (const bool forward : {true, false}) {
            const std::vector<double> want =
                transform(kMedium[0], forward ? kMedium[0].forward : kMedium[0].inverse, genericTables, n, z,
                          Layout::InPlace);
            for (const Medium& sse : {kMedium[1], kMedium[2]}) {
                // An SSE build this machine cannot run is noted and skipped; it does not fail the
                // test.
                if (!ffttest::runsOrNotes(*sse.build))
                    continue;
                // Each SSE build uses tables from its own plan, not the generic ones.
                const MediumTables tables(*sse.build, n);
                EXPECT_EQ(transform(sse, forward ? sse.forward : sse.inverse, tables, n, z, Layout::InPlace), want)
                    << sse.build->name << " n = " << n;
            }
        }
    }
}

} // namespace
