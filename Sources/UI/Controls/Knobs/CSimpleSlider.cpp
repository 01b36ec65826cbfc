/*
 * Draws and drives the simple slider. init adds the three track areas and initChilds finds the
 * controller child. updateArea measures the thumb and lays the track pieces out; prepare then
 * places the thumb from the value and readies each frame in its palette colour; draw paints track,
 * shadow and thumb. updateArea has to run before prepare, which reads travel and trackOrigin.
 * Values arrive through onUIParamValues, which stores the normalised value and invalidates. Edits
 * leave through the controller: press calls beginEdit, each move applyDrag, release endEdit.
 */
#include "UI/Controls/Knobs/CSimpleSlider.h"

#include "Core/ObjectLookup.h"
#include "Core/Rounding.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"
#include "UI/Controls/Knobs/CMultiChangeDisplay.h"
#include "UI/Controls/Knobs/CUIParamController.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/UIEventParams.h"

#include <cmath>

namespace zel {

namespace {

// The frames of the layer lists, in their order.
constexpr std::int32_t kFrames[] = { 2, 3, 4, 5, 0, 1 };

constexpr const char* kSliderActivityNotFollowed =
    "A slider could not follow whether its parameter is in use; it keeps its look.";

} // namespace

void CSimpleSlider::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "ui-style-shadow-hidden", CSimpleSlider, attrUiStyleShadowHidden);
}

CError* CSimpleSlider::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    // The global settings give the drag rate used at each press.
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.isRequired = true;
    isHover = false;
    isShadowHidden = false;
    isVertical = getAttrBool("is-vertical");
    value = 0.0;
    // One view area per track piece, filled by updateArea.
    for (std::int32_t& index : pieceArea)
        index = addArea();
    return nullptr;
}

CError* CSimpleSlider::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectChecked(controller, CString(".ui-param-controller")))
        return addError(error, ZEL_HERE, getFullName());
    multiChangeDisplay.init(this, CString(), CString(), nullptr, CString("multichange-display"));
    return nullptr;
}

CError* CSimpleSlider::attrUiStyleShadowHidden(CAttrValue& attr)
{
    isShadowHidden = attr.getBool();
    invalidate();
    return nullptr;
}

void CSimpleSlider::onUIParamActivated(CUIParam*)
{
    // On activation the slider's own is-disabled attribute decides again; on deactivation it is
    // disabled. The message is shown only when setDisabled fails.
    showErrorMessage(kSliderActivityNotFollowed, setDisabled(getAttrBool("is-disabled")));
}

void CSimpleSlider::onUIParamDeactivated(CUIParam*) { showErrorMessage(kSliderActivityNotFollowed, setDisabled(true)); }

CError* CSimpleSlider::onUIParamValues(CUIParam* param, std::int32_t, std::int32_t)
{
    const double v = param->getNormValue(0)[0];
    // Values equal to within double rounding, relative to their size, count as unchanged and cause
    // no redraw. Two zeros compare as 0 <= 0 and return here.
    if (std::fabs(value - v) <= (std::fabs(v) + std::fabs(value)) * 2.2204461e-16)
        return nullptr;
    value = v;
    invalidate();
    return nullptr;
}

bool CSimpleSlider::isOverThumb(double x, double y) const
{
    const CLayoutRect& total = getLastTotal();
    // thumbCentre is in window pixels; subtracting the view's origin makes it comparable with the
    // event's view coordinates. The bounds are inclusive.
    const double cx = thumbCentre[0] - total.x;
    const double cy = thumbCentre[1] - total.y;
    return cx - 0.4 * thumbSize[0] <= x && x <= cx + 0.4 * thumbSize[0] && cy - 0.4 * thumbSize[1] <= y &&
           y <= cy + 0.4 * thumbSize[1];
}

bool CSimpleSlider::isDragging() const { return controller && controller->isEditing(); }

