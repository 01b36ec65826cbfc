/*
 * Works out where a window, popup or dialog appears on screen and opens or closes the native
 * window behind a renderer, either top-level or as a content view inside a host view. openWindow
 * runs the steps: createWindow computes a requested position from the alignment and the opener,
 * placeDialog moves dialogs beside their openers, and the native objects are then made from
 * getNativeFrame. updateGeometry reruns the placement on layout changes and either applies the
 * native frame at once or leaves a resize to the render loop. requestedX and requestedY are the
 * working position that every placement helper reads and updates, and writeRequestedPosition
 * copies it into the "x" and "y" attributes. Screen rectangles are top-left based; toTopLeft flips
 * the platform's rectangles using the main display height.
 */
#include "UI/Views/WindowRenderer.h"

#include "Core/ByteBuffer.h"
#include "Core/Log.h"
#include "Core/Rounding.h"
#include "Platform/Platform.h"
#include "Platform/PlatformWindow.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/View.h"
#include "UI/Windows/IntervalTimer.h"
#include "UI/Windows/UpdateTimer.h"
#include "UI/Windows/WindowCocoa.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <utility>

namespace zel {

namespace {

// A drop-down keeps this far from the bottom and the top of the visible screen area.
constexpr double kScreenMargin = 50.0;

// A popup placed at the cursor sits this far right of and below it.
constexpr double kCursorOffsetX = 5.0;
constexpr double kCursorOffsetY = 3.0;

double mainDisplayHeight() { return CPlatform::get().mainDisplayBounds().height; }

// True when the difference is within a tiny share of the two magnitudes combined, so two zeros are
// equal but zero and any nonzero value are not.
bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16; }

std::string utf8(const CString& text)
{
    // The buffer's terminating zero lets the std::string below copy the text up to that zero.
    const CByteBuffer bytes = text.toUtf8(); // ends in a zero
    return reinterpret_cast<const char*>(bytes.getData());
}

// The offsets of one "window-alignment" relative to the opener view: d in opener pixels, e in
// own pixels.
struct CAlignmentOffsets {
    // dx and dy are in opener pixels and are scaled into own pixels in createWindow; ex and ey are
    // already own pixels and are added afterwards.
    double dx = 0.0;
    double ex = 0.0;
    double dy = 0.0;
    double ey = 0.0;
};

// Invalid is what parseAlignment returns for text matching no name; Bottom and Cursor get all-zero
// offsets from alignmentOffsets.
enum class EAlignment { Invalid, Bottom, BottomCenter, BottomLocalCenter, Center, CenterOverlay, Left, Right, Cursor };

EAlignment parseAlignment(const CString& text)
{
    static const struct {
        const char* name;
        EAlignment alignment;
    } table[] = {
        { "bottom", EAlignment::Bottom },
        { "bottom-center", EAlignment::BottomCenter },
        { "bottom-local-center", EAlignment::BottomLocalCenter },
        { "center", EAlignment::Center },
        { "center-overlay", EAlignment::CenterOverlay },
        { "left", EAlignment::Left },
        { "right", EAlignment::Right },
        { "cursor", EAlignment::Cursor },
    };
    // Exact, case-sensitive match against the table; empty or unknown text falls through to
    // Invalid.
    for (const auto& entry : table) {
        if (text == entry.name)
            return entry.alignment;
    }
    return EAlignment::Invalid;
}

// O = the opener view's rectangle, R = its root view's size (opener pixels), S = own size.
CAlignmentOffsets alignmentOffsets(EAlignment alignment, const CLayoutRect& o, double rw, double rh, double sw,
                                   double sh)
{
    // Worked example for BottomCenter: root width 800, opener x 100 and own width 200 give dx =
    // 400 - 100 = 300 and ex = -100, so the window is centred on the opener's root rather than on
    // the opener. Unlisted alignments return zeros, which leaves the initial position as it is.
    switch (alignment) {
    case EAlignment::BottomCenter:
        return { rw / 2 - o.x, -sw / 2, 0.0, 0.0 };
    case EAlignment::BottomLocalCenter:
        return { o.width / 2, -sw / 2, 0.0, 0.0 };
    case EAlignment::Center:
        return { rw / 2 - o.x, -sw / 2, rh / 2 - (o.y + o.height), -sh / 2 };
    case EAlignment::CenterOverlay:
        return { o.width / 2, -sw / 2, o.height / 2, -sh / 2 };
    case EAlignment::Left:
        return { -o.x, -sw, -(o.y + o.height), 0.0 };
    case EAlignment::Right:
        return { rw - o.x, 0.0, -(o.y + o.height), 0.0 };
    default:
        return {};
    }
}

} // namespace

