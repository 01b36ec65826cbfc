/*
 * Tests how the SIMD build is chosen from processor features and how the chosen build is switched
 * at run time. A fake cpuid source reports chosen leaf-1 ECX, leaf-7 EBX and XCR0 values, so the
 * first test can check bestBuildFor case by case. The second test checks the active build against
 * the host's best, switches it, and then puts it back.
 */
#include "Audio/Processes/SimdDispatch.h"

#include "CpuDispatch.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// A made-up processor: the feature bits of cpuid leaves 1 (ECX) and 7 (EBX) and the state the
// system saves (XCR0).
class FakeKernelCpu final : public realfft::CpuInfoSource {
public:
    FakeKernelCpu(std::uint32_t maxLeaf, std::uint32_t leaf1Ecx, std::uint32_t leaf7Ebx, std::uint64_t xcr0)
        : maxLeaf(maxLeaf), leaf1Ecx(leaf1Ecx), leaf7Ebx(leaf7Ebx), xcr0(xcr0)
    {
    }

    // Leaf 0 reports the highest leaf, and leaf 7 answers only when that is at least 7; other
    // registers keep their constructed values.
    realfft::CpuidRegisters readCpuid(std::uint32_t leaf, std::uint32_t) const override
    {
        realfft::CpuidRegisters r;
        if (leaf == 0)
            r.eax = maxLeaf;
        else if (leaf == 1)
            r.ecx = leaf1Ecx;
        else if (leaf == 7 && maxLeaf >= 7)
            r.ebx = leaf7Ebx;
        return r;
    }

    std::uint64_t readXgetbv(std::uint32_t) const override
    {
        // Reading XCR0 while OSXSAVE is clear fails the test, so bestBuildFor must check OSXSAVE
        // first.
        EXPECT_TRUE(leaf1Ecx & kOsxsave) << "xgetbv faults without OSXSAVE";
        return xcr0;
    }

    // Leaf-1 ECX bits for FMA, OSXSAVE and AVX; the leaf-7 EBX bit for AVX2, and the four bits the
    // AVX-512 cases need together.
    static constexpr std::uint32_t kFma = 1u << 12, kOsxsave = 1u << 27, kAvx = 1u << 28;
    static constexpr std::uint32_t kAvx2 = 1u << 5, kAvx512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);

private:
    std::uint32_t maxLeaf, leaf1Ecx, leaf7Ebx;
    std::uint64_t xcr0;
};

TEST(SimdDispatch, BuildFollowsFeaturesAndSavedState)
{
    using F = FakeKernelCpu;
    using simd::Build;
    constexpr std::uint32_t avxOs = F::kAvx | F::kOsxsave, fmaOs = avxOs | F::kFma;
    struct Case {
        const char* name;
        F cpu;
        Build expected;
    };
    // Per the case names, a feature counts only with its bits and the XCR0 state it needs saved;
    // AVX2 without FMA stays at Avx, and a missing leaf 7 caps the result at Avx.
    const Case cases[] = {
        { "no AVX", F(7, F::kOsxsave, 0, 0x7), Build::Generic },
        { "AVX, system does not save it (no OSXSAVE)", F(7, F::kAvx | F::kFma, F::kAvx2, 0), Build::Generic },
        { "AVX, system saves only SSE state", F(7, fmaOs, F::kAvx2, 0x3), Build::Generic },
        { "AVX only", F(7, avxOs, 0, 0x7), Build::Avx },
        { "AVX2 without FMA", F(7, avxOs, F::kAvx2, 0x7), Build::Avx },
        { "FMA, leaf 7 missing", F(6, fmaOs, F::kAvx2, 0x7), Build::Avx },
        { "AVX2 and FMA", F(7, fmaOs, F::kAvx2, 0x7), Build::Avx2 },
        { "AVX-512, 512-bit state not saved", F(7, fmaOs, F::kAvx2 | F::kAvx512, 0x7), Build::Avx2 },
        { "AVX-512, upper registers not saved", F(7, fmaOs, F::kAvx2 | F::kAvx512, 0x67), Build::Avx2 },
        { "AVX-512 F without VL", F(7, fmaOs, F::kAvx2 | (F::kAvx512 & ~(1u << 31)), 0xE7), Build::Avx2 },
        { "AVX-512", F(7, fmaOs, F::kAvx2 | F::kAvx512, 0xE7), Build::Avx512 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(simd::bestBuildFor(c.cpu), c.expected) << c.name;
}

// activeBuild starts at the host's best build; useBuild returns the build it replaces, and the
// last call puts the best build back for later tests.
TEST(SimdDispatch, ChosenBuildIsUsedUntilChangedBack)
{
    const simd::Build best = simd::bestBuildFor(realfft::hostCpu());
    EXPECT_EQ(simd::activeBuild(), best);
    EXPECT_TRUE(simd::processorRuns(best));
    EXPECT_EQ(simd::useBuild(simd::Build::Generic), best);
    EXPECT_EQ(simd::activeBuild(), simd::Build::Generic);
    EXPECT_EQ(simd::useBuild(best), simd::Build::Generic);
}

} // namespace
