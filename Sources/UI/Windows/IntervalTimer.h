#pragma once

#include "Core/Object.h"

#include <cstdint>

namespace zel {

// The object of tag "ui:interval-timer": a slow tick in step with the paints of the window
// of its nearest enclosing view. It raises "tick" at the first "render" of that window at
// least "interval" seconds after its previous tick (or its creation).
class CIntervalTimer : public CObject {
public:
    CIntervalTimer();
    static CObject* create();
    static void initClassInfo(ClassInfo& info);

    // Subscribes to "render" of the window of the nearest view above.
    [[nodiscard]] CError* initChilds() override;

    [[nodiscard]] virtual CError* attrInterval(CAttrValue& value);
    [[nodiscard]] virtual CError* onUpdateTimer();

    double getInterval() const noexcept { return interval; }

private:
    double interval = 0.0;  // seconds
    std::uint64_t lastTick; // nanoseconds of the user-interface clock
};

} // namespace zel