CError* CSimpleSlider::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    std::int32_t width = 0;
    std::int32_t height = 0;
    getImageSetFrameSize(0, true, width, height, true);
    thumbSize[0] = width;
    thumbSize[1] = height;
    const std::int32_t along = isVertical ? 1 : 0;
    const double length = isVertical ? total.height : total.width;
    // travel is the distance the thumb centre covers between value 0 and 1. For example, a width
    // of 200 with a thumb of 20 gives 180.
    travel = length - thumbSize[along];
    getAlignedImageCoords(0, true, -1, -1, 1, trackOrigin[0], trackOrigin[1]);
    thumbCentre[0] = trackOrigin[0];
    thumbCentre[1] = trackOrigin[1];
    // Across the axis the thumb sits in the middle of the thumb image.
    thumbCentre[1 - along] += roundHalfAway(thumbSize[1 - along] / 2.0);

    std::int32_t firstSize[2] = {};
    std::int32_t lastSize[2] = {};
    getImageSetFrameSize(2, true, firstSize[0], firstSize[1], true);
    getImageSetFrameSize(4, true, lastSize[0], lastSize[1], true);
    const double s2 = firstSize[along];
    const double s4 = lastSize[along];
    // The first cap, the middle and the last cap. For example, length 200, s2 10 and s4 12 give
    // 0–10, 10–188 and 188–200. The max keeps a size non-negative when the caps overlap in a short
    // slider.
    const double spans[3][2] = { { 0.0, s2 }, { s2, length - s4 }, { length - s4, length } };
    for (std::int32_t i = 0; i < 3; ++i) {
        const double start = spans[i][0];
        const double size = std::max(0.0, spans[i][1] - spans[i][0]);
        if (isVertical)
            setAreaRect(pieceArea[i], 0.0, start, total.width, size);
        else
            setAreaRect(pieceArea[i], start, 0.0, size, total.height);
        pieceAnchor[i][0] = thumbCentre[0];
        pieceAnchor[i][1] = thumbCentre[1];
    }
    // The caps are centred on their own middles, at s2/2 and length - s4/2. The middle anchor
    // stays at the track origin, since draw starts the middle from its point.
    pieceAnchor[0][along] += roundHalfAway(s2 / 2.0);
    pieceAnchor[2][along] += roundHalfAway(length - s4 / 2.0);
    return nullptr;
}

