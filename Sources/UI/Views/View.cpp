/*
 * Implements the view node of a window tree: setup in init, initChilds and initPost, attribute and
 * event handlers, colour tables, and the close-window reply. The view with no parent is the root:
 * it owns the tile renderer and the palette link, and each view reports area changes and removal
 * to the root's renderer. A view either owns its colour table or borrows another view's table
 * through "shared-color"; only the owner configures, updates its rows and deletes the table.
 * Gradient animation spreads to child views and runs on a window timer event.
 */
#include "UI/Views/View.h"

#include "Core/Log.h"
#include "Other/Color.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Views/ViewStateTable.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowSharedData.h"

#include <cmath>
#include <numbers>

namespace zel {

// "hint" and "hint-disabled" share one handler, since either can change the hint the view shows.
void CView::initClassInfo(ClassInfo& info)
{
    CViewBaseCtlEvents::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "color", CView, attrColor);
    ZEL_ATTR_HANDLER(info, "debug-area", CView, attrDebugArea);
    ZEL_ATTR_HANDLER(info, "hint", CView, attrHint);
    ZEL_ATTR_HANDLER(info, "hint-disabled", CView, attrHint);
    ZEL_ATTR_HANDLER(info, "image-set", CView, attrImageSet);
    ZEL_ATTR_HANDLER(info, "image-set-range", CView, attrImageSetRange);
    ZEL_ATTR_HANDLER(info, "is-gradient-animated", CView, attrIsGradientAnimated);
    ZEL_EVENT_HANDLER(info, "close-window", CView, onCloseWindow);
    ZEL_EVENT_HANDLER_PARAMS(info, "drop-files", CView, onDropFiles);
    ZEL_EVENT_HANDLER(info, "dynamic-palette-updated", CView, onDynamicPaletteUpdated);
    ZEL_EVENT_HANDLER(info, "gradient-timer", CView, onGradientTimer);
    ZEL_EVENT_HANDLER(info, "minimize-window", CView, onMinimizeWindow);
    ZEL_EVENT_HANDLER_PARAMS(info, "pre-close-window", CView, onPreCloseWindow);
    ZEL_EVENT_HANDLER(info, "popup-closed", CView, onPopupClosed);
    ZEL_EVENT_HANDLER_PARAMS(info, "popup-created", CView, onPopupCreated);
    ZEL_EVENT_HANDLER_PARAMS(info, "popup-result", CView, onPopupResult);
    ZEL_EVENT_HANDLER_PARAMS(info, "popup-toggle", CView, onPopupToggle);
    ZEL_EVENT_HANDLER(info, "request-view-area-updates", CView, onRequestViewAreaUpdates);
}

CView::~CView()
{
    delete localPopupPath;
    // Areas are freed in the reverse order of their creation; sectorMap is set only on the root.
    for (std::int32_t i = areaCount - 1; i >= 0; --i)
        delete areas[i];
    delete sectorMap;
    if (!colorTableShared)
        delete colorTable;
}

