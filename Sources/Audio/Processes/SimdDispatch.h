#pragma once

#include <cstdint>

namespace realfft {
class CpuInfoSource;
}

namespace zel::simd {

// The builds of the clipper's kernels, each for a class of x86-64 processor. Generic is the
// baseline (SSE2); Avx the same arithmetic four lanes at a time; Avx2 adds fused multiply-adds;
// Avx512 gives Avx2's results eight lanes at a time.
enum class Build : std::uint8_t { Generic, Avx, Avx2, Avx512 };
inline constexpr int kBuildCount = 4;

const char* buildName(Build build) noexcept;

// The widest build a processor runs: asked of its features and of whether the system saves the
// registers the build uses (xgetbv).
Build bestBuildFor(const realfft::CpuInfoSource& cpu) noexcept;

// Whether this processor runs a build: every build up to its best.
bool processorRuns(Build build) noexcept;

// The build that stages take when they are set up and that the curve's block call uses; the
// processor's best unless chosen otherwise.
Build activeBuild() noexcept;

// Makes every stage set up from now on (and the curve) take a build, and returns the one used
// until now: tests and benchmarks run each build this way. The processor must run it.
Build useBuild(Build build) noexcept;

} // namespace zel::simd
