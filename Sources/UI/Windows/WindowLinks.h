#pragma once

#include "Platform/PlatformTypes.h"

namespace zel {

class CError;
class CObject;
class CWindowCocoaContent_rbtgv430;
class CWindowLink;

// What the window layer asks of a view of a window tree. Every view class implements it;
// the window code finds views by path and reaches them through it.
class CViewLink {
public:
    virtual CObject& getViewObject() = 0;
    // The nearest view above this one; null at a window's root view.
    virtual CViewLink* getParentView() const = 0;
    // The view's own disabled flag.
    virtual bool isViewDisabled() const = 0;
    // The window of the view's tree, or null.
    virtual CWindowLink* getViewWindow() const = 0;

    // Disabled itself or below a disabled view.
    bool isDisabledInTree() const;

protected:
    ~CViewLink() = default;
};

// Window borders in pixels.
struct CWindowBorder {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// What the window layer asks of a window renderer. The key-focus holder forgets a window
// when it is destroyed, so the holder never keeps one that is gone.
class CWindowLink {
public:
    virtual CObject& getWindowObject() = 0;
    // The view that contains the renderer; it carries the window's attributes.
    virtual CViewLink* getRootView() const = 0;
    // The native view of the window; null while it has none.
    virtual CWindowCocoaContent_rbtgv430* getContentView() const = 0;
    // The window in global points (top-left of the main screen, y down).
    virtual CPlatformRect getWindowRect() const = 0;
    // The pixel scale of the window's scale record.
    virtual double getPixelScale() const = 0;
    // The root view's outer border in pixels.
    virtual CWindowBorder getRootOuterBorder() const = 0;
    // The sector map's view at a window pixel, as the tile renderer finds it.
    virtual CViewLink* findViewAtPixel(double x, double y, bool hintMode, bool skipClickThrough) = 0;
    // A close reached the window during a modal dispatch and waits to be re-posted.
    virtual bool isClosePending() const = 0;
    // The window lives in a view that the host supplied.
    virtual bool isEmbedded() const = 0;
    // Escape reached the window with no view holding the keyboard: closes the open popup, else
    // the window when it is one the user may close; false when it closed nothing.
    virtual bool closeOnEscape() { return false; }
    // A key reached the window with no view holding the keyboard: an undo or redo shortcut
    // (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) goes to the editor's undo history; false for any other key.
    virtual bool runHistoryShortcut(std::int32_t /*keyCode*/, bool /*ctrl*/, bool /*shift*/) { return false; }
    // A key reached the window with no view holding the keyboard while a popup is open: the
    // keys that walk a list (Up, Down, Page Up, Page Down, Home, End, Return) go to the view
    // that the popup's root names in "popup-key-view"; false for any other key or popup.
    virtual bool runPopupKey(std::int32_t /*keyCode*/, bool /*shift*/) { return false; }
    // A failure that the window goes on after, written as showErrorMessage writes it (the
    // window may keep a line it wrote before from coming again) and destroyed; null writes
    // nothing.
    virtual void showProblemOnce(const char* whatHappened, CError* error);

protected:
    virtual ~CWindowLink();
};

// The view or window behind an object; null when it is none.
CViewLink* asView(CObject* object);
CWindowLink* asWindow(CObject* object);

} // namespace zel
