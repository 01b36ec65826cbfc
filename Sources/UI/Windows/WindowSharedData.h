#pragma once

#include "Core/Array.h"
#include "Core/Object.h"
#include "Core/ProblemLedger.h"
#include "Core/SpinLock.h"
#include "Core/StringArray.h"
#include "Core/Target.h"
#include "Core/TreeMap.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Windows/HIDState.h"

#include <atomic>
#include <cstdint>

namespace zel {

class CColor;
class CImageLayer;
class CUpdateTimer;
class CUpdateTimerGroup;
class CViewLink;
class CWindowCloser;
class CWindowLink;
class CWindowRenderer;
class CWindowOpener;

// What the editor's painters say, once for the editor, when the system starts fewer helper
// threads than they asked for (a thread limit, no memory for a stack).
inline constexpr const char kPaintedOnFewerThreads[] =
    "The editor paints more slowly: the system would not start all of its helper threads.";

// The object of tag "ui:window-shared-data" ("ui.window-shared-data"): what all windows of
// an editor tree share. The window list and modal blocking, the mouse state and cursor
// hiding, the hover chain, the keyboard focus and the hint, the mouse-press and popup
// bookkeeping, the update-timer groups and the frame clock. Views and windows are kept by
// full name and looked up at each use, so a name that no longer resolves is simply no
// object. Everything runs on the tree's thread.
class CWindowSharedData : public CObject {
public:
    static CObject* create();
    ~CWindowSharedData() override;

    [[nodiscard]] CError* initChilds() override;

    // Frame time = seconds since the process start, now.
    void updateFrameTime();
    double getFrameTime() const noexcept { return frameTime; }
    // Pumps native events while a modal window runs; whether the modal loop goes on.
    bool runModalEvents(bool wait, std::int32_t count);
    // A native event is being handed out by runModalEvents.
    bool isInModalDispatch() const noexcept { return inModalDispatch != 0; }

    [[nodiscard]] CError* addUpdateTimer(CUpdateTimer* timer);
    void removeUpdateTimer(CUpdateTimer* timer);

    CWindowLink* getMainWindow() const;
    CWindowLink* getPopupWindow() const;
    CViewLink* getPopupRootView() const;
    CWindowLink* getCaptureWindow() const;
    // The view that opened the current popup; null when none is open or it is gone.
    CObject* getPopupOpener() const;
    void setMainWindow(CWindowLink* window);
    void setPopupState(CObject* opener, CWindowLink* popup);
    void setCaptureWindow(CWindowLink* window);

    // The view under the mouse: in the popup when the mouse is over it, else in `window`
    // unless that is blocked or the mouse is outside its borders.
    CViewLink* findViewAt(CWindowLink* window, bool hintMode, bool skipClickThrough) const;
    CWindowLink* findWindowByUniqueName(const CString& uniqueName) const;

    [[nodiscard]] CError* addWindow(CWindowLink* window);
    [[nodiscard]] CError* removeWindow(CWindowLink* window);
    // "is-blocked" of every window: all windows but the last modal one and those inside it.
    [[nodiscard]] CError* updateBlockedWindows();
    // Hands a popup request to the window opener.
    [[nodiscard]] CError* openWindow(const CString& ownerPath, const CString& windowTag, const CString& popupName,
                                     const CAttrMap& attrs, const CString& waitForPath, bool showErrors);
    // Closes the window and the windows inside it through the window closer: modal ones
    // first, newest first, the window itself among them.
    [[nodiscard]] CError* closeWindow(CWindowLink* window);
    // Lets the window opener look at its waiting requests again once the events already
    // posted to this tree's thread (such as the release of a closed window) have run.
    void retryOpenRequests();

    [[nodiscard]] CError* setKeyFocus(CViewLink* view, bool isTab);
    [[nodiscard]] CError* setHintSource(CViewLink* view, CWindowLink* window);
    // Shows the hint of the hint source, or the nearest one above it; but where the source or
    // a view above it is disabled and has a "hint-disabled", that: why it is disabled.
    [[nodiscard]] CError* setHintView();
    // The status line that shows the hints of a window's views: the window's own, else that of
    // the nearest window up the chain of openers; null when none has one.
    [[nodiscard]] CError* findStatusLine(CWindowLink* window, CObject*& status);
    // The view's hint or disabled state changed: the status line follows when the hint shown
    // comes from it or from a view inside it.
    [[nodiscard]] CError* refreshHintOf(CViewLink& view);
    // Moves the hover chain to a new innermost view (or none).
    [[nodiscard]] CError* updateMouseHover(CViewLink* view);

