/*
 * Keeps the process's keyboard-holding window in a mutex-guarded global and hands the native first
 * responder and text editing to a window when it takes over.
 */
#include "UI/Windows/KeyFocusHolder.h"

#include "Platform/PlatformWindow.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowGlobals.h"
#include "UI/Windows/WindowLinks.h"

#include <mutex>

namespace zel {

void CKeyFocusHolder::acquire(CWindowLink* window)
{
    CWindowPointerGuard& guard = windowPointerGuard;
    std::lock_guard hold(guard.mutex);
    // A repeat acquire neither refocuses nor restarts text editing; a null window clears the
    // holder.
    if (guard.window == window)
        return;
    guard.window = window;
    if (!window)
        return;
    if (CWindowCocoaContent_rbtgv430* view = window->getContentView()) {
        if (CPlatformWindow* native = view->window())
            native->makeFirstResponder(view);
        view->beginEditingText();
    }
}

void CKeyFocusHolder::release(const CWindowLink* window) noexcept
{
    CWindowPointerGuard& guard = windowPointerGuard;
    std::lock_guard hold(guard.mutex);
    // A window that is no longer the holder leaves the new holder in place.
    if (guard.window == window)
        guard.window = nullptr;
}

CWindowLink* CKeyFocusHolder::holder() noexcept
{
    CWindowPointerGuard& guard = windowPointerGuard;
    std::lock_guard hold(guard.mutex);
    return guard.window;
}

} // namespace zel
