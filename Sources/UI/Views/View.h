#pragma once

#include "Core/TreeMap.h"
#include "UI/Raster/DrawContext.h"
#include "UI/Raster/ShapeDraw.h"
#include "UI/Views/ViewBaseCtlEvents.h"
#include "UI/Windows/WindowLinks.h"

#include <cstdint>

namespace zel {

class CColor;
class CImage;
class CImageLayer;
class CImageSet;
struct CTintedImage;
struct CImageRange;
class CStringArray;
class CTileRenderer;
class CViewColorTable;
class CWindowRenderer;
class CWindowSharedData;
struct CHIDState;

// A rectangle a view draws in: area 0 is the view's clip rectangle, area 1 its total
// rectangle clipped to area 0; further areas are clipped to area 0 as well.
struct CDrawingArea {
    std::uint8_t opaque = 0; // the opaque rectangle is valid (area 1 only)
    CDrawingArea* base = nullptr;
    CPixelRect opaqueRect;
    CPixelRect current;
    CPixelRect requested;
};

// The base class of every element of the editor: a layout area, named states, mouse and key
// handling, a colour table, an optional image set, drawing areas, and access to its window.
// A root view (one without a parent view) owns the window's sector map.
class CView : public CViewBase, public CViewLink {
public:
    static CObject* create() { return new CView(); }
    static void initClassInfo(ClassInfo& info);

    ~CView() override;

    // --- CObject and CViewBase

    // Finds the shared window data, makes the colour table (or shares the one "shared-color"
    // names) and areas 0 and 1; a root view also makes the sector map and follows the palette.
    [[nodiscard]] CError* init() override;
    // Measures the content once the queued attribute handlers have run.
    [[nodiscard]] CError* initPost() override;
    // A root view lays out its tree and tells the window "content-ready"; then the view
    // announces "view-ready" to its listeners.
    [[nodiscard]] CError* initChilds() override;
    // Drops its own colour table and leaves the root's sector map.
    void detachFromParent() override;

    // Marks the sectors under the view's delivered total rectangle for repainting; rect is
    // not used.
    void invalidateSectors(const CLayoutRect& rect, CViewBasePlacement* view) override;
    // Runs the layout pass, then updates the hover if the pointer is over this view.
    [[nodiscard]] CError* refreshViewArea() override;
    [[nodiscard]] CError* refreshHint() override;
    // The time of the window's current frame in seconds; 0 before init.
    double getFrameTime() const override;
    CView* asView() noexcept override { return this; }

    // Writes the view, its attributes, its area and its subtree to the log.
    [[nodiscard]] virtual CError* dumpDebug(CObject* object, std::int32_t depth, const CStringArray* extraLines);

    // --- Attribute handlers

    // "color": the base name of the view's colours; ignored with a shared colour table.
    [[nodiscard]] virtual CError* attrColor(CAttrValue& value);
    // "debug-area": paints area 1 highlighted.
    [[nodiscard]] virtual CError* attrDebugArea(CAttrValue& value);
    // "image-set": the image set of the object at that path; none is no error.
    [[nodiscard]] virtual CError* attrImageSet(CAttrValue& value);
    // "image-set-range": replaces the range in every look that showed the old one and measures
    // the content again.
    [[nodiscard]] virtual CError* attrImageSetRange(CAttrValue& value);
    // "is-gradient-animated": starts or stops the colour gradient's pulse, in the child views too.
    [[nodiscard]] virtual CError* attrIsGradientAnimated(CAttrValue& value);
    // "hint" and "hint-disabled" (shown instead while the view is disabled): the status line
    // follows a change while it shows the view's hint.
    [[nodiscard]] virtual CError* attrHint(CAttrValue& value);

    // --- Event handlers