    // Counted hiding: only the changes between 0 and 1 outstanding hides reach the system.
    void showCursor(bool show);
    void showCursorForced();

    // Handlers told when the program has moved the cursor; a handler is listed at most once.
    void addHIDUpdateHandler(CHIDInfoUpdateHandler* handler);
    void removeHIDUpdateHandler(CHIDInfoUpdateHandler* handler);
    // Tells every listed handler, in list order; handlers may leave the list meanwhile.
    void notifyHIDUpdateHandlers();

    // --- Image preparation: views request tinted images while they prepare; the paint then
    // makes every missing rendition at once, spread over worker threads when it pays.

    // A request record for CView::getTintedImage; null only when memory runs out (a picture
    // missed, below).
    CTintedImage* takeTintedImage();
    // Completes the request now when the layer's rendition at that scale is known, else
    // queues it for prepareLayers. Main thread, while views prepare.
    void renderTintedImage(CTintedImage* request, CImageLayer* layer, const CColor* color, bool ignoreColorOpacity,
                           double opacity, double scale);
    // Makes the queued renditions with up to maxThreads helper threads, completes their
    // requests and recycles the records handed out since the last call.
    void prepareLayers(std::int32_t maxThreads);

    class CPrepareThread;
    struct CScaleBucket;
    // Takes one pending layer of the bucket, makes its rendition and completes its
    // requests; whether more layers were pending. Any thread, during prepareLayers.
    bool prepareNextLayer(CScaleBucket& bucket);
    std::int32_t getScaleBucketCount() const noexcept { return scaleBuckets.count(); }
    const CTintedImagePool& getTintedImagePool() const noexcept { return tintedImages; }
    // Whether a picture or letter was left out of a paint since the last call, for lack of
    // memory: the window then paints again, to draw it once memory is back.
    bool takeMissedPictures() noexcept { return picturesMissed.exchange(false, std::memory_order_relaxed); }
    // What painting and laying out the editor's windows meet again and again (memory short),
    // said once for the editor.
    CProblemLedger& getPaintProblems() noexcept { return paintProblems; }

    CHIDState& getHIDState() noexcept { return hid; }
    const CHIDState& getHIDState() const noexcept { return hid; }
    const CStringArray& getWindowList() const noexcept { return windowList; }
    const CStringArray& getHoverChain() const noexcept { return hoverChain; }
    const CString& getKeyFocusViewName() const noexcept { return keyFocusView; }
    const CString& getKeyFocusWindowName() const noexcept { return keyFocusWindow; }

    // The mouse dispatch's press bookkeeping.
    CString lastPressedView;
    CString captureView;
    std::uint8_t isRightClickSimulated = 0;
    std::int32_t pressedButton = '?';
    // Counts popups opened by views; names the next "popup-N".
    std::int32_t popupCounter = 0;

private:
    CWindowLink* resolveWindow(const CString& name) const;
    CViewLink* resolveView(const CString& name) const;
    // The listed windows, resolved; an entry that does not resolve is an error.
    [[nodiscard]] CError* resolveWindowList(CArray<CWindowLink*>& out, std::int32_t& count);
    // A picture left out for lack of memory: said once for the editor, with a line of detail.
    void missPicture(const char* detail, ...) __attribute__((format(printf, 2, 3)));

    CString keyFocusView;
    CString keyFocusWindow;
    CTreeMap<std::int32_t, CUpdateTimerGroup*> timerGroups;
    CHIDState hid;
    CArray<CHIDInfoUpdateHandler*> hidUpdateHandlers;
    std::int32_t hidUpdateHandlerCount = 0;
    CString hintView;
    CString hintWindow;
    CString hintStatusLine; // the status line that shows the hint
    CStringArray hoverChain; // innermost view first
    std::uint8_t hoverBusy = 0;
    std::uint8_t hoverPending = 0;
    std::uint8_t inModalDispatch = 0;
    CString mainWindow;
    CString popupOpener;
    CString popupWindow;
    CString pendingHoverView;
    CString captureWindow;
    double frameTime = 0.0;
    CTarget<CWindowCloser*> windowCloser;
    CTarget<CWindowOpener*> windowOpener;
    CStringArray windowList;
    CSpinLock prepareLock; // the buckets' pending and ready maps while jobs run
    CPtrArray<CScaleBucket> scaleBuckets;
    CTintedImagePool tintedImages;
    std::atomic<bool> picturesMissed { false };
    CProblemLedger paintProblems;
};

} // namespace zel
