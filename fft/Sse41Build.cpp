// The SSE4.1 build (dispatch slot 3).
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

#pragma GCC target("sse4.1")

#include "PairSplitFft.h"
#include "StreamingMemory.h"
#include "Ssse3Copy.h"
#include "SmallKernelNetworks.h"

#define ZEL_SSE_BUILD sse41
#define ZEL_SSE_TRAITS kSse41Traits
#include "SseBuildBody.h"