CError* CSimpleSlider::updateContentSize()
{
    // Dividing by the total scale turns the thumb's pixels into layout units; without an area the
    // scale is 1.
    const double scale = area ? area->getScale().totalScale : 1.0;
    if (CError* error = setAttrDouble(CString("compact-width"), thumbSize[0] / scale, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setAttrDouble(CString("compact-height"), thumbSize[1] / scale, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CSimpleSlider::prepareFrame(std::int32_t index)
{
    prepareImageSetFrame(pieceLayers[index], kFrames[index], true, false, nullptr, 1.0);
}

bool CSimpleSlider::prepare()
{
    CView::prepare();
    const std::int32_t along = isVertical ? 1 : 0;
    // For example, origin 0, thumb 20, travel 180 and value 0.5 put the centre at 10 + 90 = 100.
    thumbCentre[along] = trackOrigin[along] + roundHalfAway(thumbSize[along] / 2.0 + value * travel);
    CViewColorTable* table = getColorTable();
    // The palette's own colours, whatever panel colour the slider stands on ("/").
    auto useColour = [table](const char* name, const char* state) {
        // Without a colour table the frames are prepared in whatever colours stand.
        if (!table)
            return;
        table->setSlotName(0, CString(name));
        table->selectRow(CString(state));
    };
    useColour("/CSSliderBarPit", "");
    for (std::int32_t i : { kTrackFirst, kTrackMiddle, kTrackLast })
        prepareFrame(i);
    // A hidden shadow is neither prepared here nor drawn.
    if (!isShadowHidden) {
        useColour("/Shadow", "");
        prepareFrame(kShadow);
    }
    useColour("/CSSliderBar", isHover ? "Hover" : "");
    prepareFrame(kThumb);
    prepareFrame(kThumbDragged);
    return true;
}

void CSimpleSlider::drawAround(CDrawContext& context, std::int32_t layer, const std::int32_t* point,
                               std::int32_t areaIndex, bool fromPointAlong)
{
    // Frames stand centred on their points; the middle of the track starts at its point.
    const CImageFrameList& list = pieceLayers[layer];
    const std::int32_t along = isVertical ? 1 : 0;
    // Integer halves truncate, so an odd-sized frame sits half a pixel towards the top-left.
    std::int32_t corner[2] = { point[0] - list.width / 2, point[1] - list.height / 2 };
    if (fromPointAlong)
        corner[along] = point[along];
    drawImageLayers(context, list, corner[0], corner[1], areaIndex, false, false);
}

void CSimpleSlider::draw(CDrawContext& context)
{
    for (std::int32_t i : { kTrackFirst, kTrackMiddle, kTrackLast })
        drawAround(context, i, pieceAnchor[i], pieceArea[i], i == kTrackMiddle);
    const bool dragging = isDragging();
    // The shadow disappears while the thumb is dragged.
    if (!isShadowHidden && !dragging)
        drawAround(context, kShadow, thumbCentre, 1, false);
    drawAround(context, dragging ? kThumbDragged : kThumb, thumbCentre, 1, false);
}

CError* CSimpleSlider::setHover(bool hover)
{
    // Only a real change of hover causes a redraw.
    if (hover == isHover)
        return nullptr;
    isHover = hover;
    invalidate();
    return nullptr;
}

CError* CSimpleSlider::onMouseExit() { return setHover(false); }

CError* CSimpleSlider::onMouseMove(CAttrMap& params)
{
    if (CError* error = setHover(isOverThumb(getEventParamDouble(params, "x"), getEventParamDouble(params, "y"))))
        return addError(error, ZEL_HERE, getFullName());
    if (controller)
        controller->applyDrag(getEventParamBool(params, "is-shift") && !ctrlShiftAllGroups, false, true);
    if (CMultiChangeDisplay* display = multiChangeDisplay.resolve())
        if (CError* error = display->updateItems())
            return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSimpleSlider::onMousePress(CAttrMap& params)
{
    const double x = getEventParamDouble(params, "x");
    const double y = getEventParamDouble(params, "y");
    // A press off the thumb does nothing; the thumb never jumps to the pointer.
    if (!controller || !isOverThumb(x, y))
        return nullptr;
    CUIParam* param = controller->getParam();
    const EEveryGroupKeys groupKeys = everyGroupKeys(params);
    ctrlShiftAllGroups = groupKeys == EEveryGroupKeys::kCtrlShift;
    bool alt = groupKeys != EEveryGroupKeys::kNone;
    // Every group moves only where the parameter has groups: a value of the editor's own (no
    // bridge) or a parameter of one group has not.
    if (param && (!param->getBridge() || (param->isActive() && param->getBridge()->isSingleGroup())))
        alt = false;
    if (getEventParamBool(params, "is-double-click")) {
        // A double click resets element 0 through the controller and starts no edit.
        controller->resetElements(0, 1);
        return nullptr;
    }
    const CLayoutRect& total = getLastTotal();
    // Where inside the thumb the press landed; release puts the cursor back on that spot.
    pressOffset[0] = x - (thumbCentre[0] - total.x);
    pressOffset[1] = y - (thumbCentre[1] - total.y);
    controller->beginEdit(CUIParamController::kShift, 0, 1, nullptr, false, 0);
    // Twice the global drag rate, whatever the controller's sensitivity.
    CGlobalSettings* settings = globalSettings.resolve();
    const double backing = getSystemScale() > 0.0 ? getSystemScale() : 1.0;
    // For example, a global factor of 0.5 on a system scale of 2 gives 0.5. Without settings the
    // factor is 0.
    controller->dragFactor = 2.0 * (settings ? settings->getDragFactor() : 0.0) / backing;
    if (CMultiChangeDisplay* display = multiChangeDisplay.resolve()) {
        CError* error = display->setShown(alt);
        if (!error)
            error = display->updateItems();
        if (error)
            return addError(error, ZEL_HERE, getFullName());
    }
    invalidate();
    return nullptr;
}

CError* CSimpleSlider::onMouseRelease(CAttrMap&)
{
    if (!isDragging())
        return nullptr;
    controller->endEdit();
    if (CMultiChangeDisplay* display = multiChangeDisplay.resolve())
        if (CError* error = display->setShown(false))
            return addError(error, ZEL_HERE, getFullName());
    // The pointer reappears over the spot of the thumb that was grabbed.
    const CLayoutRect& total = getLastTotal();
    // The thumb has moved during the drag, so the saved offset is applied to its new centre.
    const double x = thumbCentre[0] - total.x + pressOffset[0];
    const double y = thumbCentre[1] - total.y + pressOffset[1];
    moveMouseCursorInView(x, y);
    isHover = isOverThumb(x, y);
    invalidate();
    return nullptr;
}

CError* CSimpleSlider::onMouseWheel(CAttrMap& params)
{
    if (controller)
        controller->applyWheel(0, 1, getEventParamBool(params, "is-shift"), getEventParamDouble(params, "delta"));
    return nullptr;
}

} // namespace zel
