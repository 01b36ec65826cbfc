// Compiles one kernel source for each instruction set that fuses or widens differently: define
// ZEL_SIMD_KERNELS as the source's path, then include this file (it has no include guard) inside
// an unnamed namespace. The source's code lands in namespace separate (products and sums rounded
// apart; built for the baseline or AVX by the function it is inlined into), in namespace fused
// (built for AVX2 and FMA) and in namespace wide (AVX-512), each with the simd helpers of its
// kind, so every helper exists per instruction set. SimdDouble.h, included first, defines the
// region macros.
namespace separate {
using namespace simd::separate;
#include ZEL_SIMD_KERNELS
} // namespace separate

ZEL_TARGET_REGION_BEGIN("avx2,fma")
namespace fused {
using namespace simd::fused;
#include ZEL_SIMD_KERNELS
} // namespace fused
ZEL_TARGET_REGION_END

#if ZEL_SIMD_WIDE_LANES
ZEL_TARGET_REGION_BEGIN(ZEL_SIMD_WIDE_ISA)
namespace wide {
using namespace simd::wide;
#include ZEL_SIMD_KERNELS
} // namespace wide
ZEL_TARGET_REGION_END
#else
namespace wide = fused;  // see ZEL_SIMD_WIDE_LANES
#endif

#undef ZEL_SIMD_KERNELS
