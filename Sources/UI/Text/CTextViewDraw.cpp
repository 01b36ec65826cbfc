// The text view follows its area, sizes itself to its text, scrolls, and draws: prepare tints
// one image per visible glyph on the main thread, draw only fills and copies.

#include "UI/Text/CTextView.h"

#include "Core/Rounding.h"
#include "Other/Color.h"
#include "Other/GfxRounding.h"
#include "Other/ImageLayer.h"
#include "UI/Binding/DynList.h"
#include "UI/Palette/DynamicColor.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Views/WindowRenderer.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// True when a and b differ by more than about one double epsilon relative to the larger magnitude.
// Two zeros count as equal; zero against any nonzero value counts as different.
bool differs(double a, double b) { return std::fabs(a - b) > 2.2204461e-16 * std::max(std::fabs(a), std::fabs(b)); }

// Indexed like slotColors and like the colour table's first three slots: 0 hover fill, 1
// selected-row fill, 2 selected-row text. prepare reads table slot i only while attribute i is
// non-empty.
const char* const kSlotColourAttrs[3] = { "paragraph-hover-color", "paragraph-select-color",
                                          "paragraph-select-text-color" };

} // namespace

double CTextView::textTop() const { return area ? area->value(CViewArea::InnerBorderTop) : 0.0; }

// Scans the paragraphs and stops at the first one with a sub-list in the dynamic source. It then
// returns the arrow's ink right edge, scaled and rounded up. Example: x 2, width 10, scale 1.5,
// invScale 0.5 gives 12 × 0.75 = 9. Without an arrow image or a dynamic source the room is 0.
double CTextView::arrowRoom()
{
    CDynList* list = listArrow ? dynamicSource() : nullptr;
    if (!list)
        return 0.0;
    for (std::int32_t k = 0; k < wrapper->getParagraphCount(); ++k)
        if (list->getSubListId(listId, k) != -1)
            return std::ceil((listArrow->x + listArrow->width) * windowScale() * listArrow->invScale);
    return 0.0;
}

// The arrow room widens the right border, so the text wraps or is cut before the arrow column
// rather than under it.
void CTextView::syncWrapperBorders()
{
    if (!area)
        return;
    wrapper->setInnerBorders(area->value(CViewArea::InnerBorderLeft),
                             area->value(CViewArea::InnerBorderRight) + arrowRoom(),
                             area->value(CViewArea::InnerBorderTop), area->value(CViewArea::InnerBorderBottom));
}