CScreenRect CWindowRenderer::toTopLeft(const CPlatformRect& rect)
{
    // Example: with a display height of 1000, a rect at y 100 with height 200 has its top at 1000
    // - 300 = 700.
    return { rect.x, mainDisplayHeight() - (rect.y + rect.height), rect.width, rect.height };
}

CError* CWindowRenderer::writeRequestedPosition(bool writeX, bool writeY)
{
    // Stored without the handler: the geometry update must not run again from inside itself.
    if (writeX) {
        // If writing "x" fails, "y" is not written and the error comes back wrapped.
        if (CError* error = setAttrDouble(CString("x"), requestedX, false))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (writeY) {
        if (CError* error = setAttrDouble(CString("y"), requestedY, false))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

bool CWindowRenderer::hasRootArea() const
{
    double width = 0.0;
    double height = 0.0;
    getRootClipSize(width, height);
    // A root whose clip size is under one unit in either direction counts as having no area, so
    // opening and geometry updates do nothing.
    return width >= 1.0 && height >= 1.0;
}

void CWindowRenderer::resizeSectorMap()
{
    double width = 0.0;
    double height = 0.0;
    getRootClipSize(width, height);
    // The sector map follows the root size only when the map exists and the root has area; the
    // size is read before that check either way.
    if (sectorMap && hasRootArea())
        sectorMap->resize(rootView, width, height, getPixelScale());
}

void CWindowRenderer::listenTimers(bool listen)
{
    const CString tick("tick");
    // For each timer that exists, listening routes its "tick" to the named event; with listen
    // false the tick is unhooked. Timers that are null are skipped.
    const auto follow = [&](CObject* timer, const char* event) {
        if (timer && listen)
            listenObject(timer->getFullName(), tick, CString(event));
        else if (timer)
            unlistenObject(timer->getFullName(), tick);
    };
    follow(autoClickTimer, "auto-click-timer");
    follow(deactivateTimer, "deactivate-timer");
    follow(renderTimer, "render-timer");
    follow(actualPosTimer, "update-actual-pos-timer");
}

// --- Opening

CError* CWindowRenderer::openWindow()
{
    // A renderer that is not fully initialised or has no area returns no error and stays closed.
    if (!isInitComplete() || !hasRootArea())
        return nullptr;
    if (windowOpen) {
        // An already open window only refreshes its position and size.
        if (CError* error = updateGeometry())
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    // A fresh opening forgets any earlier offset from the centre and any earlier following.
    movedFromCentre = false;
    followed = false;
    if (popupWindow) {
        if (CWindowSharedData* shared = sharedData.get()) {
            // A popup clears the shared key focus before it opens.
            if (CError* error = shared->setKeyFocus(nullptr, false))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    // A dialog's native window comes first, not shown yet: where it goes counts the frame that a
    // window manager puts around it, which the manager tells of that window.
    const bool dialog = isDialog();
    // nativeMade records whether native objects may exist, so a failure tears down only what may
    // have been made. Dialogs get theirs first; other windows get them last, from the final
    // position.
    bool nativeMade = dialog;
    CError* error = dialog ? openNativeObjects() : nullptr;
    if (!error)
        error = createWindow();
    if (!error)
        error = restoreWindowPosition();
    if (!error)
        error = placeDialog();
    if (!error) {
        resizeSectorMap();
        if (dialog) {
            // The dialog's native window was made from its earlier frame, so the frame placed
            // since is applied now.
            applyNativeFrame();
        } else {
            nativeMade = true;
            error = openNativeObjects();
        }
    }
    if (error) {
        // A window whose opening failed stays closed: what was made of it goes again.
        if (nativeMade) {
            windowOpen = true;
            destroyNativeWindow(true);
        }
        return addError(error, ZEL_HERE, getFullName());
    }
    // Open before the timers are followed: should that throw for memory, the tree's release
    // still finds a window to take down.
    windowOpen = true;
    // Only a window that opened without error follows its timers.
    listenTimers(true);
    return nullptr;
}

CError* CWindowRenderer::openNativeObjects()
{
    // The frame is taken before the native window is made, since both the embedded view and the
    // native window are sized from nativeFrame.
    nativeFrame = getNativeFrame();
    try {
        return openNativeWindow();
    } catch (const std::bad_alloc&) {
        // The native parts throw when they find no memory.
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CWindowRenderer_openWindow_OutOfMemory No memory to open the window.");
    }
}

void CWindowRenderer::closeWindow()
{
    if (!windowOpen)
        return;
    // Only a top-level window is ordered off screen; embedded content goes with the teardown
    // alone.
    if (!embedded && cocoaWindow())
        cocoaWindow()->orderOut();
    // The timers stay children of the window: a later opening follows them again.
    listenTimers(false);
    destroyNativeWindow(false);
}

CError* CWindowRenderer::createWindow()
{
    if (!hasRootArea())
        return nullptr;
    // The alignment comes from the root view; empty or unknown text is an error and nothing is
    // positioned.
    const CString& alignmentText = rootView->getAttrString("window-alignment");
    const EAlignment alignment = parseAlignment(alignmentText);
    if (alignment == EAlignment::Invalid)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", alignmentText);

    // Each call starts again from the initial position, so reruns from updateGeometry do not pile
    // offsets on top of earlier ones.
    requestedX = initialX;
    requestedY = initialY;
    if (alignment == EAlignment::Cursor) {
        // A pointer placement replaces every other step here, the main window's centring included.
        if (CError* error = placeAtPointer())
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }

    const CWindowScale& scale = rootView->area->getScale();
    // "bottom" has no offsets; its only move is the flip in placeAboveOpener below.
    if (alignment != EAlignment::Bottom) {
        auto* opener = dynamic_cast<CView*>(findObjectByPath(rootView->getAttrString("opener")));
        const CView* openerRoot = opener ? opener->getRootViewOfTree() : nullptr;
        // Without an opener view and its root, both with areas, the initial position stays and is
        // not written.
        if (opener && opener->area && openerRoot && openerRoot->area) {
            const CLayoutRect& own = rootView->area->getDeliveredTotal();
            const CLayoutRect& openerRootRect = openerRoot->area->getDeliveredTotal();
            const CAlignmentOffsets d = alignmentOffsets(alignment, opener->area->getDeliveredTotal(),
                                                         openerRootRect.width, openerRootRect.height, own.width,
                                                         own.height);
            // k turns opener pixels into own pixels. Example: own total scale 2 and opener total
            // scale 1 give k = 2, so dx 300 and ex -100 make x = 500 own pixels; with
            // invPixelScale 0.5 requestedX becomes initialX + 250.
            const double k = scale.totalScale / opener->area->getScale().totalScale;
            const double x = d.dx * k + d.ex;
            const double y = d.dy * k + d.ey;
            // A zero offset leaves that coordinate and its attribute untouched.
            if (x != 0.0)
                requestedX = x * scale.invPixelScale + initialX;
            if (y != 0.0)
                requestedY = y * scale.invPixelScale + initialY;
            if (CError* error = writeRequestedPosition(x != 0.0, y != 0.0))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    if (CError* error = placeAboveOpener())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = keepPopupOnScreen())
        return addError(error, ZEL_HERE, getFullName());

    // The main window's embedded flag comes with its native objects: an embedded window
    // ignores the position.
    if (mainWindow && !embedded) {
        CScreenRect screen;
        getMainScreenRect(screen);
        double width = 0.0;
        double height = 0.0;
        getSizeInPoints(width, height);
        // Centring on the main screen: a screen at x 0 with width 1440 and a window 800 wide give
        // x = 320 + 0.
        requestedX = (screen.width - width) * 0.5 + screen.x;
        requestedY = (screen.height - height) * 0.5 + screen.y;
        if (CError* error = writeRequestedPosition(true, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CWindowRenderer::placeAboveOpener()
{
    // Only "bottom" and "bottom-local-center" popups may be flipped above their opener.
    const CString& alignment = rootView->getAttrString("window-alignment");
    if (alignment != "bottom" && alignment != "bottom-local-center")
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    getSizeInPoints(width, height);
    if (width < 1.0 || height < 1.0)
        return nullptr;

    auto* opener = dynamic_cast<CView*>(findObjectByPath(rootView->getAttrString("opener")));
    CWindowRenderer* openerWindow = opener ? opener->getWindow() : nullptr;
    CScreenRect screen;
    CScreenRect content;
    // Without the opener's window or its screen rectangles the popup keeps its place.
    if (!openerWindow || !opener->area || !openerWindow->getScreenRects(screen, content))
        return nullptr;

    // bottomLimit is the lowest a popup's bottom may reach before a flip is tried.
    const double bottomLimit = screen.y + screen.height - kScreenMargin;
    double candidateTop = 0.0;
    if (rootView->getAttrBool("is-manual-coords")) {
        // With manual coordinates the popup flips only if it passes the bottom limit, and then
        // ends where it would have started.
        if (initialY + height <= bottomLimit)
            return nullptr;
        candidateTop = initialY;
    } else {
        const CWindowScale& own = rootView->area->getScale();
        // v and t turn opener pixels into points. Example: o.y 400 with t 2 and v 1 gives oy 200.
        const double v = own.invPixelScale * own.totalScale;
        const double t = opener->area->getScale().totalScale;
        const CLayoutRect& o = opener->area->getDeliveredTotal();
        const CView* openerRoot = opener->getRootViewOfTree();
        const double rootHeight = openerRoot && openerRoot->area ? openerRoot->area->getDeliveredTotal().height : 0.0;
        const double oy = o.y * v / t;
        // Compares the opener's centre with half its root's height in the same units. Example with
        // v equal to t: o.y 400, height 100 and root height 600 give 450 > 300, so the opener lies
        // in the lower half and the popup goes above it even when it would fit below.
        const bool inLowerHalf = oy + o.height * v / 2 / t > rootHeight * v / 2 / t;
        if (requestedY + height <= bottomLimit && !inLowerHalf)
            return nullptr;
        // The opener's top on screen: its offset inside the root plus the top of the opener
        // window's content.
        candidateTop = oy + content.y;
    }
    const double newY = candidateTop - height;
    // A flip that would pass the top margin is dropped and the popup stays below.
    if (newY < screen.y + kScreenMargin)
        return nullptr;
    requestedY = newY;
    if (CError* error = writeRequestedPosition(false, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::placeAtPointer()
{
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return writeRequestedPosition(true, true);
    const double pointerX = shared->getHIDState().x;
    const double pointerY = shared->getHIDState().y;
    // The corner of a window manager's frame goes beside the pointer: its title bar would hide
    // the value pointed at.
    const CPlatformEdges frame = isDialog() ? windowManagerFrame() : CPlatformEdges {};
    double width = 0.0;
    double height = 0.0;
    getSizeInPoints(width, height);
    // Size and candidates include the frame, so the whole framed window is kept on the pointer's
    // screen.
    width += frame.left + frame.right;
    height += frame.top + frame.bottom;
    CScreenRect screen;
    if (!getMonitorRect(pointerX, pointerY, screen))
        getMainScreenRect(screen);
    CScreenRect hintLine;
    CObject* status = nullptr;
    // On failure status stays null and the hint line becomes an empty rectangle, so only the
    // pointer test counts.
    showErrorMessage("The status line could not be found as a window was placed; the window may cover it.",
                     shared->findStatusLine(this, status));
    const auto* statusView = dynamic_cast<const CView*>(status);
    if (!statusView || !getViewScreenRect(*statusView, hintLine))
        hintLine = {};

    // What a place hides that the user reads: the value under the pointer first, then the
    // status line that shows the window's hints.
    const auto hidden = [&](double x, double y) {
        // The first value is whether the window would cover the pointer; pairs compare that first
        // and the covered status line area second.
        const bool pointer = pointerX >= x && pointerX < x + width && pointerY >= y && pointerY < y + height;
        return std::pair { pointer, coveredArea({ x, y, width, height }, hintLine) };
    };
    // Candidate below and right of the pointer. Example: pointer at y 100 and framed height 50
    // give 103 below and 47 above.
    double x = pointerX + kCursorOffsetX;
    double y = pointerY + kCursorOffsetY;
    clampInto(x, y, width, height, screen);
    double aboveX = pointerX + kCursorOffsetX;
    double aboveY = pointerY - kCursorOffsetY - height;
    clampInto(aboveX, aboveY, width, height, screen);
    // The above candidate wins only when it hides strictly less; on a tie the window stays below.
    if (hidden(aboveX, aboveY) < hidden(x, y)) {
        x = aboveX;
        y = aboveY;
    }
    // The frame's left and top are added back, since requested coordinates are those of the
    // content.
    return requestPosition(x + frame.left, y + frame.top);
}

CError* CWindowRenderer::keepPopupOnScreen()
{
    // Only popup and helper windows are kept on screen here; dialogs use placeDialog.
    if (mainWindow || embedded || isDialog())
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    getSizeInPoints(width, height);
    if (width < 1.0 || height < 1.0)
        return nullptr;
    // The screen of the place the popup was asked for, the opener's: the popup itself may lie
    // off every screen.
    CScreenRect screen;
    if (!getMonitorRect(initialX, initialY, screen))
        getMainScreenRect(screen);
    double x = requestedX;
    double y = requestedY;
    const double right = screen.x + screen.width;
    // A right-aligned popup running past the screen's right edge is mirrored to the left of the
    // opener's list.
    if (x + width > right && rootView->getAttrString("window-alignment") == "right") {
        auto* opener = dynamic_cast<CView*>(findObjectByPath(rootView->getAttrString("opener")));
        CWindowRenderer* openerWindow = opener ? opener->getWindow() : nullptr;
        CScreenRect openerScreen;
        CScreenRect list;
        if (openerWindow && openerWindow->getScreenRects(openerScreen, list)) {
            // As far over the list's left edge as it would lie over its right one.
            const double overlap = list.x + list.width - x;
            // Example: list x 500 and width 200, popup x 690 and width 300 give overlap 10 and x
            // 210, so the popup ends 10 past the list's left edge.
            x = list.x + overlap - width;
        }
    }
    // Whatever the mirroring gives is still clamped onto the screen.
    clampInto(x, y, width, height, screen);
    return requestPosition(x, y);
}

CError* CWindowRenderer::requestPosition(double x, double y)
{
    // Exact comparison: an unchanged position writes no attributes.
    if (x == requestedX && y == requestedY)
        return nullptr;
    requestedX = x;
    requestedY = y;
    if (CError* error = writeRequestedPosition(true, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CNativeFrame CWindowRenderer::getNativeFrame() const
{
    double width = 0.0;
    double height = 0.0;
    getSizeInPoints(width, height);
    CNativeFrame frame;
    // An embedded view's x and y keep their default values; only its size counts.
    if (!embedded) {
        // Points are rounded half away from zero to whole native coordinates.
        frame.x = roundHalfAway(requestedX);
        frame.y = roundHalfAway(requestedY);
    }
    frame.width = roundHalfAway(width);
    frame.height = roundHalfAway(height);
    return frame;
}

CError* CWindowRenderer::openNativeWindow()
{
    // Only the main window may be embedded, and only when the root names a "ParentWindow" the
    // platform turns into a host view.
    void* parentHandle = mainWindow ? getRoot()->getAttrPtr("ParentWindow") : nullptr;
    CPlatformView* host = parentHandle ? CPlatform::get().hostView(parentHandle) : nullptr;
    if (host) {
        hostView = host;
        embedded = true;
        auto* view = new CWindowCocoaContent_rbtgv430();
        // The renderer's at once: whatever fails below, destroyNativeWindow deletes it.
        contentView = view;
        // The embedded content view starts at the host's origin with the native frame's size.
        view->initWithFrame({ 0.0, 0.0, double(nativeFrame.width), double(nativeFrame.height) });
        view->initZelWindow(this);
        hostView->addSubview(*view);
    } else {
        hostView = nullptr;
        createCocoaWindow();
    }
    // Only popup and helper windows get the position watch below.
    if (!popupWindow && !helperWindow)
        return nullptr;

    // Popups follow their opener window: a watch closes them when it moves.
    CAttrMap attrs;
    // The timer's "fps" attribute is set to this expression text.
    attrs.getOrAdd("fps").setString(CString("{*/^ fps}"));
    CObject* timer = nullptr;
    if (CError* error = createChild(timer, getAttrString("timer-tag"), CString("popup-position-timer"), true,
                                    nullptr, &attrs))
        return addError(error, ZEL_HERE, getFullName());
    // Ticks from the new timer arrive as "popup-position-timer"; the handler is also run once now
    // so the first position is right.
    listenObject(timer->getFullName(), CString("tick"), CString("popup-position-timer"));
    if (CError* error = onPopupPositionTimer())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CWindowRenderer::createCocoaWindow()
{
    contentView = nullptr;
    embedded = false;
    const double displayHeight = mainDisplayHeight();
    // The top-left native frame is flipped into the platform's rectangle with the main display
    // height.
    const CPlatformRect contentRect { double(nativeFrame.x),
                                      displayHeight - (double(nativeFrame.y) + double(nativeFrame.height)),
                                      double(nativeFrame.width), double(nativeFrame.height) };
    auto* window = new CWindowCocoa_rbtgv430();
    window->initWithContentRect(contentRect, windowStyle());
    // Non-main windows get a level by kind: a modal panel, a popup menu level for popups and
    // helpers, floating otherwise.
    if (!mainWindow) {
        if (rootView->getAttrBool("is-modal-window"))
            window->setLevel(kWindowLevelModalPanel);
        else if (popupWindow || helperWindow)
            window->setLevel(kWindowLevelPopUpMenu);
        else
            window->setLevel(kWindowLevelFloating);
    }
    window->initZelWindow(this, popupWindow || helperWindow, mainWindow);
    nativeWindow = window;
    // The content view is taken from the window just made, replacing the null set at the start.
    contentView = static_cast<CWindowCocoaContent_rbtgv430*>(window->contentView());
    window->setApplicationName(applicationName());
    // Only titled windows show the title.
    if (window->styleMask() & kWindowStyleTitled)
        window->setTitle(windowTitle());
    if (!mainWindow) {
        if (const CPlatformWindow* owner = ownerWindow())
            window->setOwner(*owner);
    }

    // Child windows move with their opener; inside a host the popup position watch does it.
    if (!mainWindow && !getRootWindow()->embedded) {
        CWindowRenderer* opener = getOpenerWindow();
        if (opener && opener->cocoaWindow())
            opener->cocoaWindow()->addChildWindow(*window);
    }
}

const CPlatformWindow* CWindowRenderer::ownerWindow() const
{
    // Walks up the opener chain and stops at the first embedded opener, giving its host's window,
    // or at the first non-borderless native window. Borderless openers are passed over; none found
    // gives null.
    for (const CWindowRenderer* opener = getOpenerWindow(); opener; opener = opener->getOpenerWindow()) {
        if (opener->embedded)
            return opener->hostView ? opener->hostView->window() : nullptr;
        if (opener->cocoaWindow() && opener->windowStyle() != kWindowStyleBorderless)
            return opener->cocoaWindow();
    }
    return nullptr;
}

std::uint32_t CWindowRenderer::windowStyle() const
{
    // The style decides isDialog: only titled windows are dialogs.
    if (mainWindow)
        return kWindowStyleMiniaturizable;
    // Lists and menus close on a pick or a click beside them: the window manager keeps out.
    // A popup the user may drag (a message, the release notes) is a dialog.
    if (helperWindow || rootView->getAttrBool("is-local-popup")
        || (popupWindow && !rootView->getAttrBool("is-window-draggable")))
        return kWindowStyleBorderless;
    return kWindowStyleTitled | kWindowStyleClosable;
}

std::string CWindowRenderer::applicationName() const
{
    const CObject* project = findObjectByPath(CString("shared::project"));
    return project ? utf8(project->getAttrString("app-name")) : std::string();
}

std::string CWindowRenderer::windowTitle() const
{
    std::string title = applicationName();
    // "window-title" names the window where its "title" says too little outside the editor.
    const CString& named = rootView->getAttrString("window-title");
    const std::string own = utf8((named.isEmpty() ? rootView->getAttrString("title") : named).trim());
    if (!own.empty())
        title += title.empty() ? own : " \u2013 " + own;
    return title;
}

CPlatformEdges CWindowRenderer::windowManagerFrame() const
{
    const CPlatform& platform = CPlatform::get();
    // The window's own frame counts only when the platform reports a positive top or left edge;
    // otherwise it is estimated from the root window's host or native window.
    if (const CWindowCocoa_rbtgv430* own = cocoaWindow()) {
        const CPlatformEdges frame = platform.windowManagerFrame(*own);
        if (frame.top > 0.0 || frame.left > 0.0)
            return frame;
    }
    const CWindowRenderer* root = getRootWindow();
    if (root->embedded && root->hostView && root->hostView->window())
        return platform.windowManagerFrame(*root->hostView->window());
    if (root != this && root->cocoaWindow())
        return platform.windowManagerFrame(*root->cocoaWindow());
    return {};
}

bool CWindowRenderer::isDialog() const
{
    // True for non-main, non-embedded windows with a title bar.
    return !mainWindow && !embedded && (windowStyle() & kWindowStyleTitled);
}

void CWindowRenderer::getFramedSize(double& width, double& height) const
{
    getSizeInPoints(width, height);
    // The frame a window manager puts around the window is what has to stay clear of the
    // editor and on the screen.
    const CPlatformEdges frame = windowManagerFrame();
    width += frame.left + frame.right;
    height += frame.top + frame.bottom;
}

void CWindowRenderer::clampToScreen(double& x, double& y, const CScreenRect& screen) const
{
    double width = 0.0;
    double height = 0.0;
    getFramedSize(width, height);
    clampInto(x, y, width, height, screen);
}

// x and y are the framed window's top-left corner.
void CWindowRenderer::placeOnScreenBesideOpeners(double& x, double& y)
{
    double width = 0.0;
    double height = 0.0;
    getFramedSize(width, height);
    const auto onItsScreen = [&] {
        CScreenRect screen;
        // The screen under the window's centre, or the main screen when none is found there.
        if (!getMonitorRect(x + width * 0.5, y + height * 0.5, screen))
            getMainScreenRect(screen);
        clampToScreen(x, y, screen);
    };
    // What the window covers where the screen leaves it.
    onItsScreen();
    // Clamped before the placement so it starts on a screen, and after it because the placement
    // can push the window off.
    placeBesideOpeners(x, y);
    onItsScreen();
}

CError* CWindowRenderer::placeDialog()
{
    if (!isDialog())
        return nullptr;
    // The requested content position becomes the frame's corner for placement and is turned back
    // afterwards; placedWithFrame keeps the edges that were used.
    const CPlatformEdges frame = windowManagerFrame();
    placedWithFrame = frame;
    double x = requestedX - frame.left;
    double y = requestedY - frame.top;
    placeOnScreenBesideOpeners(x, y);
    return requestPosition(x + frame.left, y + frame.top);
}

void CWindowRenderer::getPlacedPosition(double& x, double& y)
{
    // The native window keeps its place until its new size comes with the next frame.
    if (resizePending && !embedded) {
        x = requestedX;
        y = requestedY;
        return;
    }
    getActualPosition(x, y);
}

CScreenRect CWindowRenderer::getFramedScreenRect()
{
    const CPlatformEdges frame = windowManagerFrame();
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    getPlacedPosition(x, y);
    getSizeInPoints(width, height);
    // Grows the content rectangle by the window manager's edges on every side.
    return { x - frame.left, y - frame.top, width + frame.left + frame.right, height + frame.top + frame.bottom };
}

bool CWindowRenderer::getOpenerViewRect(CScreenRect& out)
{
    // The opener view is the root view's parent; without a root view or such a parent there is no
    // rectangle.
    const auto* opener = rootView ? dynamic_cast<const CView*>(rootView->getParent()) : nullptr;
    return opener && getViewScreenRect(*opener, out);
}

bool CWindowRenderer::getViewScreenRect(const CView& view, CScreenRect& out)
{
    CWindowRenderer* window = view.getWindow();
    // Only views in an open window with areas on the view and its root can be located.
    if (!window || !window->windowOpen || !view.area || !window->rootView || !window->rootView->area)
        return false;
    double x = 0.0;
    double y = 0.0;
    window->getPlacedPosition(x, y);
    const double toPoints = window->rootView->area->getScale().invPixelScale;
    const CLayoutRect& box = view.area->getDeliveredTotal();
    // Example: box.x 200 pixels with invPixelScale 0.5 lies 100 points right of the window's
    // position.
    out = { x + box.x * toPoints, y + box.y * toPoints, box.width * toPoints, box.height * toPoints };
    return true;
}

void CWindowRenderer::placeBesideOpeners(double& x, double& y)
{
    CWindowRenderer* editor = getRootWindow();
    // Only dialogs with an opener whose root is the open main window are placed beside their
    // openers.
    if (!isDialog() || !getOpenerWindow() || !editor || !editor->mainWindow || !editor->windowOpen)
        return;
    // A window opened at the pointer (a value's label window) belongs where the user pointed.
    if (parseAlignment(rootView->getAttrString("window-alignment")) == EAlignment::Cursor)
        return;
    double width = 0.0;
    double height = 0.0;
    getFramedSize(width, height);
    // What the dialog keeps clear of, each with the frame a window manager put around it: the
    // editor, the opener chain from the opener up, then the editor's other dialogs.
    CDialogSurroundings around;
    // The editor is added first, so windows[0] is its rectangle below.
    around.add(editor->getFramedScreenRect());
    // Open openers between this window and the editor are counted in openers.
    for (CWindowRenderer* opener = getOpenerWindow(); opener && opener != editor; opener = opener->getOpenerWindow()) {
        if (opener->windowOpen) {
            around.add(opener->getFramedScreenRect());
            ++around.openers;
        }
    }
    if (const CWindowSharedData* shared = sharedData.get()) {
        for (const CString& name : shared->getWindowList()) {
            auto* other = dynamic_cast<CWindowRenderer*>(findObjectByPath(name));
            // One that is yet to follow the change of scale under way goes elsewhere anyway.
            if (other && other->windowOpen && other->isDialog() && other->getRootWindow() == editor
                && !isOpenedFrom(*other) && !other->besideOpener)
                around.add(other->getFramedScreenRect());
        }
    }
    around.hasButton = getOpenerViewRect(around.button);
    const CScreenRect& editorRect = around.windows[0];
    // The screen for placement is the one under the editor's centre.
    if (!editor->getMonitorRect(editorRect.x + editorRect.width * 0.5, editorRect.y + editorRect.height * 0.5, around.screen))
        getMainScreenRect(around.screen);
    placeDialogFrame(around, width, height, x, y);
}

bool CWindowRenderer::isOpenedFrom(const CWindowRenderer& window) const
{
    // Starts at this window, so a window counts as opened from itself.
    for (const CWindowRenderer* opener = this; opener; opener = opener->getOpenerWindow()) {
        if (opener == &window)
            return true;
    }
    return false;
}

// --- Following the layout

bool CWindowRenderer::getCentreOnOpener(double& x, double& y)
{
    CWindowRenderer* opener = getOpenerWindow();
    // Centring needs an opener and the "is-window-centered-at-parent" attribute.
    if (!opener || !rootView->getAttrBool("is-window-centered-at-parent"))
        return false;
    // The opener's actual position is refreshed first; a failure is reported once and the last
    // known position is used.
    showProblemOnce(kPlaceNotRead, opener->updateActualPosition(true));
    double openerWidth = 0.0;
    double openerHeight = 0.0;
    opener->getSizeInPoints(openerWidth, openerHeight);
    double ownWidth = 0.0;
    double ownHeight = 0.0;
    getSizeInPoints(ownWidth, ownHeight);
    // Example: opener at x 100 with width 800 and own width 200 give x = 400.
    x = opener->actualX + (openerWidth - ownWidth) * 0.5;
    y = opener->actualY + (openerHeight - ownHeight) * 0.5;
    return true;
}

CError* CWindowRenderer::updateGeometry()
{
    if (!isInitComplete() || !hasRootArea())
        return nullptr;
    resizeSectorMap();

    if (!embedded) {
        // A centred window the user moved keeps its offset from the centre; otherwise it is placed
        // beside its openers, counting the frame.
        if (getCentreOnOpener(requestedX, requestedY)) {
            if (movedFromCentre) {
                requestedX += fromCentreX;
                requestedY += fromCentreY;
            } else {
                const CPlatformEdges frame = windowManagerFrame();
                double x = requestedX - frame.left;
                double y = requestedY - frame.top;
                placeBesideOpeners(x, y);
                requestedX = x + frame.left;
                requestedY = y + frame.top;
            }
            if (CError* error = writeRequestedPosition(true, true))
                return addError(error, ZEL_HERE, getFullName());
        } else if (rootView->getAttrBool("is-window-alignment-auto")) {
            if (CError* error = createWindow())
                return addError(error, ZEL_HERE, getFullName());
        } else if (CError* error = placeAboveOpener()) {
            return addError(error, ZEL_HERE, getFullName());
        } else if (CError* error = keepPopupOnScreen()) {
            return addError(error, ZEL_HERE, getFullName());
        }
    }
    if (!windowOpen)
        return nullptr;
    // Before the first paint the frame is applied directly.
    if (paintCount == 0) {
        applyNativeFrame();
        return nullptr;
    }
    const CNativeFrame frame = getNativeFrame();
    if (frame == nativeFrame)
        return nullptr;
    // A pure move is applied now; a new size waits for the render loop.
    if (frame.width == nativeFrame.width && frame.height == nativeFrame.height)
        applyNativeFrame();
    else
        resizePending = true; // the render loop resizes between paints
    return nullptr;
}

CError* CWindowRenderer::constrainWindow()
{
    CScreenRect v;
    CScreenRect w;
    // v is the visible screen and w the content, both top-left based.
    if (embedded || !getScreenRects(v, w))
        return nullptr;
    // Windows larger than the screen are the user's business.
    if (!(0.8 * v.width >= w.width && 0.8 * v.height >= w.height && w.width >= 1.0 && w.height >= 1.0))
        return nullptr;
    const double twoThirds = 2.0 / 3.0;
    // A window whose top is on screen and that runs no more than two thirds of its width or height
    // past the right, bottom or left edge stays put. Example: screen 0 to 1000 and width 300 at x
    // 900 overflows by 200, which is allowed; at x 950 it is moved to 700.
    if (w.y >= v.y && (w.x + w.width) - (v.x + v.width) <= twoThirds * w.width
        && (w.y + w.height) - (v.y + v.height) <= twoThirds * w.height && w.x - v.x >= -twoThirds * w.width)
        return nullptr;
    // Clamps the content rectangle into the visible screen; the left and top edges win when both
    // sides do not fit.
    const double x = std::max(std::min(w.x, v.x + v.width - w.width), v.x);
    const double y = std::max(std::min(w.y, v.y + v.height - w.height), v.y);
    // A move of no real size is skipped.
    if (nearlyEqual(x, w.x) && nearlyEqual(y, w.y))
        return nullptr;
    if (CError* error = moveWindowTo(x, y))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::moveWindowTo(double x, double y)
{
    // "x" quietly, then "y" with its handler: the window moves once, with both values.
    if (CError* error = setAttrDouble(CString("x"), x, false))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setAttrDouble(CString("y"), y, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Screens

bool CWindowRenderer::getScreenRects(CScreenRect& screen, CScreenRect& content) const
{
    if (!contentView)
        return false;
    // Without a native window the screen is empty and the content rectangle stays in window
    // coordinates.
    const CPlatformWindow* window = contentView->window();
    screen = window ? toTopLeft(window->screen().visibleFrame) : CScreenRect {};
    // Bounds go to window coordinates and then, by the window's frame origin, to screen
    // coordinates before the flip.
    CPlatformRect rect = contentView->convertRectToWindow(contentView->bounds());
    if (window) {
        rect.x += window->frame().x;
        rect.y += window->frame().y;
    }
    content = toTopLeft(rect);
    return true;
}

void CWindowRenderer::getMainScreenRect(CScreenRect& out) const
{
    const CPlatform& platform = CPlatform::get();
    // Screen 0 serves as the main screen; without any screen the rectangle is empty.
    out = platform.screenCount() > 0 ? toTopLeft(platform.screen(0).visibleFrame) : CScreenRect {};
}

} // namespace zel
