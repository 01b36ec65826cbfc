#pragma once

#include "Core/Object.h"
#include "Core/Target.h"

#include <cstdint>
#include <vector>

namespace zel {

class CTimerQueued;

// The object of tag "ui:update-timer": raises "tick" at its period, which comes from "fps"
// or "interval". Timers of one period share the group of that period in the window shared
// data and tick in ascending "order-asc", the earliest added first among equals.
class CUpdateTimer : public CObject {
public:
    static CObject* create();
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    // Leaves its group.
    void detachListeners() override;

    // Frames per second, limited to 0.001 to 1000.
    [[nodiscard]] virtual CError* attrFps(CAttrValue& value);
    // Seconds.
    [[nodiscard]] virtual CError* attrInterval(CAttrValue& value);

    // Moves the timer to the group of the new period (at least 1 ms).
    [[nodiscard]] CError* setInterval(std::int32_t ms);
    [[nodiscard]] CError* tick();

    // Milliseconds; -1 until a period was set.
    std::int32_t getInterval() const noexcept { return interval; }
    std::int32_t getOrder() const noexcept { return order; }

private:
    std::int32_t interval = -1;
    std::int32_t order = 0;
};

// The object of tag "ui:update-timer-group": one system timer ("system-timer", made from the
// tag in "timer-tag") of the period "interval" (ms) that ticks the group's timers on each of
// its ticks. Timers removed during a pass do not tick in it; timers added tick from the next.
class CUpdateTimerGroup : public CObject {
public:
    static CObject* create();
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;

    [[nodiscard]] CError* addTimer(CUpdateTimer* timer);
    void removeTimer(CUpdateTimer* timer);
    bool hasTimers() const noexcept { return !timers.empty(); }
    // A pass is under way (also while its last timer ticks).
    bool isTicking() const noexcept { return isInPass; }
    [[nodiscard]] virtual CError* onSystemTimerTick();

private:
    CTarget<CTimerQueued*> systemTimer;
    std::vector<CUpdateTimer*> timers;                 // by descending order
    std::vector<CUpdateTimer*>* tickSnapshot = nullptr; // the rest of the running pass
    bool isInPass = false;
};

} // namespace zel
