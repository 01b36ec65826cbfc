#pragma once

#include "Core/Object.h"
#include "Core/RunLoop.h"
#include "Core/Target.h"
#include "UI/Raster/PixelRect.h"
#include "UI/Views/DialogPlacement.h"
#include "UI/Windows/WindowLinks.h"

#include <cstdint>
#include <string>

namespace zel {

class CGlobalSettings;
class CIntervalTimer;
class CObjectEventBridge;
class CPlatformView;
class CPlatformWindow;
class CTileRenderer;
class CUpdateTimer;
class CView;
class CWindowCocoa_rbtgv430;
class CWindowSharedData;

// The frame of a native window in points: x, y of its content's top-left corner (0, 0 for a
// window inside a host view), width and height.
struct CNativeFrame {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const CNativeFrame&) const = default;
};

// Where a window lies beside another along one axis, kept while both change their size: past
// the other's far edge, before its near edge, or from its near edge across it, that far.
struct CBesideSpan {
    enum class EEdge { After, Before, From };
    EEdge edge = EEdge::From;
    double distance = 0.0;
};

// "ui:window-renderer": turns one root view of the user-interface tree into a native window,
// the main editor surface inside the host's view as well as every popup, helper and modal
// window. It is a child of the window's root view; it binds the window to the tree's shared
// data and global settings, owns the native window or host-embedded view, the window's scale
// and its screen position, and receives every window event: native input and paints from its
// content view, ticks of its timer children and the requests views raise on it.
class CWindowRenderer : public CObject, public CWindowLink {
public:
    // The problem when updateActualPosition fails for a reader of the place, who goes on.
    static constexpr const char* kPlaceNotRead =
        "A window's place on the screen could not be read anew; its last known place is used.";

    static CObject* create() { return new CWindowRenderer(); }
    static void initClassInfo(ClassInfo& info);

    // --- Object passes
    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initPost() override;
    [[nodiscard]] CError* initChilds() override;
    // Stores the position, leaves the shared data's window list and closes the native window.
    void detachFromParent() override;

    // --- Attributes
    [[nodiscard]] virtual CError* attrIsRetinaMode(CAttrValue& value);
    // "x" and "y": the requested position in points.
    [[nodiscard]] virtual CError* attrXY(CAttrValue& value);

    // --- The events, in table order. Window life here; the scale event with the scale
    // (WindowRendererScale.cpp); focus-lost, key-*, mouse-*, move-mouse-cursor,
    // reset-auto-click and wrap-around-mouse-cursor with the mouse and key dispatch
    // (WindowRendererInput.cpp); the rest with the render loop (WindowRendererPaint.cpp).
    [[nodiscard]] virtual CError* onActivateWindow();
    [[nodiscard]] virtual CError* onAutoClickTimer();
    [[nodiscard]] virtual CError* onChangeKeyFocus(CAttrMap& params);
    [[nodiscard]] virtual CError* onCloseApp();
    [[nodiscard]] virtual CError* onCloseWindow();
    [[nodiscard]] virtual CError* onConstrainWindow();
    [[nodiscard]] virtual CError* onContentReady();
    [[nodiscard]] virtual CError* onDeactivateTimer();
    [[nodiscard]] virtual CError* onDeactivateWindow();
    [[nodiscard]] virtual CError* onDropFiles(CAttrMap& params);
    [[nodiscard]] virtual CError* onFocusLost();
    [[nodiscard]] virtual CError* onKeyPress(CAttrMap& params);
    [[nodiscard]] virtual CError* onKeyRelease(CAttrMap& params);
    [[nodiscard]] virtual CError* onMinimizeWindow();
    [[nodiscard]] virtual CError* onMouseButton(CAttrMap& params);
    [[nodiscard]] virtual CError* onMouseExit();
    [[nodiscard]] virtual CError* onMouseMove(CAttrMap& params);
    [[nodiscard]] virtual CError* onMouseWheel(CAttrMap& params);
    [[nodiscard]] virtual CError* onMouseXbutton(CAttrMap& params);
    [[nodiscard]] virtual CError* onMoveMouseCursor(CAttrMap& params);
    [[nodiscard]] virtual CError* onPaint(CAttrMap& params);
    [[nodiscard]] virtual CError* onPerformCloseWindow();
    [[nodiscard]] virtual CError* onPopupChanged(CAttrMap& params);
    [[nodiscard]] virtual CError* onPopupClose();
    [[nodiscard]] virtual CError* onPopupPositionTimer();
    [[nodiscard]] virtual CError* onRenderTimer();
    [[nodiscard]] virtual CError* onResetAutoClick();
    [[nodiscard]] virtual CError* onUpdateActualPosTimer();
    [[nodiscard]] virtual CError* onUpdatePixelSize();
    [[nodiscard]] virtual CError* onUpdateWindowBounds(CAttrMap& params);
    // The window manager told the frame it puts around the window: a dialog placed before it
    // did, with the frame it was thought to get, is placed again, unless the user has moved it.
    [[nodiscard]] virtual CError* onUpdateWindowFrame();
    [[nodiscard]] virtual CError* onUpdateWindowOrigin();
    [[nodiscard]] virtual CError* onUpdateWindowScale(CAttrMap& params);
    [[nodiscard]] virtual CError* onWrapAroundMouseCursor();

