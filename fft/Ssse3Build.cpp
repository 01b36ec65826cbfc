// The SSSE3 build (dispatch slot 2).
#include "SseBuilds.h"

// Before the target pragma: the entries and everything else shared with other builds stay baseline
// x86-64.
#include "BuildEntries.h"
#include "CpuDispatch.h"
#include "LargeFft.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <tmmintrin.h>

#pragma GCC target("ssse3")

#include "PairSplitFft.h"
#include "StreamingMemory.h"
#include "Ssse3Copy.h"
#include "SmallKernelNetworks.h"

#define ZEL_SSE_BUILD ssse3
#define ZEL_SSE_TRAITS kSsse3Traits
#include "SseBuildBody.h"
