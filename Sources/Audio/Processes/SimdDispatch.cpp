#include "Audio/Processes/SimdDispatch.h"

#include "CpuDispatch.h"

#include <atomic>

namespace zel::simd {

namespace {

constexpr bool bit(std::uint32_t reg, int n) { return (reg >> n) & 1u; }

// XCR0: the SSE and AVX state, and for AVX-512 also the mask registers and both halves of the
// 512-bit register file.
constexpr std::uint64_t kYmmState = 0x06;
constexpr std::uint64_t kZmmState = 0xE6;

std::atomic<Build>& chosen()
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
    if (maxLeaf < 1 || !bit(l1.ecx, 27) || !bit(l1.ecx, 28))
        return Build::Generic;
    const std::uint64_t xcr0 = cpu.readXgetbv(0);
    if ((xcr0 & kYmmState) != kYmmState)
        return Build::Generic;
    if (maxLeaf < 7)
        return Build::Avx;
    const realfft::CpuidRegisters l7 = cpu.readCpuid(7, 0);
    if (!bit(l1.ecx, 12) || !bit(l7.ebx, 5))  // FMA, AVX2
        return Build::Avx;
    const bool avx512 = bit(l7.ebx, 16) && bit(l7.ebx, 17) && bit(l7.ebx, 30) && bit(l7.ebx, 31);  // F, DQ, BW, VL
    return avx512 && (xcr0 & kZmmState) == kZmmState ? Build::Avx512 : Build::Avx2;
}

bool processorRuns(Build build) noexcept
{
    static const Build best = bestBuildFor(realfft::hostCpu());
    return build <= best;
}

Build activeBuild() noexcept { return chosen().load(std::memory_order_relaxed); }

Build useBuild(Build build) noexcept { return chosen().exchange(build, std::memory_order_relaxed); }

} // namespace zel::simd