    // --- CWindowLink
    CObject& getWindowObject() override { return *this; }
    CViewLink* getRootView() const override;
    CWindowCocoaContent_rbtgv430* getContentView() const override { return contentView; }
    // x, y: the actual position; width, height: the root area's clip size in points.
    CPlatformRect getWindowRect() const override;
    double getPixelScale() const override;
    CWindowBorder getRootOuterBorder() const override;
    CViewLink* findViewAtPixel(double x, double y, bool hintMode, bool skipClickThrough) override;
    bool isClosePending() const override { return closePending; }
    bool isEmbedded() const override { return embedded; }
    bool closeOnEscape() override;
    // Broadcasts "undo-shortcut" or "redo-shortcut" from the windows' shared data.
    bool runHistoryShortcut(std::int32_t keyCode, bool ctrl, bool shift) override;
    bool runPopupKey(std::int32_t keyCode, bool shift) override;

    // The scale of the system's coordinates relative to points.
    double getSystemScale() const { return 1.0; }
    // The top window of the opener chain (this one when it has no opener).
    CWindowRenderer* getRootWindow() const;
    // The window of the view that opened this one (the root view's parent view), or null.
    CWindowRenderer* getOpenerWindow() const;
    CView* getRootViewOfWindow() const noexcept { return rootView; }
    // Paint passes so far: the first one presents the window's first frame.
    std::int32_t getPaintCount() const noexcept { return paintCount; }

    // --- Native windows (WindowRendererNative.cpp)

    // Opens on the first "content-ready", follows the geometry on later ones.
    [[nodiscard]] CError* openWindow();
    // Hides and destroys the native window (a later "content-ready" opens it again).
    void closeWindow();
    // Computes the requested position from "window-alignment".
    [[nodiscard]] CError* createWindow();
    // A window opened at the pointer (a value's label window) goes right of it, below it or
    // else above it, wholly on the pointer's screen: where it hides less of what the user
    // reads, the value pointed at first, then the status line that shows the window's hints.
    [[nodiscard]] CError* placeAtPointer();
    // Flips a drop-down popup above its opener view when it would not fit below.
    [[nodiscard]] CError* placeAboveOpener();
    // Keeps a list or menu wholly on its opener's screen: a sub-list with no room right of its
    // list opens left of it, and anything else that would leave the screen moves onto it.
    [[nodiscard]] CError* keepPopupOnScreen();
    // Where the window is to go from now on, written to "x" and "y" when it changed.
    [[nodiscard]] CError* requestPosition(double x, double y);
    CNativeFrame getNativeFrame() const;
    // The native window (or the content view in the host's window) where the window is asked
    // to go so far; an error when memory runs out.
    [[nodiscard]] CError* openNativeObjects();
    [[nodiscard]] CError* openNativeWindow();
    void createCocoaWindow();
    // The window a window manager keeps this one above, and which gets the keyboard back when
    // it closes: the nearest window up the opener chain that the manager manages (the host's
    // window for the editor); null for a main window of its own.
    const CPlatformWindow* ownerWindow() const;
    // The native style: titled, closable secondary windows; borderless lists and menus.
    std::uint32_t windowStyle() const;
    // "app-name" of the product, UTF-8.
    std::string applicationName() const;
    // "<app-name> – <window-title or title>" for the window manager's title bar.
    std::string windowTitle() const;
    // A titled window of the editor that the window manager manages.
    bool isDialog() const;
    // What the window manager's frame adds around this window: its own once framed, else
    // that of the editor's top-level window, which the same manager frames alike.
    CPlatformEdges windowManagerFrame() const;
    // The window's size with that frame.
    void getFramedSize(double& width, double& height) const;
    // Where the open window is on the screen; where it goes, while a change of its size waits
    // for the next frame. A window asks for its own place, the manager's frame goes around it.
    void getPlacedPosition(double& x, double& y);
    // Where the open window and that frame are on the screen, or go.
    CScreenRect getFramedScreenRect();
    // The placement operations below take the frame's top-left corner (x, y) and move it.
    void clampToScreen(double& x, double& y, const CScreenRect& screen) const;
    // A dialog opens wholly on its screen's visible area, and beside the editor and its opener.
    [[nodiscard]] CError* placeDialog();
    // A dialog over the editor, over the windows it was opened from, or over the editor's other
    // dialogs would hide them and the button that closes the dialog: it goes beside them
    // instead, wholly on the editor's screen (below its opener, else above it, else at its
    // side; then the same beside the window that opened the opener, up to the editor, then
    // beside the other dialogs), or with no such place, where on that screen it hides least of
    // those windows, each counted by the share of it hidden, then least of that button; each
    // with the frame a window manager put around it.
    void placeBesideOpeners(double& x, double& y);
    // The window is this one or one of those it was opened from.
    bool isOpenedFrom(const CWindowRenderer& window) const;
    // That, for the window wholly on the screen there.
    void placeOnScreenBesideOpeners(double& x, double& y);
    // The view that opened this window, on the screen; false when its window is not open.
    [[nodiscard]] bool getOpenerViewRect(CScreenRect& out);
    // A view of any window, on the screen; false when its window is not open.
    [[nodiscard]] static bool getViewScreenRect(const CView& view, CScreenRect& out);
    // Where a window centred on its opener ("is-window-centered-at-parent") goes: centred
    // over the opener's content as it is now; false for other windows.
    [[nodiscard]] bool getCentreOnOpener(double& x, double& y);
    // Follows a change of the root area or of the requested position.
    [[nodiscard]] CError* updateGeometry();
    // Pulls a window that left its screen back onto it.
    [[nodiscard]] CError* constrainWindow();
    // The visible frame of the window's screen and the content view on the screen; false
    // without a content view.
    [[nodiscard]] bool getScreenRects(CScreenRect& screen, CScreenRect& content) const;
    void getMainScreenRect(CScreenRect& out) const;

