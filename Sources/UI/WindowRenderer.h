#pragma once

#include "Core/Object.h"
#include "UI/WindowLinks.h"

namespace zel {

class CView;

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
    virtual CError* onFocusLost() { return nullptr; }
    virtual CError* onMinimizeWindow() { return nullptr; }
    virtual CError* onMoveMouseCursor(CAttrMap&) { return nullptr; }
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
};

} // namespace zel
