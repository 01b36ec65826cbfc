/*
 * Update timers turn their "fps" or "interval" attribute into a whole-millisecond period and
 * register with the window shared data under that period. A timer group owns a system timer child
 * and ticks its timers on each of that child's ticks. Each pass runs over a snapshot that
 * removeTimer also trims, so a timer removed mid-pass is skipped and one added mid-pass waits for
 * the next pass. The order value read at init decides each timer's place in its group.
 */
#include "UI/Windows/UpdateTimer.h"

#include "Core/Rounding.h"
#include "Core/TimerQueued.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>

namespace zel {

namespace {

// Whole milliseconds, rounded half away from zero; periods beyond the int range saturate.
std::int32_t wholeMilliseconds(double ms) noexcept
{
    // Rounds before clamping: 16.67 gives 17, and 1e12 saturates to INT32_MAX.
    return std::int32_t(std::clamp<std::int64_t>(roundToInt64(ms), INT32_MIN, INT32_MAX));
}

} // namespace

// --- CUpdateTimer

CObject* CUpdateTimer::create() { return new CUpdateTimer(); }

void CUpdateTimer::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "fps", CUpdateTimer, attrFps);
    ZEL_ATTR_HANDLER(info, "interval", CUpdateTimer, attrInterval);
}

CError* CUpdateTimer::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    // Read once here; addTimer places the timer by this value, so a later change of the attribute
    // does not move it within its group.
    order = getAttrInt("order-asc");
    return nullptr;
}

void CUpdateTimer::detachListeners()
{
    if (auto* shared = dynamic_cast<CWindowSharedData*>(findObjectByPath("ui.window-shared-data")))
        shared->removeUpdateTimer(this);
    CObject::detachListeners();
}

CError* CUpdateTimer::attrFps(CAttrValue& value)
{
    // The clamp keeps the division finite: 60 fps gives 16.67 and so 17 ms, and 0 fps becomes
    // 0.001, giving 1,000,000 ms.
    const double fps = std::clamp(value.getDouble(), 0.001, 1000.0);
    if (CError* error = setInterval(wholeMilliseconds(1000.0 / fps)))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUpdateTimer::attrInterval(CAttrValue& value)
{
    if (CError* error = setInterval(wholeMilliseconds(value.getDouble() * 1000.0)))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUpdateTimer::setInterval(std::int32_t ms)
{
    // Zero, negative and 1 all become 1 ms; the early return below then avoids leaving and
    // rejoining for an unchanged period.
    if (ms < 2)
        ms = 1;
    if (ms == interval)
        return nullptr;
    CWindowSharedData* shared = nullptr;
    if (CError* error = findObjectChecked(shared, CString("ui.window-shared-data")))
        return addError(error, ZEL_HERE, getFullName());
    // Removal runs while interval still holds the old period. If addUpdateTimer then fails, the
    // new period stays recorded and the timer is in no group.
    shared->removeUpdateTimer(this);
    interval = ms;
    if (CError* error = shared->addUpdateTimer(this))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUpdateTimer::tick()
{
    if (CError* error = broadcastEvent(CString("tick"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- CUpdateTimerGroup

CObject* CUpdateTimerGroup::create() { return new CUpdateTimerGroup(); }

void CUpdateTimerGroup::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "system-timer-tick", CUpdateTimerGroup, onSystemTimerTick);
}

CError* CUpdateTimerGroup::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    CAttrMap params;
    // The group's "interval" is in milliseconds; the system timer receives seconds, so 20 becomes
    // 0.02.
    params.getOrAdd("interval").setDouble(getAttrInt("interval") * 0.001);
    CObject* timer = nullptr;
    if (CError* error = createChild(timer, getAttrString("timer-tag"), CString("system-timer"), false, &params))
        return addError(error, ZEL_HERE, getFullName());
    // Binds to the child made above and routes its "tick" to this group's "system-timer-tick"
    // handler.
    systemTimer.init(this, CString(".system-timer"), emptyString, nullptr, emptyString);
    systemTimer.listen(CString("tick"), CString("system-timer-tick"));
    return nullptr;
}

CError* CUpdateTimerGroup::addTimer(CUpdateTimer* timer)
{
    // The new timer goes before the first one whose order is not greater. Adding order 3 to [5, 3]
    // gives [5, new 3, old 3], and ticking from the back runs old 3, then new 3, then 5.
    auto place = std::find_if(timers.begin(), timers.end(),
                              [timer](const CUpdateTimer* t) { return t->getOrder() <= timer->getOrder(); });
    timers.insert(place, timer);
    return nullptr;
}

void CUpdateTimerGroup::removeTimer(CUpdateTimer* timer)
{
    if (auto found = std::find(timers.begin(), timers.end(), timer); found != timers.end())
        timers.erase(found);
    // Outside a pass there is no snapshot to trim.
    if (!tickSnapshot)
        return;
    if (auto found = std::find(tickSnapshot->begin(), tickSnapshot->end(), timer); found != tickSnapshot->end())
        tickSnapshot->erase(found);
    // An emptied snapshot is nulled, which ends the running loop.
    if (tickSnapshot->empty())
        tickSnapshot = nullptr;
}

CError* CUpdateTimerGroup::onSystemTimerTick()
{
    if (timers.empty())
        return nullptr;
    // A copy, so timers added during the pass are not in it.
    std::vector<CUpdateTimer*> snapshot = timers;
    tickSnapshot = &snapshot;
    isInPass = true;
    CError* error = nullptr;
    // The list runs by descending order: taking from the end ticks ascending orders.
    while (tickSnapshot && !error) {
        CUpdateTimer* timer = snapshot.back();
        snapshot.pop_back();
        // Nulled before the last tick, so the loop stops after it and a removeTimer made during
        // that tick leaves the emptied snapshot alone.
        if (snapshot.empty())
            tickSnapshot = nullptr;
        // The first error ends the pass; the timers still in the snapshot miss this tick.
        error = timer->tick();
    }
    tickSnapshot = nullptr;
    isInPass = false;
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

} // namespace zel
