/*
 * Places one caption per title of the ".scale" value list on an arc around the parent knob's
 * centre. A "values-changed" event from that list marks it dirty and lays out again. A layout with
 * a dirty list first matches the captions to the titles and sets their text; every layout then
 * places them, and each area update lays out too. With "use-small-circles" only every third slot
 * holds a caption, the others stay null, and the picture itself is not drawn.
 */
#include "UI/Controls/Knobs/CKnobLabels.h"

#include "Core/ObjectLookup.h"
#include "Other/GfxRounding.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Views/ViewArea.h"

#include <cmath>
#include <numbers>

namespace zel {

void CKnobLabels::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "scale-values-change", CKnobLabels, onScaleValuesChange);
}

CError* CKnobLabels::init()
{
    if (CError* error = CPicture::init())
        return addError(error, ZEL_HERE, getFullName());
    if (CObject* knob = getParent()) {
        // "center-x" and "center-y" are fractions of the knob's width and height, which
        // placeLabels multiplies out.
        centerX = knob->getAttrDouble("center-x");
        centerY = knob->getAttrDouble("center-y");
    }
    labelRadius = getAttrDouble("label-radius");
    useSmallCircles = getAttrBool("use-small-circles");
    return nullptr;
}

CError* CKnobLabels::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    scaleList.init(this, CString(".scale"), CString(), nullptr, CString());
    scaleList.listen(CString("values-changed"), CString("scale-values-change"));
    if (CError* error = onScaleValuesChange())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnobLabels::onScaleValuesChange()
{
    // Marking the list dirty makes a later layout rebuild it, even when this layout returns early.
    isLabelListDirty = true;
    if (CError* error = layoutLabels())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnobLabels::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CPicture::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = layoutLabels())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CKnobLabels::draw(CDrawContext& context)
{
    if (!useSmallCircles)
        CPicture::draw(context);
}

CError* CKnobLabels::matchSlotsTo(std::int32_t count)
{
    while (labels.count() < count) {
        const std::int32_t slot = labels.count();
        CCaption* caption = nullptr;
        // With small circles only slots 0, 3, 6 and so on get a caption, and the rest stay null:
        // seven titles give three captions.
        if (!useSmallCircles || slot % 3 == 0) {
            if (CError* error = createChild(caption, getAttrString("label-tag"), CString("label"), true))
                return error;
        }
        // If the slot cannot be stored, the new caption is released rather than left without an
        // owner, and an error is returned.
        if (!labels.add(caption)) {
            if (caption)
                caption->release();
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CKnobLabels_matchSlotsTo_OutOfMemory No memory for the labels.");
        }
    }
    // Every caption is named "label": each surplus one goes at once and by itself, never
    // through a lookup by name that could find a sibling still in use.
    while (labels.count() > count) {
        if (CCaption* caption = labels[labels.count() - 1])
            caption->release();
        labels.truncate(labels.count() - 1);
    }
    return nullptr;
}

CError* CKnobLabels::layoutLabels()
{
    CValueList* list = scaleList.resolve();
    // Without the list or a parent view it returns with the dirty flag still set, so a later
    // layout does the rebuild.
    if (!list || !getParentViewOfTree())
        return nullptr;
    const CStringArray& titles = list->getTitles();
    if (isLabelListDirty) {
        isLabelListDirty = false;
        if (CError* error = matchSlotsTo(titles.count()))
            return error;
        for (std::int32_t i = 0; i < labels.count(); ++i) {
            if (!labels[i])
                continue;
            if (CError* error = labels[i]->setAttrString(CString("title"), titles[i], true))
                return error;
        }
    }
    placeLabels();
    return nullptr;
}

void CKnobLabels::placeLabels()
{
    const std::int32_t n = labels.count();
    if (n == 0 || !area)
        return;
    const double s = area->getScale().totalScale;
    const CLayoutRect& knob = getParentViewOfTree()->getLastTotal();
    const CLayoutRect& own = getLastTotal();
    // The knob's centre in this view's own coordinates, snapped to pixels.
    const double cx = snapToPixel(knob.width * centerX + (knob.x - own.x));
    const double cy = snapToPixel(knob.height * centerY + (knob.y - own.y));
    for (std::int32_t i = 0; i < n; ++i) {
        CCaption* caption = labels[i];
        if (!caption || !caption->area)
            continue;
        // Labels are spread evenly over the arc, and a single label sits at its middle.
        const double t = n == 1 ? 0.5 : double(i) / (n - 1);
        // The arc spans 0.7 turn and runs over the top: t = 0 lies lower left, t = 0.5 straight up
        // and t = 1 lower right.
        const double a = 2.0 * std::numbers::pi * (0.15 + 0.7 * t) - std::numbers::pi / 2.0;
        double w = 0.0;
        double h = 0.0;
        caption->measureText(w, h, false);
        // The radius grows with the area's total scale, and each caption is centred on its point
        // by half its measured size.
        caption->area->setOuterBorderLeft(cx - snapToPixel(std::cos(a) * labelRadius * s + w / 2.0));
        caption->area->setOuterBorderTop(cy - snapToPixel(std::sin(a) * labelRadius * s + h / 2.0));
    }
}

} // namespace zel
