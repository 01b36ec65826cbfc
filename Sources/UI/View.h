#pragma once

#include "Core/TreeMap.h"
#include "UI/PixelRect.h"
#include "UI/ViewBaseCtlEvents.h"
#include "UI/WindowLinks.h"

#include <cstdint>

namespace zel {

class CImageSet;
class CRenderTile;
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

    CError* init() override;
    CError* initPost() override;
    CError* initChilds() override;
    void detachFromParent() override;

    void invalidateSectors(const CLayoutRect& rect, CViewBasePlacement* view) override;
    CError* refreshViewArea() override;
    double getFrameTime() const override;

    // Writes the view, its attributes, its area and its subtree to the log.
    virtual CError* dumpDebug(CObject* object, std::int32_t depth, const CStringArray* extraLines);

    virtual CError* attrColor(CAttrValue& value);
    virtual CError* attrDebugArea(CAttrValue& value);
    virtual CError* attrImageSet(CAttrValue& value);
    virtual CError* attrImageSetRange(CAttrValue& value);
    virtual CError* attrIsGradientAnimated(CAttrValue& value);
    virtual CError* onCloseWindow();
    virtual CError* onDropFiles(CAttrMap&) { return nullptr; }
    virtual CError* onDynamicPaletteUpdated();
    virtual CError* onGradientTimer();
    virtual CError* onMinimizeWindow();
    virtual CError* onPreCloseWindow(CAttrMap& params);
    virtual CError* onPopupClosed() { return nullptr; }
    virtual CError* onPopupCreated(CAttrMap&) { return nullptr; }
    virtual CError* onPopupToggle(CAttrMap&) { return nullptr; }
    virtual CError* onPopupResult(CAttrMap&) { return nullptr; }
    virtual CError* onRequestViewAreaUpdates();

    // New geometry from the layout: drawing areas, sector map, announcements, scroll ratios.
    virtual CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip);
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override
    {
        return updateArea(total, clip);
    }
    // Paints the view into the context's target inside its clip; the base draws nothing.
    // Runs on render threads: reads only what preparation left.
    virtual void draw(CRenderTile& context) { (void)context; }
    // Paints the view into a tile being rendered: its opacity, the look of its colour state
    // and the crossfade between two looks while one runs.
    virtual void renderView(CRenderTile& context);
    // Prepares drawing on the main thread: picks the colour rows of the looks being drawn and
    // resolves the colours, so that painting only reads them. True when ready to draw.
    virtual bool prepare();

    // CViewLink
    CObject& getViewObject() override { return *this; }
    CViewLink* getParentView() const override { return parentViewOfTree; }
    bool isViewDisabled() const override { return disabled != 0; }
    CWindowLink* getViewWindow() const override;

    // The window named by the root view's "window", or null (which is no error).
    CWindowRenderer* getWindow() const;
    // Forgets the popup window of that tag (its window is leaving the tree).
    void forgetPopup(const CString& windowTag);
    CError* replyCloseWindow(CAttrMap& params, bool confirm, bool bridged);

    // --- Area updates and window services

    static CPixelRect toPixelRect(const CLayoutRect& rect);
    CError* requestUpdateScroller();
    CHIDState& getHIDState() const;
    bool getMousePosition(double& x, double& y, bool useClip, bool testInside) const;
    bool isMouseInWindow() const;
    void moveMouseCursorInView(double x, double y);
    void moveMouseCursor(double x, double y);
    void moveMouseCursorTo(double x, double y);
    void showCursor(bool show);
    void listenWindowEvent(const CString& eventName);
    double getSystemScale() const;
    CView* getTopRootView() const;
    void getWindowScreenOrigin(double& x, double& y) const;
    void* getNativeWindow() const;
    void** getNativeWindowSlot() const;
    CError* forwardMouseWheel(CAttrMap& params);

    // Appends a drawing area clipped to area 0; returns its index.
    std::int32_t addArea();
    CDrawingArea* getArea(std::int32_t i) const { return i >= 0 && i < areaCount ? areas[i] : nullptr; }
    std::int32_t getAreaCount() const noexcept { return areaCount; }

    CViewColorTable* getColorTable() const noexcept { return colorTable; }
    CTileRenderer* getSectorMap() const noexcept { return sectorMap; }
    CView* getRootViewOfTree() const noexcept { return rootViewOfTree; }
    CView* getParentViewOfTree() const noexcept { return parentViewOfTree; }
    const CImageSet* getImageSet() const noexcept { return imageSet; }
    // The colour rows of the current and the next look, chosen by the last prepare.
    std::int32_t getCurrentLookRow() const noexcept { return currentLookRow; }
    std::int32_t getNextLookRow() const noexcept { return nextLookRow; }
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
    CError* applyAutoRatio(bool horizontal, const CLayoutRect& clip);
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
    CView* rootViewOfTree = nullptr;
    std::int32_t currentLookRow = 0;
    std::int32_t nextLookRow = 0;
};

} // namespace zel