// Runs after the base init. Only the root creates a tile renderer, replacing any earlier one, and
// the renderer reports to the shared paint ledger once the window's shared data is found.
CError* CView::init()
{
    if (CError* error = CViewBaseCtlEvents::init())
        return addError(error, ZEL_HERE, getFullName());
    if (!parentView) {
        delete sectorMap;
        sectorMap = new CTileRenderer();
    }
    if (CError* error = findObjectChecked(sharedData, CString("ui.window-shared-data")))
        return addError(error, ZEL_HERE, getFullName());
    if (sectorMap)
        sectorMap->setProblems(sharedData->getPaintProblems());
    autoRatioX = getAttrBool("is-auto-ratio-x");
    autoRatioY = getAttrBool("is-auto-ratio-y");
    debugArea = false;

    const CString& sharedColor = getAttrString("shared-color");
    // Only non-root views can borrow a table. The owner must already have one, so it has to come
    // earlier in init order, or init fails.
    if (parentView && !sharedColor.isEmpty()) {
        auto* owner = dynamic_cast<CView*>(findObjectByPath(sharedColor));
        if (!owner || !owner->colorTable)
            return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CView_init_NoSharedColor Unable to find shared color.");
        colorTable = owner->colorTable;
        colorTableShared = true;
    } else {
        // A borrowed table belongs to its owner and must not be freed here.
        if (!colorTableShared)
            delete colorTable;
        colorTable = new CViewColorTable(getFullName());
        colorTableShared = false;
    }
    const CString& disabledColor = getAttrString("disabled-color");
    if (!disabledColor.isEmpty())
        colorTable->setDisabledNames(disabledColor);

    // Every view, the root included, needs the root of its tree; the root finds itself through
    // rootView.
    rootViewOfTree = dynamic_cast<CView*>(rootView);
    if (!rootViewOfTree)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CView_init_NoRootView Unable to find root view.");
    if (parentView) {
        parentViewOfTree = dynamic_cast<CView*>(getParent());
        if (!parentViewOfTree)
            return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CView_init_NoSectorMap Unable to find sector map.");
    } else {
        // Only the root binds the palette and listens for its updates; the other views reach it
        // through setRoot below.
        CDynamicPalette* palette = nullptr;
        if (CError* error = findObjectChecked(palette, CString("ui.palette")))
            return addError(error, ZEL_HERE, getFullName());
        colorTable->setPalette(palette);
        listenObject(palette->getFullName(), CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
        windowDraggable = getAttrBool("is-window-draggable");
        parentViewOfTree = nullptr;
    }
    addArea();
    addArea();
    // A borrowed table is configured by its owner, so the rest of init is skipped.
    if (colorTableShared)
        return nullptr;

    colorTable->setRoot(rootViewOfTree->colorTable);
    colorTable->setProblems(&problems());
    colorTable->setBaseName(CString("Panel"));
    selectBaseColorRow();
    const CString& slots = getAttrString("color-slots");
    if (!slots.isEmpty()) {
        CStringArray parts;
        // Slots are separated by '|'; a "." clears the name of that slot index.
        slots.split(parts, '|', false, true);
        for (std::int32_t i = 0; i < parts.count(); ++i)
            colorTable->setSlotName(i, parts[i] == "." ? CString() : parts[i]);
    }
    return nullptr;
}

void CView::selectBaseColorRow()
{
    const CViewStateTable* table = getStateTable();
    // Without a state table, the row is chosen with an empty state name.
    colorTable->selectRow(table ? table->base.colorState : CString());
}

CError* CView::initPost()
{
    if (CError* error = CViewBaseCtlEvents::initPost())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = updateContentSize())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::initChilds()
{
    if (CError* error = CViewBaseCtlEvents::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Runs once the children are initialised, so the root lays out the complete tree before the
    // window hears "content-ready".
    if (!parentView) {
        if (CError* error = updateViewArea())
            return addError(error, ZEL_HERE, getFullName());
        if (CWindowRenderer* window = getWindow()) {
            if (CError* error = window->runEvent(CString("content-ready")))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    if (CError* error = broadcastEvent(CString("view-ready"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CView::detachFromParent()
{
    // The table is freed before the view leaves the renderer and its parent; borrowed tables are
    // only dropped.
    if (!colorTableShared)
        delete colorTable;
    colorTable = nullptr;
    // The view is removed from the root's tiles under its delivered clip; the root never removes
    // itself, since it owns the renderer.
    if (area && rootViewOfTree && rootViewOfTree->sectorMap && rootViewOfTree != this)
        rootViewOfTree->sectorMap->removeView(this, area->getDeliveredClip());
    CViewBaseCtlEvents::detachFromParent();
}

CWindowRenderer* CView::getWindow() const { return dynamic_cast<CWindowRenderer*>(findWindowObject()); }

CWindowLink* CView::getViewWindow() const { return getWindow(); }

void CView::forgetPopup(const CString& windowTag) { popupMap.erase(windowTag); }

void CView::invalidateSectors(const CLayoutRect&, CViewBasePlacement* view)
{
    // The rect argument is ignored: the tiles under this view's delivered total are flagged, and
    // the given view's cache is dropped.
    if (rootViewOfTree && rootViewOfTree->sectorMap && area)
        rootViewOfTree->sectorMap->invalidateRect(area->getDeliveredTotal(), dynamic_cast<CView*>(view));
}

CError* CView::refreshHint()
{
    if (CError* error = sharedData ? sharedData->refreshHintOf(*this) : nullptr)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::attrHint(CAttrValue&)
{
    if (CError* error = refreshHint())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::refreshViewArea()
{
    if (CError* error = updateViewArea())
        return addError(error, ZEL_HERE, getFullName());
    if (!sharedData)
        return nullptr;
    CWindowRenderer* window = getWindow();
    // The area just changed, so if the shared data still finds this view for the window, its hover
    // state is refreshed.
    if (window && sharedData->findViewAt(window, false, false) == this) {
        if (CError* error = sharedData->updateMouseHover(this))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// Without shared data, time stands at 0.
double CView::getFrameTime() const { return sharedData ? sharedData->getFrameTime() : 0.0; }

bool CView::prepare()
{
    if (!colorTable)
        return true;
    // A shared table draws with the row its owner chose.
    const CViewStateTable* table = colorTableShared ? nullptr : getStateTable();
    if (table) {
        currentLookRow = colorTable->findOrAddRow(table->current.colorState);
        nextLookRow = colorTable->findOrAddRow(table->next.colorState);
    } else {
        currentLookRow = nextLookRow = colorTable->getCurrentRow();
    }
    // Always reports success; a view without a colour table has nothing to prepare.
    colorTable->update();
    return true;
}

// --- Attributes

CError* CView::attrColor(CAttrValue& value)
{
    // A borrowed table takes its base name from its owner, not from this view.
    if (colorTableShared || !colorTable)
        return nullptr;
    colorTable->setBaseName(value.getString());
    invalidate();
    return nullptr;
}

CError* CView::attrDebugArea(CAttrValue& value)
{
    const bool on = value.getBool();
    // Repaints only when the value changes.
    if (on != debugArea) {
        debugArea = on;
        invalidate();
    }
    return nullptr;
}

CError* CView::attrImageSet(CAttrValue&)
{
    CImageSetObject* object = nullptr;
    if (CError* error = findObjectByAttr(object, CString("image-set"), false))
        return addError(error, ZEL_HERE, getFullName());
    // A lookup that finds no object leaves the view without an image set.
    imageSet = object ? object->getImageSet() : nullptr;
    invalidate();
    return nullptr;
}

CError* CView::attrImageSetRange(CAttrValue& value)
{
    // A view with looks draws the range of its current look, taken from this attribute when
    // the looks were made: a new range replaces the old one in every look that showed it.
    if (CViewStateTable* table = getStateTable()) {
        // Copied by value: base is rewritten in the first loop pass, and current and next must
        // still be compared with the old range.
        const CString old = table->base.imageSetRange;
        for (CViewVisualState* look : { &table->base, &table->current, &table->next }) {
            if (look->imageSetRange == old)
                look->imageSetRange = value.getString();
        }
    }
    // The content size is recomputed for the new range before the repaint.
    if (CError* error = updateContentSize())
        return addError(error, ZEL_HERE, getFullName());
    invalidate();
    return nullptr;
}

CError* CView::attrIsGradientAnimated(CAttrValue& value)
{
    const bool on = value.getBool();
    // A repeated value does nothing, so children are not visited again.
    if (on == gradientAnimated)
        return nullptr;
    gradientAnimated = on;
    // Turning off listens to nothing new; the next timer call sets the level to 0 and unlistens
    // the window's "render" event.
    if (on) {
        gradientStartTime = getFrameTime();
        listenWindowEvent(CString("gradient-timer"));
    }
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        if (auto* child = dynamic_cast<CView*>(getChild(i))) {
            // Each child gets the same value through its own handler, so the whole subtree
            // follows.
            if (CError* error = child->setAttrInt(CString("is-gradient-animated"), on ? 1 : 0, true))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    return nullptr;
}

// --- Events

CError* CView::onCloseWindow()
{
    CWindowRenderer* window = getWindow();
    CError* error = window ? window->runEvent(CString("close-window")) : nullptr;
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CView::onMinimizeWindow()
{
    CWindowRenderer* window = getWindow();
    CError* error = window ? window->runEvent(CString("minimize-window")) : nullptr;
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CView::onDynamicPaletteUpdated()
{
    if (colorTable)
        colorTable->markDirty();
    invalidate();
    return nullptr;
}

CError* CView::onGradientTimer()
{
    if (colorTable) {
        if (gradientAnimated) {
            // The phase starts at -pi/2, so at the start time sin gives -1 and the level is 0; the
            // level then swings between 0 and 1.
            const double phase = (getFrameTime() - gradientStartTime) * 6.366197723675814 - std::numbers::pi / 2.0;
            colorTable->setLevel(0.5 + 0.5 * std::sin(phase));
        } else {
            colorTable->setLevel(0.0);
        }
    }
    if (!gradientAnimated) {
        if (CObject* window = findWindowObject())
            unlistenObject(window->getFullName(), CString("render"));
    }
    invalidate();
    return nullptr;
}

CError* CView::onPreCloseWindow(CAttrMap& params)
{
    // Always confirms the close, synchronously, without a bridge.
    if (CError* error = replyCloseWindow(params, true, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::onRequestViewAreaUpdates()
{
    viewAreaUpdatesRequested = true;
    return nullptr;
}

CError* CView::replyCloseWindow(CAttrMap& params, bool confirm, bool bridged)
{
    // A missing queue id replies with 0; a missing closer path looks up an empty path, and a
    // failed lookup returns its error before any reply.
    const CAttrValue* queueId = params.get("queue-id");
    const CAttrValue* closerPath = params.get("window-closer");
    CObject* closer = nullptr;
    if (CError* error = findObjectChecked(closer, closerPath ? closerPath->getString() : CString()))
        return addError(error, ZEL_HERE, getFullName());
    CAttrMap reply;
    reply.getOrAdd("queue-id").setInt(queueId ? queueId->getInt() : 0);
    reply.getOrAdd("window").setString(getFullName());
    const CString event(confirm ? "confirm-close-window" : "deny-close-window");
    // Bridged replies are posted and return at once; others run the closer's event now and pass
    // back its error.
    if (bridged) {
        closer->postBridgedEvent(getFullName(), event, reply);
        return nullptr;
    }
    if (CError* error = closer->runEvent(event, reply))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

std::int32_t CView::getBaseColorRgb() const
{
    // Before the first draw a table may have no palette yet: then there is no colour to give.
    const CColor* colour = colorTable && colorTable->getPalette() ? colorTable->getColor(0) : nullptr;
    if (!colour || !colour->getRamp())
        return -1;
    // The last level of the ramp, packed as 0xRRGGBB: bytes 0x12, 0x34, 0x56 give 0x123456; -1
    // above is the backdrop value that leaves tile pixels as they were.
    const std::uint8_t* rgb = colour->getEntry(CColor::kLevels - 1);
    return std::int32_t(rgb[0]) << 16 | std::int32_t(rgb[1]) << 8 | rgb[2];
}

} // namespace zel