    // --- Render loop operations the window's life needs (WindowRendererPaint.cpp)

    // Applies the root area's size and the requested position to the native objects.
    void applyNativeFrame();
    // Closes the native window; with dropTimers it stops listening to the timer ticks.
    void destroyNativeWindow(bool dropTimers);
    // After input: when it left the views something to lay out or draw, a frame comes as soon
    // as the pacing allows instead of at the render timer's next tick.
    void requestFrame();

    // --- Scale and positions (WindowRendererScale.cpp)

    // Recomputes the scale record; unless initial, lays out and places the window again.
    [[nodiscard]] CError* updateScale(bool initial);
    // Refreshes the actual position from the native window; unless quiet, publishes it.
    [[nodiscard]] virtual CError* updateActualPosition(bool quiet);
    void storeWindowPosition();
    [[nodiscard]] CError* restoreWindowPosition();
    // Before a change of scale: a dialog notes where it lies beside its opener. After it, with
    // both at their new sizes, it goes there again, beside the windows it was opened from and
    // on the screen: a window below the editor stays below it as the editor grows or shrinks,
    // and one that the screen pushed aside returns there when it has room again.
    void noteSideOfOpener();
    [[nodiscard]] CError* followOpener();
    // The visible frame of the screen that contains the point; false when none does.
    [[nodiscard]] bool getMonitorRect(double x, double y, CScreenRect& out) const;
    // x and y of the actual position after a quiet refresh.
    void getActualPosition(double& x, double& y);
    // The window's visual scale: total scale / pixel scale.
    double getVisualScale() const;
    // A wheel step that the host delivered: "mouse-wheel" at the last known mouse position.
    bool postMouseWheel(bool reverse);

    // --- Fields, in the order the window's state is described

    void* nativeWindow = nullptr; // the CWindowCocoa_rbtgv430 of a window that is not embedded
    CWindowCocoaContent_rbtgv430* contentView = nullptr;
    CPlatformView* hostView = nullptr; // the host's view the main window lives in
    double autoClickDueTime = 0.0;     // frame time; below 1.0: not armed
    CUpdateTimer* autoClickTimer = nullptr;
    CObjectEventBridge* eventBridge = nullptr;
    CNativeFrame nativeFrame;
    CPlatformEdges placedWithFrame; // the window manager's frame a dialog was placed with
    CUpdateTimer* deactivateTimer = nullptr;
    bool redrawAll = true;
    bool resizePending = false;
    CTarget<CGlobalSettings*> globalSettings;
    double focusGraceTime = 0.0; // "focus-lost" clears the key focus only after this frame time
    bool mouseMoved = false;     // positions are stored only once the mouse moved over the window
    bool helperWindow = false;
    bool embedded = false;
    bool mainWindow = false;
    bool pointerInside = false;
    bool popupWindow = false;
    bool closePending = false;
    bool windowOpen = false;
    bool storePosition = false;
    bool storeGlobally = false;
    std::int32_t paintCount = 0;
    CUpdateTimer* renderTimer = nullptr;
    CView* rootView = nullptr;
    CTileRenderer* sectorMap = nullptr;
    CIntervalTimer* actualPosTimer = nullptr;
    double actualX = 0.0; // the content's top-left corner on the screen, points
    double actualY = 0.0;
    double initialX = 0.0; // the root view's "window-x" and "window-y"
    double initialY = 0.0;
    double requestedX = 0.0; // where the window is to be placed, points
    double requestedY = 0.0;
    bool movedFromCentre = false; // a window centred on its opener, placed elsewhere since it opened
    double fromCentreX = 0.0;     // there, from the centre
    double fromCentreY = 0.0;
    bool besideOpener = false; // noted before a change of scale
    CBesideSpan besideX;
    CBesideSpan besideY;
    bool followed = false; // placed by the last change of scale, at:
    double followedX = 0.0;
    double followedY = 0.0;
    CTarget<CWindowSharedData*> sharedData;

