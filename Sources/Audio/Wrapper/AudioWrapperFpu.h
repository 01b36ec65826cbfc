#pragma once

#include <xmmintrin.h>

namespace zel {

// Sets flush-to-zero and denormals-are-zero for its lifetime and restores the caller's
// setting afterwards, so that no denormal slows the graphs down and the host's own mode
// survives the call.
class CFlushDenormalsScope {
public:
    static constexpr unsigned kFlushMask = 0x8040; // FTZ | DAZ

    CFlushDenormalsScope() noexcept : saved(_mm_getcsr())
    {
        if ((saved & kFlushMask) != kFlushMask)
            _mm_setcsr(saved | kFlushMask);
    }
    ~CFlushDenormalsScope()
    {
        if ((saved & kFlushMask) != kFlushMask)
            _mm_setcsr(saved);
    }
    CFlushDenormalsScope(const CFlushDenormalsScope&) = delete;
    CFlushDenormalsScope& operator=(const CFlushDenormalsScope&) = delete;

private:
    unsigned saved;
};

} // namespace zel
