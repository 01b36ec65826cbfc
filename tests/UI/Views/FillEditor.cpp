/*
 * Supplies the fill view that the render tests paint, plus the steps around it: registering the
 * creator tables and resources, loading RenderTest.xml into a root object and sizing its sector
 * map at a scale, and one paint through the tile renderer. CFillView parses its hex attributes
 * into colours in init, picks the base or hover fill for its current and next look in prepare, and
 * in draw fills its area shifted into tile coordinates while counting each draw.
 * registerFillEditor comes before loadFillEditor, and loadFillEditor before paintFillEditor, which
 * uses the sector map that loading resized.
 */
#include "FillEditor.h"

#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/ResourceReader.h"
#include "Core/TimerQueued.h"
#include "UI/Binding/ValueList.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Views/LayoutFormulaEngine.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewCreators.h"
#include "UI/Views/ViewStateTable.h"
#include "UI/Windows/UIEventBridge.h"
#include "UI/Windows/WindowSharedData.h"

#include <cstdlib>

namespace zel::test {

namespace {

// Parses the text as base 16 with strtol, so "FF8000" gives red 255, green 128, blue 0. Text
// strtol cannot parse yields 0, which is black, and only the low 24 bits are read.
void buildFill(CColor& colour, const CString& hex)
{
    const std::int32_t rgb = std::int32_t(std::strtol(hex.toNarrow().text(), nullptr, 16));
    colour.buildLinearRamp((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

// Each record pairs a class name used by the tree description with its factory and class-info
// setup. The record with an empty name and null pointers ends the table.
const CCreatorTableRecord fillEditorCreators[] = {
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "test:fill-view", CFillView::create, CFillView::initClassInfo },
    { "ui:dynamic-palette", CDynamicPalette::create, CObject::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    { "ui:value-list-manual", CValueList::create, CValueList::initClassInfo },
    { "ui:window-shared-data", CWindowSharedData::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace

void CFillView::initClassInfo(ClassInfo& info) { CView::initClassInfo(info); }

// Returns the base class's error without reading any attribute. Otherwise hover-fill falls back to
// fill when it is empty, so a view without it looks the same in both states.
CError* CFillView::init()
{
    if (CError* error = CView::init())
        return error;
    buildFill(baseFill, getAttrString("fill"));
    const CString& hover = getAttrString("hover-fill");
    buildFill(hoverFill, hover.isEmpty() ? getAttrString("fill") : hover);
    opaqueFill = getAttrBool("is-opaque");
    return nullptr;
}

// Points currentFill and nextFill at one of the two owned colours, so draw copies nothing. With no
// state table, both stay on baseFill. The base class's result is ignored and true is always
// returned.
bool CFillView::prepare()
{
    CView::prepare();
    const CViewStateTable* table = getStateTable();
    const auto fillOf = [this](const CViewVisualState& look) {
        // Only the colour state named exactly Hover selects hoverFill; every other state uses
        // baseFill.
        return look.colorState == CString("Hover") ? &hoverFill : &baseFill;
    };
    currentFill = table ? fillOf(table->current) : &baseFill;
    nextFill = table ? fillOf(table->next) : &baseFill;
    return true;
}

void CFillView::draw(CDrawContext& context)
{
    // The counter is atomic, so draws made by several tile workers at once are counted without a
    // data race.
    ++draws;
    // The context's colour row tells whether this tile shows the current look; any other row uses
    // the next look's fill.
    const CColor& colour = context.colorRow == getCurrentLookRow() ? *currentFill : *nextFill;
    const CPixelRect& total = getArea(1)->current;
    const CPixelRect& origin = context.windowRect;
    // Shifts the area from window pixels into the tile's own pixels. An area at (300, 40) in a
    // tile whose window rect starts at (256, 0) is filled from (44, 40).
    const CPixelRect inTile { total.x - origin.x, total.y - origin.y, total.width, total.height };
    // Clipping keeps the fill inside the part of the tile being redrawn.
    context.target->fillRect(inTile.intersect(context.clip), colour, 255, effectiveDrawOpacity);
}

CError* registerFillEditor()
{
    // Stops at the first failing registration. Resources are registered only after both creator
    // tables succeed.
    if (CError* error = CApplication::registerCreators(fillEditorCreators))
        return error;
    if (CError* error = CApplication::registerCreators(viewCreators))
        return error;
    registerResources(zeltest::renderTestResources);
    return nullptr;
}

// Assumes the object at ui.main exists and is a view; the static cast checks neither.
CView& fillEditorRoot(CObject& root) { return *static_cast<CView*>(root.findObjectByPath(CString("ui.main"))); }

CError* loadFillEditor(CObject*& root, double scale)
{
    if (CError* error = CApplication::initRootObject(root, CString("RenderTest.xml")))
        return error;
    CView& main = fillEditorRoot(*root);
    // The scale goes into the area's variables before updateViewArea, so the layout is computed at
    // that scale. The sector map is then resized to the delivered clip.
    main.area->setScaleVariables(scale, scale);
    if (CError* error = main.updateViewArea())
        return error;
    const CLayoutRect& clip = main.area->getDeliveredClip();
    main.getSectorMap()->resize(&main, clip.width, clip.height, scale);
    return nullptr;
}

CError* paintFillEditor(CView& rootView, std::int32_t paintNumber, std::int32_t workers, CPlatformView* view)
{
    // Order matters. Queued redraws are collected first, and the dirty bounds are taken before
    // tiles are prepared so the same rectangle is presented later. A render error returns before
    // anything is presented.
    CTileRenderer& map = *rootView.getSectorMap();
    map.collectQueuedRedraws(rootView.area->getEngine());
    const CLayoutRect dirty = map.takeDirtyBounds();
    map.prepareDirtyTiles(paintNumber);
    if (CError* error = map.renderQueued(workers))
        return error;
    map.presentTiles(view, dirty, CView::toPixelRect(dirty));
    return nullptr;
}

} // namespace zel::test
