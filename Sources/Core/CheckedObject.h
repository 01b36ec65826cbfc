#pragma once

#include "Core/ZelMemAllocator.h"

#include <cstddef>

namespace zel {

// Root base of the framework's classes. Objects of its descendants come from the
// small-object allocator, and `new` yields null rather than a half-built object when memory
// is exhausted, so callers can turn that into an error. The virtual destructor makes every
// descendant polymorphic, which the checked casts of the object model rely on.
class CCheckedObject : public CMemAllocated {
public:
    virtual ~CCheckedObject() = default;
};

} // namespace zel
