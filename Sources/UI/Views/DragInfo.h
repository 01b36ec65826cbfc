#pragma once

#include "Core/Array.h"
#include "Core/Error.h"
#include "Core/Target.h"
#include "UI/Windows/HIDState.h"

#include <cstdint>

namespace zel {

class CGlobalSettings;
class CView;
class CWindowSharedData;

// One receiver of a drag's movement: the scaled movement of the last update and the
// accumulated movement, within the drag's limits (position) and without them (raw).
struct CDragTarget {
    double deltaX = 0.0;
    double deltaY = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double positionX = 0.0;
    double positionY = 0.0;
    double rawX = 0.0;
    double rawY = 0.0;
};

// What a dragged control (knob, slider, scroller bar) embeds to turn mouse movement into a
// change of its value: the movement in window pixels since the last update, scaled (Shift
// for precision), accumulated per target and limited, with the cursor optionally hidden,
// put back where the drag started, or wrapped around the screen edges. Main thread only.
class CDragInfo : public CHIDInfoUpdateHandler {
public:
    enum Limit : std::int32_t { kMinX = 0, kMinY = 1, kMaxX = 2, kMaxY = 3 };

    CDragInfo();
    ~CDragInfo() override;
    CDragInfo(const CDragInfo&) = delete;
    CDragInfo& operator=(const CDragInfo&) = delete;

    // Starts a drag of `view`: one fresh target, no limits, the start at the mouse (or at the
    // master's start). Always null.
    [[nodiscard]] CError* beginDrag(CView* view, CDragInfo* master, bool vertical, bool hideCursor, bool lockCursor);
    // Takes the movement since the last update into every target.
    void updateDrag(bool useShiftFactor, bool applySystemScale);
    // Ends the drag; the cursor shows again, at the start when the drag locks it.
    void endDrag();
    // Puts the cursor back at the start; the jump counts as no movement.
    void lockCursor();
    // Asks the window to wrap the cursor around the screen edges.
    void wrapCursor();
    // Moves the cursor to the centre of a rectangle of the view (view pixels) and starts
    // measuring from there.
    void moveCursorToRectCenter(double x, double y, double width, double height);
    // Limits the movement itself to [minimum, maximum] on the drag axis.
    void setAxisValue(double minimum, double maximum);
    // Stops the position where it is in the direction away from 0.
    void resetAxis();
    // Limits that keep an inner rectangle touching an outer one (x, y, width, height each).
    void setLimits(const double outer[4], const double inner[4]);
    // The mouse in window pixels, measured from the HID reference position.
    void getMousePixelPosition(double& x, double& y) const;
    double getDistanceFromStart() const;

    void handleHIDInfoUpdate() override;

    // The targets: beginDrag leaves one; a control that moves several things adds more. Null
    // when memory for another one ran out.
    void clearDragTargets();
    CDragTarget* addDragTarget();
    // Adds the target's delta to its raw and limited positions; at a limit the delta becomes
    // what the position really moved, and, while the raw position is beyond the limit, 0.
    void applyDelta(CDragTarget& target);

    // i from 0 to getTargetCount() - 1.
    CDragTarget& getTarget(std::int32_t i) const { return targets[i]; }
    std::int32_t getTargetCount() const noexcept { return targets.count(); }
    bool isDragging() const noexcept { return dragging != 0; }
    bool isCursorHidden() const noexcept { return cursorHidden != 0; }
    // Moves the start (where the cursor comes back to) along with a view that moved.
    void shiftStart(double dx, double dy) noexcept
    {
        startX += dx;
        startY += dy;
    }
    double getStartX() const noexcept { return startX; }
    double getStartY() const noexcept { return startY; }
    double getLastX() const noexcept { return lastX; }
    double getLastY() const noexcept { return lastY; }

    // For the owner, who multiplies the results by it; 1.0 after beginDrag.
    double factor = 0.0;

private:
    void clearLimits();
    bool isTabletMode();
    void hideCursorOnce();
    CWindowSharedData* sharedData() const;

    std::uint8_t limitActive[4] = {};
    double limits[4] = {};
    CPtrArray<CDragTarget> targets;
    CTarget<CGlobalSettings*> globalSettings;
    std::uint8_t rangeMode = 0;
    std::uint8_t cursorHidden = 0;
    std::uint8_t lockCursorFlag = 0;
    std::uint8_t dragging = 0;
    std::uint8_t vertical = 0;
    double lastX = 0.0;
    double lastY = 0.0;
    CDragInfo* master = nullptr;
    std::uint8_t hideCursorFlag = 0;
    double startX = 0.0;
    double startY = 0.0;
    CView* view = nullptr;
};

} // namespace zel