    // Passes "close-window" on to the view's window, if it has one.
    [[nodiscard]] virtual CError* onCloseWindow();
    // Files dropped on the window; the base ignores them.
    [[nodiscard]] virtual CError* onDropFiles(CAttrMap&) { return nullptr; }
    // The palette changed: the colours are resolved again before the next paint.
    [[nodiscard]] virtual CError* onDynamicPaletteUpdated();
    // At every frame while animated: the gradient level follows a sine of about a second;
    // once the animation is off it is reset and the frames are no longer followed.
    [[nodiscard]] virtual CError* onGradientTimer();
    // Passes "minimize-window" on to the view's window, if it has one.
    [[nodiscard]] virtual CError* onMinimizeWindow();
    // Confirms at once the window closer's question ("window-closer", "queue-id").
    [[nodiscard]] virtual CError* onPreCloseWindow(CAttrMap& params);
    // The popup this view opened is gone; the base does nothing.
    [[nodiscard]] virtual CError* onPopupClosed() { return nullptr; }
    // Records a new popup: a local one ("is-local-popup") as this view's own, any other in the
    // top root view's map under its "window-tag".
    [[nodiscard]] virtual CError* onPopupCreated(CAttrMap& params);
    // Closes the popup this view or the tree holds for "popup-tag", or opens it below the
    // view (or where "is-manual-coords" and "shift-x/y" say), as the toggle's flags ask.
    [[nodiscard]] virtual CError* onPopupToggle(CAttrMap& params);
    // Runs the view's "popup-result" command, forwards the result to "popup-result-target"
    // and closes the popup; a result that comes back round is logged and dropped.
    [[nodiscard]] virtual CError* onPopupResult(CAttrMap& params);
    // From now on, a change of the view's rectangles is announced as "view-area-update".
    [[nodiscard]] virtual CError* onRequestViewAreaUpdates();

    // --- Layout and painting

    // New geometry from the layout: drawing areas, sector map, announcements, scroll ratios.
    [[nodiscard]] virtual CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip);
    [[nodiscard]] CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override
    {
        return updateArea(total, clip);
    }
    // Paints the view into the context (any thread, reading only what prepare left); the
    // base draws nothing.
    virtual void draw(CDrawContext&) {}
    // Prepares drawing on the main thread: picks the colour rows of the looks being drawn and
    // resolves the colours, so that painting only reads them. True when ready to draw.
    virtual bool prepare();
    // Text views take a right click for their own menu, keep the key focus where it is on
    // one, and take the touch mode's automatic click.
    virtual bool isTextView() const { return false; }

    // CViewLink
    CObject& getViewObject() override { return *this; }
    CViewLink* getParentView() const override { return parentViewOfTree; }
    bool isViewDisabled() const override { return disabled != 0; }
    CWindowLink* getViewWindow() const override;

    // The window named by the root view's "window", or null (which is no error).
    CWindowRenderer* getWindow() const;
    // The tree's shared window state, found at initialisation; null before.
    CWindowSharedData* getSharedData() const noexcept { return sharedData; }
    // Forgets the popup window of that tag (its window is leaving the tree).
    void forgetPopup(const CString& windowTag);
    // Answers the closer named in params ("window-closer") with "confirm-close-window" or
    // "deny-close-window" for the request's "queue-id"; bridged, the answer is posted.
    [[nodiscard]] CError* replyCloseWindow(CAttrMap& params, bool confirm, bool bridged);

    // --- Area updates and window services

    // Whole pixels, each edge rounded on its own, so that neighbours share their edges.
    static CPixelRect toPixelRect(const CLayoutRect& rect);
    // Announces "update-scroller" to the view's listeners, its scroller bars.
    [[nodiscard]] CError* requestUpdateScroller();
    // The pointer and key state the window tree shares.
    CHIDState& getHIDState() const;
    // The pointer in window pixels. With testInside, relative to the view's clip (useClip) or
    // total rectangle, and whether it lies in that; else relative to the window, and whether
    // it lies in the window. Without an open window x and y are -1 and the answer false.
    bool getMousePosition(double& x, double& y, bool useClip, bool testInside) const;
    bool isMouseInWindow() const;
    // Moves the pointer to a point in window pixels, relative to the view's total rectangle
    // (InView) or to the window, or to a point on the screen (To); nothing without a window.
    void moveMouseCursorInView(double x, double y);
    void moveMouseCursor(double x, double y);
    void moveMouseCursorTo(double x, double y);
    void showCursor(bool show);
    // Runs the event on this view at every frame the window renders.
    void listenWindowEvent(const CString& eventName);
    // The scale of the system's coordinates relative to points; 1 without an open window.
    double getSystemScale() const;
    // The root view of the top window of the opener chain; null without a window.
    CView* getTopRootView() const;
    // The window's position on the screen; (0, 0) without an open window.
    void getWindowScreenOrigin(double& x, double& y) const;
    // The platform's handle of the window, and where the window keeps it; null without one.
    void* getNativeWindow() const;
    void** getNativeWindowSlot() const;
    // Passes a wheel event to the vertical scroller bar of a scrollable view; else nothing.
    [[nodiscard]] CError* forwardMouseWheel(CAttrMap& params);

