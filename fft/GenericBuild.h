// The generic build's bodies of the four public operations (dispatch slots 0 and 1, and for now
// every other slot as well). They follow the contracts stated in RealFft.h; the large orders
// (16..28) are sized here but cannot be planned yet.
#pragma once

#include "RealFft.h"

namespace realfft::generic {

std::int32_t realFftGetSize(std::int32_t order, std::int32_t flag, std::int32_t hint, std::uint32_t* planBytes,
                            std::uint32_t* initBytes, std::int32_t* workBytes);
std::int32_t realFftInit(RealFftPlan** plan, std::int32_t order, std::int32_t flag, std::int32_t hint,
                         void* planMemory, void* initBuffer);
std::int32_t realFftForward(const double* src, double* dst, const RealFftPlan* plan, void* work);
std::int32_t realFftInverse(const double* src, double* dst, const RealFftPlan* plan, void* work);

} // namespace realfft::generic
