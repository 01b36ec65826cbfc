#pragma once

// Builds every function defined between ZEL_TARGET_REGION_BEGIN("isa,...") and
// ZEL_TARGET_REGION_END for those instruction sets, as GCC's target pragma does: clang ignores
// that pragma and takes its own attribute region instead. Only macros, so that it may be
// included inside a namespace.
#define ZEL_TARGET_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define ZEL_TARGET_REGION_BEGIN(isa) \
    ZEL_TARGET_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ZEL_TARGET_REGION_END ZEL_TARGET_PRAGMA(clang attribute pop)
#else
#define ZEL_TARGET_REGION_BEGIN(isa) ZEL_TARGET_PRAGMA(GCC push_options) ZEL_TARGET_PRAGMA(GCC target(isa))
#define ZEL_TARGET_REGION_END ZEL_TARGET_PRAGMA(GCC pop_options)
#endif
