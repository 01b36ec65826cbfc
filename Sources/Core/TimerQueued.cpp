#include "Core/TimerQueued.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/SameValue.h"

#include <algorithm>

namespace zel {

namespace {

// Installation status when the calling thread has no run loop to install on.
constexpr int kNoRunLoop = -3;

} // namespace

CObject* CTimerQueued::create() { return new CTimerQueued(); }

void CTimerQueued::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "fps", CTimerQueued, attrFps);
    ZEL_ATTR_HANDLER(info, "interval", CTimerQueued, attrInterval);
    ZEL_ATTR_HANDLER(info, "is-high-precision", CTimerQueued, attrIsHighPrecision);
}

void CTimerQueued::detachListeners()
{
    removeTimer();
    CObject::detachListeners();
}

CError* CTimerQueued::attrFps(CAttrValue& value)
{
    // A rate too low to mean anything (also 0, negative or no number) gives a long period,
    // never 0: the timer keeps existing.
    const double fps = value.getDouble();
    return changePeriod(fps < 0.001 ? 1000.0 : 1.0 / std::min(fps, 1000.0));
}

CError* CTimerQueued::attrInterval(CAttrValue& value) { return changePeriod(std::max(value.getDouble(), 0.001)); }

CError* CTimerQueued::attrIsHighPrecision(CAttrValue&) { return nullptr; }

CError* CTimerQueued::changePeriod(double newPeriod)
{
    if (isSameValue(newPeriod, period))
        return nullptr;
    period = newPeriod;
    if (CError* error = initTimer())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CTimerQueued::removeTimer() noexcept
{
    if (!installed)
        return;
    loop->removeTimer(timerRef);
    installed = false;
    loop = nullptr;
    timerRef = 0;
}

CError* CTimerQueued::initTimer()
{
    removeTimer();
    if (!(period > 0.0))
        return nullptr;
    CRunLoop* current = CRunLoop::current();
    const int status = current ? current->installTimer(period, period, onTimer, this, timerRef) : kNoRunLoop;
    if (status != 0)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CTimerQueued_initTimer_createTimer Timer creation error %1.",
                        CString::fromInt(std::int32_t(std::int16_t(status))));
    loop = current;
    installed = true;
    return nullptr;
}

void CTimerQueued::onTimer(CRunLoopTimerRef, void* self)
{
    showErrorMessage("A task that runs at regular times failed; it runs again at its next time.",
                     static_cast<CTimerQueued*>(self)->broadcastEvent("tick", true));
}

} // namespace zel
