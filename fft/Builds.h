// The engine's builds, one per class of x86-64 processor: generic (dispatch slots 0 and 1), SSSE3
// (slot 2), SSE4.1 (slot 3) and AVX (slot 4). Each exports its bodies of the four public operations;
// they follow the contracts stated in RealFft.h, with the build's own paths and plan layout. The
// large orders (from 16 in the generic build, 18 in the SSE builds, 19 in the AVX build) are sized
// but cannot be planned yet.
#pragma once

#include "RealFft.h"

namespace realfft {

struct BuildOperations {
    decltype(&realFftGetSize) getSize;
    decltype(&realFftInit) init;
    decltype(&realFftForward) forward;
    decltype(&realFftInverse) inverse;
};

namespace generic {
extern const BuildOperations kOperations;
}
namespace ssse3 {
extern const BuildOperations kOperations;
}
namespace sse41 {
extern const BuildOperations kOperations;
}
namespace avx {
extern const BuildOperations kOperations;
}

} // namespace realfft