CError* CTextView::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    // The base update runs first, so the area values read below are already the new ones.
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    syncWrapperBorders();
    bool relayout = false;
    // With a maximum height, the view's "height" follows the text up to that maximum. It is
    // recomputed only when the text height changes. Example: maximum 100 and text of 105 layout
    // units gives 108 > 105, so the height is 105.3. Text of 120 is capped at 100, or at the
    // whole-lines height when sized in items.
    if (maxTextHeight > 1.0) {
        double width = 0.0;
        double height = 0.0;
        wrapper->getTextSize(width, height);
        if (differs(height, lastTextHeight)) {
            lastTextHeight = height;
            // The wrapper measures in window pixels; dividing by the scale gives layout units.
            const double h = height / windowScale();
            const double limit = wholeLines ? wholeLinesHeight(maxTextHeight) : maxTextHeight;
            if (CError* error = setAttrDouble(CString("height"), maxTextHeight + 8.0 > h ? h + 0.3 : limit, true))
                return addError(error, ZEL_HERE, getFullName());
            relayout = true;
        }
    }
    // The wrapper gets the total width and the clip height only when they change, and only a
    // change asks the area for a content update.
    if (differs(total.width, wrapper->getWidth())) {
        wrapper->setWidth(total.width);
        relayout = true;
    }
    if (differs(clip.height, wrapperHeight)) {
        wrapperHeight = clip.height;
        wrapper->setHeight(clip.height);
        relayout = true;
    }
    if (relayout)
        area->requestContentUpdate();
    // Runs after the sizes are final, so the hover, selection and caret rectangles match the new
    // layout.
    syncDrawAreas();
    // An edit box or virtual keyboard requested earlier is opened here, once the area and drawing
    // rects are current.
    if (editBoxPending) {
        if (CError* error = openEditBox())
            return addError(error, ZEL_HERE, getFullName());
    }
    if (keyboardPending) {
        if (CError* error = openVirtualKeyboard())
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// Line-index entries are walked in order of their top, in window pixels. Each bottom is converted
// to layout units, and the walk stops at the first line that overflows. Example: scale 2, tops 0,
// 40, 80, slot height 40 give bottoms 20, 40, 60. With a limit of 50 the result is 40.
double CTextView::wholeLinesHeight(double limit)
{
    const double s = windowScale();
    double bottom = 0.0;
    for (const auto& [top, line] : wrapper->getLineIndex()) {
        const double end = (top + line->slotHeight) / s;
        if (end > limit)
            break;
        bottom = end;
    }
    return bottom > 0.0 ? bottom : limit;
}

// Compares each line top with offset × text height and keeps the closest; on a tie the earlier
// line stays. Example: height 200, tops 0, 40, 80, offset 0.3 (target 60). 40 and 80 are both 20
// away, so 40 is kept and the result is 0.2.
double CTextView::lineStartOffset(double offset)
{
    double width = 0.0;
    double height = 0.0;
    wrapper->getTextSize(width, height);
    if (height <= 0.0)
        return offset;
    double nearest = 0.0;
    for (const auto& entry : wrapper->getLineIndex())
        if (std::fabs(entry.first - offset * height) < std::fabs(nearest - offset * height))
            nearest = entry.first;
    return nearest / height;
}

void CTextView::syncDrawAreas()
{
    // Needs the view's two areas plus caret, hover, selected and three selection areas, eight in
    // all; with fewer it does nothing.
    if (!area || getAreaCount() < kSelectionArea + 3)
        return;
    const double top = textTop();
    const double width = getLastTotal().width;
    const std::int32_t hovered = wrapper->getHoveredParagraph();
    const std::int32_t selected = wrapper->getSelectedParagraph();
    // Fills an area with a paragraph's full-width row, relative to the text top. An index out of
    // range clears the area instead.
    auto paragraphArea = [&](std::int32_t index, std::int32_t areaIndex) {
        if (index < 0 || index >= wrapper->getParagraphCount()) {
            clearAreaRect(areaIndex);
            return;
        }
        const CTextParagraph& paragraph = wrapper->getParagraph(index);
        setAreaRect(areaIndex, 0.0, top + paragraph.y, width, paragraph.height);
    };
    // The hover row shows only for a paragraph whose source text CDynamicColor treats as a hover
    // name, and never on the selected paragraph.
    const bool hoverable = hovered >= 0 && CDynamicColor::isHoverName(wrapper->getParagraph(hovered).sourceText);
    paragraphArea(hovered != selected && hoverable ? hovered : -1, kHoverArea);
    paragraphArea(selected, kSelectedArea);
    bool visible = false;
    const CTextRect(&rects)[3] = wrapper->getSelectionRects();
    // The wrapper's three selection rectangles each go to their own area. Any rectangle of at
    // least 1e-5 in both sides counts as visible.
    for (std::int32_t i = 0; i < 3; ++i) {
        const CTextRect& r = rects[i];
        setAreaRect(kSelectionArea + i, r.x, top + r.y, r.width, r.height);
        visible = visible || (r.width >= 1e-5 && r.height >= 1e-5);
    }
    const CTextPosition& caret = wrapper->getCaret();
    // The caret area is 2 pixels wide and as tall as the slot of the line holding the caret; it is
    // cleared while the caret is hidden.
    const CTextLine* line = wrapper->isCaretVisible() ? wrapper->lineAt(true, caret.y) : nullptr;
    if (line) {
        setAreaRect(kCaretArea, caret.x, top + line->y, 2.0, line->slotHeight);
        visible = true;
    } else {
        clearAreaRect(kCaretArea);
    }
    // editingVisuals is only ever set here, never cleared, so draw keeps painting these areas once
    // a selection or caret has shown.
    if (visible)
        editingVisuals = true;
}

CError* CTextView::updateTextMetrics()
{
    syncWrapperBorders();
    double width = 0.0;
    double height = 0.0;
    wrapper->getTextSize(width, height);
    const double s = windowScale();
    // A wrapped view takes its width from the layout; only an unwrapped one reports the width its
    // text asks for.
    if (!wrapped) {
        // The width the text asks for, whatever an ellipsis cut of it for the width it has now;
        // the arrows of sub-lists keep their own room after it.
        width = wrapper->getNaturalWidth() + arrowRoom();
        if (!wrapper->isReadOnly())
            width += 2.0; // room for the caret
        if (CError* error = setAttrDouble(CString("compact-width"), width / s, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    // Rounded up in window pixels before conversion, so the compact height never cuts a partial
    // pixel row.
    if (CError* error = setAttrDouble(CString("compact-height"), std::ceil(height) / s, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = updateScrollRatios())
        return addError(error, ZEL_HERE, getFullName());
    wrapper->refreshCaret();
    // While the scroll deadline lies after the current frame time, each re-measure scrolls to the
    // target paragraph again. Factor 1 leaves a paragraph that is already at the top alone.
    if (scrollDeadline > frameTime()) {
        if (CError* error = scrollToParagraph(1.0))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CTextView::updateScrollRatios()
{
    const CLayoutRect& visible = getLastClip();
    // Skipped for a view that does not scroll and before the clip has any height.
    if (!scrollable || !area || visible.height < 1.0)
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    wrapper->getTextSize(width, height);
    const double totalWidth = roundToWhole(area->value(CViewArea::InnerBorderLeft) + area->value(CViewArea::InnerBorderRight) + width);
    const double totalHeight = roundToWhole(area->value(CViewArea::InnerBorderTop) + area->value(CViewArea::InnerBorderBottom) + height);
    struct Axis {
        double visible;
        double total;
        const char* offset;
        const char* ratio;
    };
    for (const Axis& axis : { Axis { visible.width, totalWidth, "offset-x", "ratio-x" },
                              Axis { visible.height, totalHeight, "offset-y", "ratio-y" } }) {
        // Ratio is the visible share of the content, snapped to 1 above 0.99, and 1 for content of
        // at most one pixel. Example: visible 300 of 1000 gives 0.3, and an offset above 0.7 is
        // pulled back to 0.7.
        double ratio = axis.total > 1.0 ? std::clamp(axis.visible / axis.total, 0.0, 1.0) : 1.0;
        if (ratio > 0.99)
            ratio = 1.0;
        if (getAttrDouble(axis.offset) > 1.0 - ratio) {
            if (CError* error = setAttrDouble(CString(axis.offset), 1.0 - ratio, true))
                return addError(error, ZEL_HERE, getFullName());
        }
        if (CError* error = setAttrDouble(CString(axis.ratio), ratio, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    // One wheel step of the vertical bar is one line: the scaled half line-height modifier,
    // rounded and doubled, plus the rounded-up ascent and descent, as a share of the visible
    // height. Example: modifier 2, scale 1, ascent plus descent 13.4 gives 2 + 14 = 16; over 320
    // that is 0.05.
    if (CObject* bar = findObjectByPath(CString(".scroller-v.bar"))) {
        const double s = windowScale();
        const double line = 2.0 * roundToWhole(getAttrDouble("line-height-modifier") * 0.5 * s)
                            + std::ceil(wrapper->getAscent() + wrapper->getDescent());
        if (CError* error = bar->setAttrDouble(CString("scroll-step-size"), line / visible.height, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = requestUpdateScroller())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::scrollToParagraph(double factor)
{
    const CLayoutRect& visible = getLastClip();
    if (scrollTargetParagraph < 0 || visible.height < 1.0)
        return nullptr;
    const double ratio = scrollable && area ? area->value(CViewArea::ScrollRatioY) : 1.0;
    double offset = 1.0 - ratio;
    // A target past the last paragraph leaves the offset at its maximum, the end of the text.
    if (scrollTargetParagraph < wrapper->getParagraphCount()) {
        const double top = wrapper->getParagraph(scrollTargetParagraph).y;
        if (factor != 0.0 && top <= 1.0)
            return nullptr;
        // Centres the span from the paragraph's top to the next paragraph's top; a next top below
        // 1 collapses the span to the paragraph's own top.
        double bottom = wrapper->getParagraph(scrollTargetParagraph + 1).y;
        if (bottom < 1.0)
            bottom = top;
        double width = 0.0;
        double height = 0.0;
        wrapper->getTextSize(width, height);
        // Example: top 200, bottom 240, visible 100, text 1000 gives (220 − 50) / 1000 = 0.17,
        // then clamped to [0, 1 − ratio].
        offset = ((top + bottom) * 0.5 - visible.height * 0.5) / height;
        if (wholeLines)
            offset = lineStartOffset(offset);
        offset = std::max(0.0, std::min(1.0 - ratio, offset));
    }
    if (CError* error = setAttrDouble(CString("offset-y"), offset, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = requestUpdateScroller())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onMouseWheel(CAttrMap& params)
{
    // A wheel turn ends editing.
    if (CWindowRenderer* window = getWindow())
        window->focusGraceTime = 0.0;
    // The grace time is zeroed first, so the focus loss that follows is not held off.
    if (CError* error = focusLost())
        return addError(error, ZEL_HERE, getFullName());
    if (!scrollable || getState() < kInitChildsDone)
        return nullptr;
    if (CError* error = forwardMouseWheel(params))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = updateViewArea())
        return addError(error, ZEL_HERE, getFullName());
    double x = 0.0;
    double y = 0.0;
    const CLayoutRect& total = getLastTotal();
    // After scrolling, the content under the pointer has moved; the hover is re-run at the
    // pointer, in text coordinates, while the pointer is inside the view.
    if (getMousePosition(x, y, false, false) && x >= 0.0 && x < total.width && y >= 0.0 && y < total.height)
        wrapper->onPointerMove(false, x, y - textTop());
    return nullptr;
}

// --- Preparing and painting

bool CTextView::prepare()
{
    CView::prepare();
    const CLayoutRect& total = getLastTotal();
    // A pointer move saved in window coordinates is applied here, relative to the view and text
    // top, and then cleared; (0, 0) means none is pending.
    if (deferredHoverX != 0.0 || deferredHoverY != 0.0) {
        wrapper->onPointerMove(false, deferredHoverX - total.x, deferredHoverY - total.y - textTop());
        deferredHoverX = 0.0;
        deferredHoverY = 0.0;
    }
    syncDrawAreas();
    CViewColorTable* table = getColorTable();
    for (std::int32_t i = 0; i < 3; ++i)
        slotColors[i] = table && !getAttrString(kSlotColourAttrs[i]).isEmpty() ? table->getColor(i) : nullptr;

    // Layout runs before the line index is read, so the prepared records match the current lines.
    wrapper->updateLayout();
    const CLayoutRect& clip = getLastClip();
    const double baseY = double(roundHalfAway(total.y + textTop()));
    // The clip top in text coordinates, the same frame as the line index's keys.
    const double top = clip.y - (total.y + textTop());
    const auto& index = wrapper->getLineIndex();
    // upper_bound finds the first line starting below the clip top; stepping back one keeps the
    // line that straddles it. Example: tops 0, 40, 80 and clip top 50 find 80 and step back to 40.
    auto first = std::upper_bound(index.begin(), index.end(), top,
                                  [](double y, const auto& entry) { return y < entry.first; });
    if (first != index.begin())
        --first;
    std::size_t count = 0;
    for (auto it = first; it != index.end() && it->first < top + clip.height; ++it)
        ++count;
    // Records are resized rather than rebuilt, and each keeps its line top so that draw can clip
    // by the dirty rectangle.
    preparedLines.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        preparedLines[i].indexKey = first[std::ptrdiff_t(i)].first;
        prepareLine(*first[std::ptrdiff_t(i)].second, preparedLines[i], total.x - textShift(), baseY, clip.x,
                    clip.width);
    }
    prepareRemoveGlyph(baseY);
    return true;
}

void CTextView::prepareLine(const CTextLine& line, CLineRecord& record, double originX, double baseY, double clipX,
                            double clipWidth)
{
    const std::int32_t paragraphIndex = std::int32_t(line.paragraph);
    const CTextParagraph& paragraph = wrapper->getParagraph(paragraphIndex);
    const bool selected = paragraphIndex == wrapper->getSelectedParagraph();
    const double opacity = paragraph.disabled ? disabledOpacity : 1.0;
    CViewColorTable* table = getColorTable();
    record.hasRule = false;
    record.showsArrow = false;
    CDynList* list = listArrow ? dynamicSource() : nullptr;
    if (list && list->getSubListId(listId, paragraphIndex) != -1)
        record.showsArrow = true;

    // Runs are walked left to right accumulating x; a space also adds the line's justification
    // extra after its own right edge.
    double x = originX + line.x;
    std::size_t visible = 0;
    bool started = false;
    record.glyphs.resize(line.runs.size());
    for (const CTextRun& run : line.runs) {
        const double left = x;
        x += run.advance;
        const double right = x;
        if (run.isSpace)
            x += line.justifyExtra;
        // Records start at the first run reaching the clip's left edge, or at a rule, and stop at
        // the first run starting past its right edge. Rules are never cut off there.
        if (!started && (right >= clipX || run.isRule))
            started = true;
        if (!started)
            continue;
        if (left >= clipX + clipWidth && !run.isRule)
            break;
        record.hasRule = record.hasRule || run.isRule;
        CGlyphRecord& glyph = record.glyphs[visible++];
        glyph.left = left;
        glyph.right = right;
        glyph.x = toPixel(left);
        glyph.y = toPixel(run.y + line.y + baseY + line.baselineShift);
        // An image with more than eight layers draws only its first eight.
        glyph.layerCount = run.image ? std::min(run.image->layers.count(), kMaxGlyphLayers) : 0;
        // Colour rules: in the selected paragraph, text and style-following runs take the
        // selected-text colour. A run with its own colour index takes a palette colour per layer.
        // Every other run takes table slot 3 plus its colour style.
        const bool selectedText = selected && slotColors[2] && (run.isText || run.followsStyleColor);
        const bool ownColour = !selectedText && !run.followsStyleColor && run.colorIndex >= 0;
        const CColor* colour = selectedText ? slotColors[2] : nullptr;
        if (!selectedText && !ownColour)
            colour = table ? table->getColor(3 + std::int32_t(run.colorStyle)) : nullptr;
        for (std::int32_t k = 0; k < glyph.layerCount; ++k) {
            CImageLayer& layer = *run.image->layers.get(k);
            const CColor* layerColour = ownColour ? paletteColour(paragraph, run.colorIndex, layer.colorIndex) : colour;
            getTintedImage(glyph.images[k], layer, layerColour, true, false, opacity);
        }
    }
    // Shrinks to the runs actually recorded; the earlier resize only reserved one record per run.
    record.glyphs.resize(visible);

    if (record.showsArrow) {
        const double s = windowScale();
        // The arrow's ink, offset included and rounded up, ends at the view's right edge.
        const double inkRight = std::ceil((listArrow->x + listArrow->width) * s * listArrow->invScale);
        // The arrow is centred vertically in the line's slot, after the baseline shift.
        const double h = std::trunc(listArrow->height * s * listArrow->invScale);
        record.arrowX = roundHalfAway(originX + getLastTotal().width - inkRight);
        record.arrowY = roundHalfAway(line.y + baseY + line.baselineShift + (line.slotHeight - h) * 0.5);
        // In the colour of the row's text, which every row state keeps readable.
        const CColor* colour = selected && slotColors[2] ? slotColors[2] : (table ? table->getColor(3) : nullptr);
        getTintedImage(record.arrowImage, const_cast<CImageLayer&>(*listArrow), colour, true, false, opacity);
    }
}

const CColor* CTextView::paletteColour(const CTextParagraph& paragraph, std::int32_t nameIndex,
                                       std::int32_t layerIndex)
{
    CViewColorTable* table = getColorTable();
    CDynamicPalette* palette = table ? table->getPalette() : nullptr;
    // A name index past the paragraph's colour names gives null, as does a missing palette.
    if (!palette || nameIndex >= paragraph.colorNames.count())
        return nullptr;
    // A layer past the first of a palette-tinted image takes the colour's numbered companion.
    CString name = paragraph.colorNames[nameIndex];
    if (layerIndex != 0)
        name = name + "[" + CString::fromInt(layerIndex) + "]";
    return palette->getColor(name, 0.0);
}

void CTextView::prepareRemoveGlyph(double baseY)
{
    const std::int32_t hovered = wrapper->getHoveredParagraph();
    // The box is emptied when there is no remove glyph or no hovered paragraph in range, which
    // also turns off the glyph masking in draw.
    if (!removeGlyph || hovered < 0 || hovered >= wrapper->getParagraphCount()) {
        removeGlyphBox = CGlyphBox {};
        return;
    }
    const double s = windowScale();
    const CTextParagraph& paragraph = wrapper->getParagraph(hovered);
    const bool selected = hovered == wrapper->getSelectedParagraph();
    const CDrawingArea* row = getArea(selected ? kSelectedArea : kHoverArea);
    // The glyph sits against the right of the hover or selected row area, falling back to the
    // view's right edge when that area is missing.
    const double right = row ? double(row->requested.x + row->requested.width) : getLastTotal().x + getLastTotal().width;
    CGlyphBox& box = removeGlyphBox;
    box.width = std::int32_t(std::trunc((removeGlyph->x + removeGlyph->width) * s * removeGlyph->invScale));
    box.height = std::int32_t(std::trunc((removeGlyph->y + removeGlyph->height) * s * removeGlyph->invScale));
    // Example: scale 2, glyph ink width 10 after scaling, row right 300 gives x = 300 − 10 − 8 =
    // 282. The glyph is centred vertically on the paragraph.
    box.x = std::int32_t(std::trunc(right - box.width - 4.0 * s));
    box.y = toPixel((std::trunc(paragraph.height) - box.height) * 0.5 + std::trunc(paragraph.y + baseY));
    CViewColorTable* table = getColorTable();
    const CColor* colour = selected ? slotColors[2] : (table ? table->getColor(3) : nullptr);
    getTintedImage(box.image, const_cast<CImageLayer&>(*removeGlyph), colour, false, false, 1.0);
}

void CTextView::draw(CDrawContext& context)
{
    const CDrawingArea* content = getArea(1);
    CPixelRect visible;
    if (!content || !CViewArea::intersectClip(*content, context, visible))
        return;
    // Order: fills first, then glyphs and arrows, then selection and caret, and the remove glyph
    // last, on top of everything.
    if (wrapper->getSelectedParagraph() >= 0 && slotColors[1] && !isDisabledInTree())
        fillArea(context, kSelectedArea, slotColors[1], 255);
    if (slotColors[0])
        fillArea(context, kHoverArea, slotColors[0], 255);

    const double originY = getLastTotal().y + textTop();
    const double top = double(context.windowRect.y + context.clip.y) - originY;
    const double bottom = top + double(context.clip.height);
    const double left = double(context.windowRect.x + context.clip.x);
    const double right = left + double(context.clip.width);
    const double s = windowScale();
    const CGlyphBox& box = removeGlyphBox;
    for (std::size_t i = 0; i < preparedLines.size(); ++i) {
        const CLineRecord& line = preparedLines[i];
        // A line is skipped while the next line also starts at or above the dirty rectangle's top.
        // The loop stops at the first line starting below its bottom.
        if (i + 1 < preparedLines.size() && preparedLines[i + 1].indexKey <= top)
            continue;
        if (line.indexKey > bottom)
            break;
        for (const CGlyphRecord& glyph : line.glyphs) {
            // Runs ending left of the rectangle are skipped unless the line has a rule; the first
            // run starting past its right edge ends the line.
            if (glyph.right < left && !line.hasRule)
                continue;
            if (glyph.left >= right)
                break;
            // A glyph whose origin falls inside the remove glyph's vertical span and right of its
            // box minus 16 × scale is not drawn, clearing room around the glyph. Example: box x
            // 282 at scale 2 hides glyphs from x 251 on.
            const bool underGlyph = box.width > 0 && glyph.y > box.y && glyph.y < box.y + box.height
                                    && glyph.x > box.x - 16.0 * s;
            for (std::int32_t k = 0; k < glyph.layerCount && !underGlyph; ++k)
                if (glyph.images[k])
                    context.target->drawLayer(glyph.images[k]->draw, glyph.x - context.windowRect.x,
                                              glyph.y - context.windowRect.y, context.clip);
        }
        if (line.showsArrow && line.arrowImage)
            context.target->drawLayer(line.arrowImage->draw, line.arrowX - context.windowRect.x,
                                      line.arrowY - context.windowRect.y, context.clip);
    }
    if (editingVisuals) {
        for (std::int32_t i = 0; i < 3; ++i)
            drawAreaHighlight(context, kSelectionArea + i);
        drawAreaHighlight(context, kCaretArea);
    }
    if (box.width > 0 && box.image)
        context.target->drawLayer(box.image->draw, box.x - context.windowRect.x, box.y - context.windowRect.y,
                                  context.clip);
}

} // namespace zel