    // --- Drawing helpers (ViewDraw.cpp); the operations taking a context run while painting

    // Paints the view at its opacity, crossfading its two looks while a colour morph runs.
    void renderView(CDrawContext& context);
    // Appends a drawing area clipped to area 0; returns its index.
    std::int32_t addArea();
    // Areas 2 and up: a rectangle in window pixels relative to the view, clipped to area 0.
    void setAreaRect(std::int32_t index, double x, double y, double width, double height);
    // Empties an area 2 and up.
    void clearAreaRect(std::int32_t index);
    // Area 1 fills the whole clip; a disabled view fills with its disabled colour.
    void fillArea(CDrawContext& context, std::int32_t index, const CColor* colour, std::uint32_t level);
    // XORs the area's part of the clip with fixed bytes (twice restores it): the debug highlight.
    void drawAreaHighlight(CDrawContext& context, std::int32_t index);
    // A horizontal line when the x differ, else a vertical one; window pixels.
    void drawLine(CDrawContext& context, std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by,
                  const CColor* colour, std::uint32_t level, double opacity);
    // Names the bitmap routine of a vector shape and scales its opacity by the view's. Without
    // anti-aliasing: a polyline, a graph or a filled graph, which also takes its gradient
    // (spanning the view's total rectangle) from the last three numbers and the mode; with
    // anti-aliasing: a pen stroke of a polyline or graph (nothing without a pen). Fewer than
    // two points draw nothing.
    void selectFillRoutine(CShapeDraw& shape, bool antiAliased, bool graph, bool filled, double gradientStart,
                           double gradientPeak, double gradientSplit, bool weightMode) const;
    // Draws the frame's images at (x, y) (window pixels), clipped to the area, repeated over
    // the context in the directions asked.
    void drawImageLayers(CDrawContext& context, const CImageFrameList& list, std::int32_t x, std::int32_t y,
                         std::int32_t index, bool tileX, bool tileY);
    // Calls a bitmap operation with the target, the negated origin and the clip.
    template <typename Operation>
    static void invokeOnTarget(CDrawContext& context, Operation&& operation);

    // The range of a name of the image set, (0, -1) when it has none; the empty name is the
    // view's range name.
    CImageRange findImageSetRange(const CString& name) const;
    // The image-set range of the current look, else the attribute "image-set-range".
    const CString& getRangeName() const;
    // Frames are numbered in the image set, or from the first of the view's range (relative).
    const CImage* findImageSetFrame(std::int32_t index, bool relative) const;
    // The colour and level of the frame's first layer; null and 0 without one.
    void getImageSetImage(std::int32_t index, bool relative, CColor*& colour, std::int32_t& level);
    // The size of the frame's first layer in window pixels (scaled) or in layout units; 0
    // without one.
    void getImageSetFrameSize(std::int32_t index, bool relative, std::int32_t& width, std::int32_t& height,
                              bool scaled) const;
    // Preparation (main thread): tinted images of every layer of a frame, with the given
    // colour for the bottom layer (when there is one) and slot colours for the others.
    void prepareImageSetFrame(CImageFrameList& list, std::int32_t index, bool relative, bool ignoreColorOpacity,
                              const CColor* colour, double opacity);
    // A request of the tree's image preparation for the layer; a disabled view gets its
    // disabled (text) colour. The handle stays null only when memory ran out.
    void getTintedImage(const CTintedImage*& handle, CImageLayer& layer, const CColor* colour, bool textColor,
                        bool ignoreColorOpacity, double opacity);
    // Aligns the frame in the requested rectangle of a drawing area: 1 right or bottom,
    // 0 centre, anything else left or top. Leaves x, y alone without a frame.
    void getAlignedImageCoords(std::int32_t index, bool relative, std::int32_t alignH, std::int32_t alignV,
                               std::int32_t area, std::int32_t& x, std::int32_t& y) const;

