#pragma once

#include "Core/SpinLock.h"
#include "Core/TreeMap.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CWindowLink;
class CWindowRenderer;

// The window that owns the keyboard with the mutex that guards it; null while no window holds
// it (see CKeyFocusHolder).
struct CWindowPointerGuard {
    std::recursive_mutex mutex;
    CWindowLink* window = nullptr;
};

// The open windows of the process by number; numbers are given from 1 on and not reused.
struct CWindowRegistry {
    CSpinLock lock;
    std::uint32_t lastNumber = 0;
    CTreeMap<std::uint32_t, CWindowRenderer*> windows;
};

extern CWindowPointerGuard& windowPointerGuard;
extern CWindowRegistry& windowRegistry;

} // namespace zel