    // Once for the window and cause: such failures come back with each frame or move of the
    // pointer.
    void showProblemOnce(const char* whatHappened, CError* error) override;

private:
    CWindowCocoa_rbtgv430* cocoaWindow() const noexcept;
    // A rectangle of the screen space (bottom-left origin) in the global point space.
    static CScreenRect toTopLeft(const CPlatformRect& rect);
    // The root area's clip size in pixels; zero without an area.
    void getRootClipSize(double& width, double& height) const;
    // The root area is at least one pixel wide and high: there is a window to show.
    bool hasRootArea() const;
    // The root area's clip size in points.
    void getSizeInPoints(double& width, double& height) const;
    // The actual position as the native objects give it now; false without a content view.
    [[nodiscard]] bool readActualPosition(double& x, double& y) const;
    // Places the window through its "x" and "y".
    [[nodiscard]] CError* moveWindowTo(double x, double y);
    // Writes "x" and "y" from the requested position without running their handler.
    [[nodiscard]] CError* writeRequestedPosition(bool writeX, bool writeY);
    // Subscribes the window to the ticks of its timer children, or ends that.
    void listenTimers(bool listen);
    void resizeSectorMap();
    bool isInitComplete() const noexcept { return getState() >= kInitChildsDone; }
    // The view under the mouse raises "auto-click" when it is a text view of this window.
    [[nodiscard]] CError* raiseAutoClick();

    // --- Input dispatch (WindowRendererInput.cpp)

    // A key to the key-focus view, with the shortcut codes of Ctrl and Shift.
    [[nodiscard]] CError* dispatchKey(CAttrMap& params, bool press);
    // The mouse left the window: "mouse-exit" with its error wrapped.
    [[nodiscard]] CError* leaveWindow();
    bool isBlocked() const { return getAttrBool("is-blocked"); }

    // Render loop state (WindowRendererPaint.cpp)
public:
    // Worker threads a paint may use besides its own: min(ceil(0.37 × processors), 9) − 1.
    static std::int32_t maxRenderWorkers();
    // Workers for a paint of that many view draws over that many pixels: one per 600,000
    // units of 400 per view and 1 per pixel, at most maxWorkers.
    static std::int32_t renderWorkers(std::uint32_t views, std::uint64_t pixels, std::int32_t maxWorkers);
    // The sector map's dirty bounds snapped outward to the pixel step and clipped to the
    // window; empty when nothing is dirty.
    CPixelRect getDirtyBounds() const;

    // Where the opener's window was at the popup position watch's first look (top-left points).
    double lastOpenerX = 0.0;
    double lastOpenerY = 0.0;

    // The loop-clock times of the last frame and of the render timer's last tick (seconds).
    double lastFrameTime = 0.0;
    double lastTickTime = 0.0;
    CRunLoopTimerRef frameTimer = 0; // the frame after input, while it waits

private:
    // One frame of the render loop: the "render" broadcast, the pending layout and redraws,
    // and the request to display the dirty bounds.
    [[nodiscard]] CError* renderFrame();
    static void onFrameTimer(CRunLoopTimerRef timer, void* self);
    void cancelFrameRequest() noexcept;
    // Whether the views left layout or drawing to do.
    bool hasPendingWork() const;
    // Runs the pending layout and moves the views' queued redraws into the sector map.
    [[nodiscard]] CError* collectRedraws();
    // Asks the content view to display a rectangle of window pixels (scaled by fx, fy).
    void invalidateNativeRect(const CPixelRect& rect, double fx, double fy);
    // Draws the sectors under the paint rectangle of "paint" into the content view, clipped
    // to that rectangle joined with the dirty bounds.
    void present(CAttrMap& params);
};

} // namespace zel
