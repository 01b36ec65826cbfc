#pragma once

#include "Core/Target.h"
#include "UI/Controls/Pictures/CFrame.h"

namespace zel {

// "ui:window-drag": the framed root of a window of its own (message boxes, settings, the
// preset manager). While the root view's "is-window-draggable" is true, dragging its
// background moves the window (the object the root view's "window" names) with the mouse,
// measured in global points from the press, and the release asks the window to bring itself
// back onto the display ("constrain-window"). Its tables are the frame's. Main thread only.
class CWinDrag : public CFrame {
public:
    static CObject* create() { return new CWinDrag(); }

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;

    bool isDragging() const noexcept { return dragging; }

private:
    double pressX = 0.0;
    double pressY = 0.0;
    bool draggable = false;
    bool dragging = false;
    CTarget<CObject*> window;
    double startX = 0.0;
    double startY = 0.0;
};

} // namespace zel
