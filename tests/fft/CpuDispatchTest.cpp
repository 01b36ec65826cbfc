/*
 * Tests CPU dispatch. Using fake cpuid answers, it checks which build slot and status
 * chooseBuildSlot picks for each feature set, when XGETBV is read, where each feature-mask bit
 * comes from, and how the cache size is read from leaf 2 and leaf 4. On the real processor it
 * checks that the process-wide dispatch, feature query and cache query agree with those pure
 * functions, and that useBuildSlot switches and restores the slot. The aligned allocator is
 * checked through counting hooks.
 */
#include "CpuDispatch.h"
#include "FftMemory.h"
#include "RealFft.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace realfft;

namespace {

using ffttest::FakeCpu;
using ffttest::kGenu;
using ffttest::kIneI;
using ffttest::kNtel;

// Leaf 1 ECX bits.
constexpr std::uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kMovbe = 1u << 22, kSse41 = 1u << 19,
                        kOsxsave = 1u << 27, kAvx = 1u << 28;

// Leaf 1 EDX gets bits 23, 25 and 26 (MMX, SSE, SSE2). The default xcr0 of 6 sets the XMM and YMM
// state bits, and 2 sets XMM only.
FakeCpu makeCpu(std::uint32_t leaf1Ecx, bool intel = true, std::uint64_t xcr0 = 6, std::uint32_t maxLeaf = 7)
{
    FakeCpu cpu;
    // A non-Intel vendor is given the words 1, 2, 3, which match no vendor string.
    cpu.leaves[{0, 0}] = intel ? CpuidRegisters{maxLeaf, kGenu, kNtel, kIneI} : CpuidRegisters{maxLeaf, 1, 2, 3};
    cpu.leaves[{1, 0}] = {0x000306C3, 0, leaf1Ecx, (1u << 23) | (1u << 25) | (1u << 26)};
    cpu.xcr0 = xcr0;
    return cpu;
}

struct SlotCase {
    const char* name;
    std::uint32_t ecx;
    bool intel;
    std::uint64_t xcr0;
    BuildSlot slot;
    std::int32_t status;
};

TEST(CpuDispatch, ChoosesTheSlotThatTheFeaturesEarn)
{
    // AVX is chosen only with the AVX bit, OSXSAVE and both XCR0 bits. Otherwise the choice drops
    // to SSE4.1, and MOVBE does not change the slot. Another vendor gets the slot its features
    // earn, but the not-Intel status replaces the no-SSE3 warning.
    const SlotCase cases[] = {
        {"AVX with OS support", kSse3 | kSsse3 | kSse41 | kOsxsave | kAvx, true, 6, kSlotAvx, kFftOk},
        {"AVX, OS saves XMM only", kSse3 | kSsse3 | kSse41 | kOsxsave | kAvx, true, 2, kSlotSse41, kFftOk},
        {"AVX without OSXSAVE", kSse3 | kSsse3 | kSse41 | kAvx, true, 6, kSlotSse41, kFftOk},
        {"SSE4.1", kSse3 | kSsse3 | kSse41, true, 0, kSlotSse41, kFftOk},
        {"SSSE3 with MOVBE", kSse3 | kSsse3 | kMovbe, true, 0, kSlotSsse3, kFftOk},
        {"SSSE3", kSse3 | kSsse3, true, 0, kSlotSsse3, kFftOk},
        {"SSE3", kSse3, true, 0, kSlotGeneric, kFftOk},
        {"no SSE3", 0, true, 0, kSlotGenericNoSse3, kFftWarningNoSse3},
        {"other vendor with AVX", kSse3 | kSsse3 | kSse41 | kOsxsave | kAvx, false, 6, kSlotAvx, kFftWarningNotIntel},
        {"other vendor without SSE3", 0, false, 0, kSlotGenericNoSse3, kFftWarningNotIntel},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeCpu cpu = makeCpu(c.ecx, c.intel, c.xcr0);
        const DispatchChoice choice = chooseBuildSlot(cpu);
        EXPECT_EQ(choice.slot, c.slot);
        EXPECT_EQ(choice.status, c.status);
    }
}

TEST(CpuDispatch, ReadsXgetbvOnlyWhenTheOsSavesExtendedState)
{
    // FakeCpu counts XGETBV reads, so a count of zero proves the OS-state check came first.
    const FakeCpu withoutOsxsave = makeCpu(kSse3 | kAvx);
    detectCpuFeatures(withoutOsxsave);
    EXPECT_EQ(withoutOsxsave.xgetbvCalls, 0);

    const FakeCpu withOsxsave = makeCpu(kSse3 | kAvx | kOsxsave);
    EXPECT_TRUE(detectCpuFeatures(withOsxsave) & kCpuOsSavesYmm);
    EXPECT_GT(withOsxsave.xgetbvCalls, 0);
}

TEST(CpuDispatch, FeatureMaskTakesEachBitFromItsSource)
{
    // Every leaf 1 ECX bit, plus leaf 7 EBX bits 3, 5 and 8 and leaf 0x20000001 EDX bit 1, fills
    // all 16 bits of the mask.
    FakeCpu cpu = makeCpu(0xFFFFFFFFu, true, 6);
    cpu.leaves[{1, 0}].eax = 0x00000B00;  // family 11 reads leaf 0x20000001
    cpu.leaves[{0x20000001u, 0}].edx = 1u << 1;
    cpu.leaves[{7, 0}].ebx = (1u << 5) | (1u << 3) | (1u << 8);
    EXPECT_EQ(detectCpuFeatures(cpu), 0xFFFFu);

    cpu.leaves[{1, 0}].eax = 0x00000600;  // another family never reads it
    EXPECT_EQ(detectCpuFeatures(cpu), 0xFFFFu & ~kCpuLeaf20000001Edx1);

    cpu.leaves[{7, 0}].ebx = (1u << 5) | (1u << 3);  // no BMI2: no bit 15
    EXPECT_EQ(detectCpuFeatures(cpu) & kCpuFmaAvx2Bmi, 0u);
}

TEST(CpuDispatch, CacheSizeFromLeaf2Descriptors)
{
    // Max leaf 3 hides leaf 4, so only leaf 2 is read. EAX's low byte 1 is the repeat count, and
    // the other descriptor bytes are expected to name 4194304 bytes as the largest cache.
    FakeCpu cpu = makeCpu(kSse3, true, 0, 3);
    cpu.leaves[{2, 0}] = {0x2C000001u, 0x00490000u, 0, 0};
    EXPECT_EQ(detectMaxCacheSize(cpu).status, kFftOk);
    EXPECT_EQ(detectMaxCacheSize(cpu).bytes, 4194304);

    // A register with bit 31 set holds no descriptors.
    cpu.leaves[{2, 0}] = {0x00000001u, 0x80000049u, 0x0000002Cu, 0};
    EXPECT_EQ(detectMaxCacheSize(cpu).status, kFftWarningNoCacheSize);
    EXPECT_EQ(detectMaxCacheSize(cpu).bytes, 0);

    // The largest listed cache wins whatever the register order.
    cpu.leaves[{2, 0}] = {0x43000001u, 0, 0, 0x000000ECu};
    EXPECT_EQ(detectMaxCacheSize(cpu).bytes, 25165824);

    // Leaf 2 answers only with a repeat count of 1.
    cpu.leaves[{2, 0}] = {0x49000002u, 0, 0, 0};
    EXPECT_EQ(detectMaxCacheSize(cpu).status, kFftWarningNoCacheSize);
}

TEST(CpuDispatch, CacheSizeFromLeaf4SkipsInstructionCaches)
{
    // Leaf 4 size is ways × line size × sets. For example, 16 × 64 × 1024 = 1048576 bytes for the
    // unified level.
    FakeCpu cpu = makeCpu(kSse3, true, 0, 4);
    const auto level = [](std::uint32_t type, std::uint32_t ways, std::uint32_t sets) {
        return CpuidRegisters{type, ((ways - 1) << 22) | 63u, sets - 1, 0};  // 64-byte lines
    };
    cpu.leaves[{4, 0}] = level(1, 8, 64);      // 32 KiB data
    cpu.leaves[{4, 1}] = level(2, 64, 1024);   // 4 MiB instruction cache: skipped
    cpu.leaves[{4, 2}] = level(3, 16, 1024);   // 1 MiB unified
    cpu.leaves[{4, 4}] = level(3, 16, 65536);  // after the terminator: never read
    EXPECT_EQ(detectMaxCacheSize(cpu).status, kFftOk);
    EXPECT_EQ(detectMaxCacheSize(cpu).bytes, 1048576);

    // With subleaf 0 gone, no level is found and the warning status is returned.
    cpu.leaves.erase({4, 0});
    EXPECT_EQ(detectMaxCacheSize(cpu).status, kFftWarningNoCacheSize);
}

TEST(CpuDispatch, NoCacheSizeWithoutLeaf2OrForOtherVendors)
{
    EXPECT_EQ(detectMaxCacheSize(makeCpu(kSse3, true, 0, 1)).status, kFftWarningNoSse3);
    const CacheSizeAnswer other = detectMaxCacheSize(makeCpu(kSse3 | kAvx, false, 6, 7));
    EXPECT_EQ(other.status, kFftWarningNoSse3);
    EXPECT_EQ(other.bytes, 0);
}

TEST(CpuDispatch, ThisProcessorGetsTheSlotItsFeaturesEarn)
{
    // The expectation comes from the pure function applied to this processor, so the test holds on
    // any host.
    const DispatchChoice expected = chooseBuildSlot(hostCpu());
    EXPECT_EQ(initCpuDispatch(), expected.status);
    EXPECT_EQ(currentBuildSlot(), expected.slot);

    std::uint64_t mask = 0;
    EXPECT_EQ(getCpuFeatures(&mask), 1);
    EXPECT_EQ(mask, detectCpuFeatures(hostCpu()));
    EXPECT_TRUE(mask & kCpuSse2);  // every x86-64 processor
    RecordProperty("build_slot", int(currentBuildSlot()));
    std::printf("build slot %u, status %d, features 0x%04llx\n", unsigned(currentBuildSlot()), expected.status,
                static_cast<unsigned long long>(mask));

    std::int32_t bytes = -1;
    const std::int32_t status = getMaxCacheSize(&bytes);
    const CacheSizeAnswer answer = detectMaxCacheSize(hostCpu());
    EXPECT_EQ(status, answer.status);
    EXPECT_EQ(bytes, answer.bytes);
    // A null out-pointer is refused with its own status.
    EXPECT_EQ(getMaxCacheSize(nullptr), kFftNullPointer);
}

TEST(CpuDispatch, TestsCanSendTheOperationsToAnyBuildTheProcessorRuns)
{
    // Dispatch is initialised first, so currentBuildSlot reflects this processor.
    initCpuDispatch();
    const BuildSlot earned = currentBuildSlot();
    // Slots are ordered so that a processor runs every slot up to the one it earned and none above
    // it.
    for (std::uint32_t slot = 0; slot < kBuildSlotCount; ++slot)
        EXPECT_EQ(processorRunsBuild(BuildSlot(slot)), slot <= earned) << slot;
    // useBuildSlot returns the previous slot. Switching back leaves the global slot as it was for
    // later tests.
    EXPECT_EQ(useBuildSlot(kSlotGeneric), earned);
    EXPECT_EQ(currentBuildSlot(), kSlotGeneric);
    EXPECT_EQ(useBuildSlot(earned), kSlotGeneric);
    EXPECT_EQ(currentBuildSlot(), earned);
}

int gAllocations = 0;
int gReleases = 0;
void* countingAllocate(std::size_t bytes)
{
    ++gAllocations;
    return std::malloc(bytes);
}
void countingRelease(void* memory)
{
    ++gReleases;
    std::free(memory);
}

TEST(CpuDispatch, AlignedAllocation)
{
    gAllocations = gReleases = 0;
    // The returned hooks are put back at the end, so other tests allocate through the default
    // functions.
    const AllocatorFunctions previous = setAllocatorFunctions({countingAllocate, countingRelease});
    // Zero and negative sizes return null without calling the allocator, and freeing null calls no
    // release, as the zero counts show.
    EXPECT_EQ(alignedAlloc(0), nullptr);
    EXPECT_EQ(alignedAlloc(-5), nullptr);
    alignedFree(nullptr);
    EXPECT_EQ(gAllocations, 0);
    EXPECT_EQ(gReleases, 0);

    // Sizes below, at and above one 64-byte line and just past a page. Each gives one allocation
    // and one release, hence 4 of each.
    for (std::int32_t bytes : {1, 63, 64, 4097}) {
        void* memory = alignedAlloc(bytes);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 64, 0u);
        std::memset(memory, 0x5A, std::size_t(bytes));  // the sanitizer build checks the extent
        alignedFree(memory);
    }
    EXPECT_EQ(gAllocations, 4);
    EXPECT_EQ(gReleases, 4);
    setAllocatorFunctions(previous);
}

} // namespace
