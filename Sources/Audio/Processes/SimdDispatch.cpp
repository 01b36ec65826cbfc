#include "Audio/Processes/SimdDispatch.h"

#include "CpuDispatch.h"

#include <atomic>

namespace zel::simd {

namespace {

constexpr bool featureBit(std::uint32_t reg, int n) { return (reg >> n) & 1u; }

// XCR0: the SSE and AVX state, and for AVX-512 also the mask registers and both halves of the
// 512-bit register file.
constexpr std::uint64_t kKernelYmmState = 0x06;
constexpr std::uint64_t kKernelZmmState = 0xE6;

std::atomic<Build>& chosenKernelBuild()
{
    static std::atomic<Build> build { bestBuildFor(realfft::hostCpu()) };
    return build;
}

} // namespace

const char* buildName(Build build) noexcept
{
    switch (build) {
    case Build::Generic: return "generic";
    case Build::Avx: return "AVX";
    case Build::Avx2: return "AVX2";
    case Build::Avx512: return "AVX-512";
    }
    return "?";
}

Build bestBuildFor(const realfft::CpuInfoSource& cpu) noexcept
{
    const std::uint32_t maxLeaf = cpu.readCpuid(0, 0).eax;
    const realfft::CpuidRegisters l1 = cpu.readCpuid(1, 0);
    // xgetbv faults unless the system has enabled it (OSXSAVE).
    if (maxLeaf < 1 || !featureBit(l1.ecx, 27) || !featureBit(l1.ecx, 28))
        return Build::Generic;
    const std::uint64_t xcr0 = cpu.readXgetbv(0);
    if ((xcr0 & kKernelYmmState) != kKernelYmmState)
        return Build::Generic;
    if (maxLeaf < 7)
        return Build::Avx;
    const realfft::CpuidRegisters l7 = cpu.readCpuid(7, 0);
    if (!featureBit(l1.ecx, 12) || !featureBit(l7.ebx, 5))  // FMA, AVX2
        return Build::Avx;
    const bool avx512 = featureBit(l7.ebx, 16) && featureBit(l7.ebx, 17)  // F, DQ
                        && featureBit(l7.ebx, 30) && featureBit(l7.ebx, 31);  // BW, VL
    return avx512 && (xcr0 & kKernelZmmState) == kKernelZmmState ? Build::Avx512 : Build::Avx2;
}

bool processorRuns(Build build) noexcept
{
    static const Build best = bestBuildFor(realfft::hostCpu());
    return build <= best;
}

Build activeBuild() noexcept { return chosenKernelBuild().load(std::memory_order_relaxed); }

Build useBuild(Build build) noexcept { return chosenKernelBuild().exchange(build, std::memory_order_relaxed); }

} // namespace zel::simd
