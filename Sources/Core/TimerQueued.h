#pragma once

#include "Core/Object.h"
#include "Core/RunLoop.h"

namespace zel {

// The object of tag "core:timer": raises "tick" at a fixed period from a repeating timer of
// the run loop of the thread that sets its period. Its period comes from "fps" (ticks per
// second, at most 1000) or "interval" (seconds, at least 0.001), whichever was set last.
// Each tick is broadcast bridged, so listeners run from their thread's run loop afterwards,
// never inside the timer callback. Listeners subscribe to "tick" of the timer's full name.
class CTimerQueued : public CObject {
public:
    static CObject* create();
    static void initClassInfo(ClassInfo& info);

    // Removes the installed timer; after it no further tick is raised.
    void detachListeners() override;

    // Set the period from "fps" or "interval", within their ranges (a rate of 0 or less gives
    // 1000 seconds, never no timer), and install the timer again.
    [[nodiscard]] virtual CError* attrFps(CAttrValue& value);
    [[nodiscard]] virtual CError* attrInterval(CAttrValue& value);
    // Accepted; the run loop has one kind of timer.
    [[nodiscard]] virtual CError* attrIsHighPrecision(CAttrValue& value);

    // Removes an installed timer and installs one for the current period (none for 0).
    [[nodiscard]] CError* initTimer();
    // The run loop's callback of every tick.
    static void onTimer(CRunLoopTimerRef timer, void* self);

    // Seconds between ticks; 0 before a period was set.
    double getPeriod() const noexcept { return period; }
    // Whether a timer is installed on the run loop (false while the period is 0 or installing
    // failed).
    bool isInstalled() const noexcept { return installed; }

private:
    [[nodiscard]] CError* changePeriod(double newPeriod);
    void removeTimer() noexcept;

    double period = 0.0; // seconds; 0: no timer
    bool installed = false;
    CRunLoop* loop = nullptr; // the loop the timer is installed on
    CRunLoopTimerRef timerRef = 0;
};

} // namespace zel
