// The engine's builds, one per class of x86-64 processor: generic (dispatch slots 0 and 1), SSSE3
// (slot 2), SSE4.1 (slot 3) and AVX (slot 4). Each exports its bodies of the four public operations;
// they follow the contracts stated in RealFft.h, with the build's own paths and plan layout.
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
