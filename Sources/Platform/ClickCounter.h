#pragma once

#include "Platform/PlatformTypes.h"

#include <cmath>
#include <cstdint>

namespace zel {

// Counts multiple clicks, which the window systems leave to their clients: a press of the
// same button close enough in time and place to the previous press continues its count.
class CClickCounter {
public:
    static constexpr double kDefaultSeconds = 0.4;
    static constexpr double kDefaultDistance = 4.0;

    // A press later or further from the previous one than these starts a new count.
    void setLimits(double seconds, double distance) noexcept
    {
        maxSeconds = seconds;
        maxDistance = distance;
    }
    double secondsLimit() const noexcept { return maxSeconds; }
    double distanceLimit() const noexcept { return maxDistance; }

    // A press at `time` seconds and `at` (any fixed coordinate space); returns its count.
    std::int32_t press(std::int32_t button, double time, CPlatformPoint at) noexcept
    {
        const bool again = clicks > 0 && button == lastButton && time - lastTime <= maxSeconds && time >= lastTime
            && std::hypot(at.x - lastPoint.x, at.y - lastPoint.y) <= maxDistance;
        clicks = again ? clicks + 1 : 1;
        lastButton = button;
        lastTime = time;
        lastPoint = at;
        return clicks;
    }
    // The count of the latest press; its release carries it.
    std::int32_t count() const noexcept { return clicks; }

private:
    double maxSeconds = kDefaultSeconds;
    double maxDistance = kDefaultDistance;
    std::int32_t clicks = 0;
    std::int32_t lastButton = -1;
    double lastTime = 0.0;
    CPlatformPoint lastPoint;
};

} // namespace zel
