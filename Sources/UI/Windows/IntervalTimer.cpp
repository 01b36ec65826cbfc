/*
 * At child init, the "render" event of the nearest view's window is routed to "update-timer",
 * which measures the time since the last tick against the "interval" attribute.
 */
#include "UI/Windows/IntervalTimer.h"

#include "Core/Log.h"
#include "UI/Windows/UIClock.h"
#include "UI/Windows/WindowLinks.h"

namespace zel {

// Because the count starts at creation, the first tick waits a full interval.
CIntervalTimer::CIntervalTimer() : lastTick(uiClockNanos()) {}

CObject* CIntervalTimer::create() { return new CIntervalTimer(); }

void CIntervalTimer::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "interval", CIntervalTimer, attrInterval);
    ZEL_EVENT_HANDLER(info, "update-timer", CIntervalTimer, onUpdateTimer);
}

CError* CIntervalTimer::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    CViewLink* view = nullptr;
    for (CObject* object = getParent(); object && !view; object = object->getParent())
        view = asView(object);
    // Without a view above, the timer never ticks.
    if (!view)
        return nullptr;
    if (CWindowLink* window = view->getViewWindow()) {
        listenObject(window->getWindowObject().getFullName(), CString("render"), CString("update-timer"));
        return nullptr;
    }
    logObjectProblem("An interval timer has no view with a window above it; it never ticks.", getFullName());
    return nullptr;
}

CError* CIntervalTimer::attrInterval(CAttrValue& value)
{
    interval = value.getDouble();
    return nullptr;
}

CError* CIntervalTimer::onUpdateTimer()
{
    const std::uint64_t now = uiClockNanos();
    // With an interval of 0.5 s, a render 0.3 s after the last tick does nothing, while one at
    // 0.52 s ticks and restarts the count there; an interval of 0 or less ticks on every render.
    if (double(now - lastTick) * 1e-9 < interval)
        return nullptr;
    lastTick = now;
    if (CError* error = broadcastEvent(CString("tick"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
