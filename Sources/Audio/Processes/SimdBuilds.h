// Compiles one kernel source for each instruction set that fuses differently: define
// ZEL_SIMD_KERNELS as the source's path, then include this file (it has no include guard) inside
// an unnamed namespace. The source's code lands in namespace separate (products and sums rounded
// apart; built for the baseline or AVX by the function it is inlined into) and in namespace fused
// (built for AVX2 and FMA), each with the simd helpers of its kind, so every helper exists per
// instruction set. SimdDouble.h, included first, defines the region macros.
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

#undef ZEL_SIMD_KERNELS