    // --- Popups and error messages (ViewPopups.cpp)

    // Shows the error's first message in the error popup and frees the error; whether there
    // was one.
    bool showError(CError* error, const CString& title, bool copyAllowed);
    // Never fails: a message that cannot be shown (no "win-error-message-tag", no window, a
    // failed popup) is logged. With an owner, the view of that name opens the window.
    void showErrorPopup(const CString& text, const CString& title, bool copyAllowed,
                        const CString& owner = CString());
    // The popup this view opened and holds (empty without one).
    CString getLocalPopupPath() const { return localPopupPath ? *localPopupPath : CString(); }
    // The tree's open popups by window tag; the top root view keeps them.
    const CTreeMap<CString, CString>& getPopupMap() const noexcept { return popupMap; }

    // --- State

    // A drawing area; null out of range.
    CDrawingArea* getArea(std::int32_t i) const { return i >= 0 && i < areaCount ? areas[i] : nullptr; }
    std::int32_t getAreaCount() const noexcept { return areaCount; }

    CViewColorTable* getColorTable() const noexcept { return colorTable; }
    // Main thread: the view's own colour ("color") in its current look, at its full level, as
    // 0xRRGGBB; -1 without one.
    std::int32_t getBaseColorRgb() const;
    // Only root views have one.
    CTileRenderer* getSectorMap() const noexcept { return sectorMap; }
    // The root view and the parent view of the view tree (null for the root).
    CView* getRootViewOfTree() const noexcept { return rootViewOfTree; }
    CView* getParentViewOfTree() const noexcept { return parentViewOfTree; }
    const CImageSet* getImageSet() const noexcept { return imageSet; }
    // The colour rows of the current and the next look, chosen by the last prepare.
    std::int32_t getCurrentLookRow() const noexcept { return currentLookRow; }
    std::int32_t getNextLookRow() const noexcept { return nextLookRow; }
    // The rectangles of the last geometry delivery.
    const CLayoutRect& getLastClip() const noexcept { return lastClip; }
    const CLayoutRect& getLastTotal() const noexcept { return lastTotal; }

    bool debugArea = false;
    bool autoRatioX = false;
    bool autoRatioY = false;
    bool drawDisabled = false;
    bool gradientAnimated = false;
    bool popupOpen = false;
    bool prepared = false;
    bool viewAreaUpdatesRequested = false;
    bool windowDraggable = false;

private:
    // Hands a popup request to the window opener of the tree.
    [[nodiscard]] CError* requestPopupWindow(const CString& ownerPath, const CString& tag, const CString& name,
                                             const CAttrMap& params, const CString& waitForPath, bool showErrors);
    [[nodiscard]] CError* closeFoundPopup(CObject& popupWindow, CString& closed);
    [[nodiscard]] CError* applyAutoRatio(bool horizontal, const CLayoutRect& clip);
    void selectBaseColorRow();

    CWindowSharedData* sharedData = nullptr;
    CTileRenderer* sectorMap = nullptr;
    CArray<CDrawingArea*> areas;
    std::int32_t areaCount = 0;
    CViewColorTable* colorTable = nullptr;
    double gradientStartTime = 0.0;
    const CImageSet* imageSet = nullptr;
    bool colorTableShared = false;
    CLayoutRect lastClip;
    CLayoutRect lastTotal;
    CTreeMap<CString, CString> popupMap;
    CView* parentViewOfTree = nullptr;
    CString* localPopupPath = nullptr;
    bool forwardingPopupResult = false;
    CView* rootViewOfTree = nullptr;
    std::int32_t currentLookRow = 0;
    std::int32_t nextLookRow = 0;
};

template <typename Operation>
void CView::invokeOnTarget(CDrawContext& context, Operation&& operation)
{
    operation(*context.target, -context.windowRect.x, -context.windowRect.y, context.clip);
}

} // namespace zel
