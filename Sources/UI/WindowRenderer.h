#pragma once

#include "Core/Object.h"
#include "UI/WindowLinks.h"

namespace zel {

class CView;
class CWindowSharedData;

// "ui:window-renderer": turns one root view into a native window. This build holds what the
// views read of their window and answers the events they raise on it; opening, painting and
// input dispatch come with the renderer's own work.
class CWindowRenderer : public CObject, public CWindowLink {
public:
    static CObject* create() { return new CWindowRenderer(); }
    static void initClassInfo(ClassInfo& info);

    // CWindowLink
    CObject& getWindowObject() override { return *this; }
    CViewLink* getRootView() const override;
    CWindowCocoaContent_rbtgv430* getContentView() const override { return contentView; }
    CPlatformRect getWindowRect() const override;
    double getPixelScale() const override { return 1.0; }
    CWindowBorder getRootOuterBorder() const override { return {}; }
    CViewLink* findViewAtPixel(double x, double y, bool hintMode, bool skipClickThrough) override;
    bool isClosePending() const override { return closePending; }
    bool isEmbedded() const override { return embedded; }

    // No backing scale on this platform.
    double getSystemScale() const { return 1.0; }
    // The root view of the top window of the opener chain.
    CView* getRootWindow() const;
    // Refreshes the actual position from the native window (points, top-left, y down).
    virtual CError* updateActualPosition(bool force);

    virtual CError* onCloseWindow() { return nullptr; }
    virtual CError* onContentReady() { return nullptr; }
    virtual CError* onFocusLost();
    virtual CError* onMinimizeWindow() { return nullptr; }
    virtual CError* onMoveMouseCursor(CAttrMap& params);
    virtual CError* onUpdateWindowBounds(CAttrMap&) { return nullptr; }
    virtual CError* onUpdateWindowOrigin() { return nullptr; }

    void* nativeWindow = nullptr; // the window of a popup or modal window; null when embedded
    CWindowCocoaContent_rbtgv430* contentView = nullptr;
    double actualX = 0.0;
    double actualY = 0.0;
    bool windowOpen = false;
    bool pointerInside = false;
    bool closePending = false;
    bool embedded = false;

    // Input dispatch state
    // Mouse, wheel and key events to the views; moving and wrapping the cursor.
    virtual CError* onKeyPress(CAttrMap& params);
    virtual CError* onKeyRelease(CAttrMap& params);
    virtual CError* onMouseButton(CAttrMap& params);
    virtual CError* onMouseExit();
    virtual CError* onMouseMove(CAttrMap& params);
    virtual CError* onMouseWheel(CAttrMap& params);
    virtual CError* onMouseXbutton(CAttrMap& params);
    virtual CError* onResetAutoClick();
    virtual CError* onWrapAroundMouseCursor();
    // A key to the key-focus view, with the shortcut codes of Ctrl and Shift.
    CError* dispatchKey(CAttrMap& params, bool press);
    // A wheel step that the host delivered: "mouse-wheel" at the last known mouse position.
    bool postMouseWheel(bool reverse);
    // The visible part (global points, top-left) of the display that holds the point.
    bool getMonitorRect(CPlatformPoint point, CPlatformRect& rect) const;
    // The renderer's own fields that the dispatch reads and writes.
    double autoClickDueTime = 0.0;
    double focusGraceTime = 0.0;
    bool mouseMoved = false;

private:
    CWindowSharedData* inputSharedData() const;
    CView* inputRootView() const;
    // The mouse left the window: "mouse-exit" with its error wrapped.
    CError* leaveWindow();
    bool isBlocked() const { return getAttrBool("is-blocked"); }
};

} // namespace zel
