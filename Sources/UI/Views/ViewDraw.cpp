// CView: the drawing helpers of views (areas, fills, image-set frames, tinted images, tiling)
// and the painting of one view into a sector with its opacity and the crossfade of its looks.

#include "Core/Log.h"

#include "Core/Rounding.h"
#include "Other/Color.h"
#include "Other/ImageSet.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Views/ViewStateTable.h"
#include "UI/Windows/WindowSharedData.h"

#include <cmath>

namespace zel {

namespace {

// Views draw nothing below this opacity and paint straight into the sector above it.
constexpr double kOpaqueThreshold = 0.99;
// A look of a crossfade is drawn only above this weight.
constexpr double kMinLookWeight = 0.01;

// The size of a layer in window pixels at the scale it is drawn at.
std::int32_t scaledExtent(const CImageLayer& layer, double scale, std::int32_t offset, std::int32_t size)
{
    // Example: invScale 0.5, scale 2, offset 3, size 10 gives 13; the conversion truncates toward
    // zero.
    return std::int32_t(layer.invScale * scale * double(offset + size));
}

} // namespace

bool CViewArea::intersectClip(const CDrawingArea& record, const CDrawContext& context, CPixelRect& r)
{
    const CPixelRect& rect = record.current;
    // Converts the area from window coordinates to the context's by subtracting windowRect, then
    // intersects it with the clip.
    const std::int32_t left = std::max(rect.x - context.windowRect.x, context.clip.x);
    const std::int32_t top = std::max(rect.y - context.windowRect.y, context.clip.y);
    const std::int32_t right = std::min(rect.x - context.windowRect.x + rect.width, context.clip.x + context.clip.width);
    const std::int32_t bottom = std::min(rect.y - context.windowRect.y + rect.height, context.clip.y + context.clip.height);
    // An empty intersection returns false and leaves r unchanged.
    if (right - left <= 0 || bottom - top <= 0)
        return false;
    r = CPixelRect { left, top, right - left, bottom - top };
    return true;
}

// --- Painting a view

void CView::renderView(CDrawContext& context)
{
    CLinearBitmap* const sectorTarget = context.target;
    const double opacity = effectiveOpacity;
    // Below the threshold, the view is drawn onto a copy of the sector's clip and blended back at
    // its opacity; at or above it, the view paints straight into the sector.
    const bool layered = opacity < kOpaqueThreshold;
    if (layered) {
        // The layer starts as a copy of the sector, so pixels the view leaves alone come back
        // unchanged after the blend.
        context.opacityLayer.copyRectFrom(*sectorTarget, context.clip);
        // Without memory for the layer the view is left out of this paint.
        if (!context.opacityLayer.hasSizeOf(*sectorTarget)) {
            context.incomplete = true;
            return;
        }
        context.target = &context.opacityLayer;
    }
    CLinearBitmap* const base = context.target;

    // The colour rows were chosen by prepare on the main thread: sectors painted at the same
    // time never switch the table's current row under each other.
    const CViewStateTable* table = getStateTable();
    // Without memory for the cross-fade's layers the view shows its current look alone.
    const auto takeLayer = [&](CLinearBitmap& layer) {
        layer.copyRectFrom(*base, context.clip);
        const bool taken = layer.hasSizeOf(*base);
        context.incomplete |= !taken;
        return taken;
    };
    // The plain single-look path runs when there is no state table, no colour morph, or no memory
    // for the outgoing layer.
    if (!table || !table->colorMorphActive || !takeLayer(context.outgoingLayer)) {
        context.rangeName = table ? &table->current.imageSetRange : nullptr;
        context.colorRow = currentLookRow;
        draw(context);
    } else {
        // f is the weight of the incoming look. Example f = 0.25: the outgoing look is blended
        // into base at 0.75, then the incoming look at 0.25. With f = 0.005 the incoming look is
        // skipped.
        const double f = table->fraction;
        context.target = &context.outgoingLayer;
        context.rangeName = &table->current.imageSetRange;
        if (1.0 - f > kMinLookWeight) {
            context.colorRow = currentLookRow;
            draw(context);
            base->blendRectFrom(context.outgoingLayer, context.clip, 1.0 - f);
        }
        context.target = &context.incomingLayer;
        context.rangeName = &table->next.imageSetRange;
        // The incoming layer is copied from base after the outgoing blend, so it starts from the
        // partly faded result.
        if (f > kMinLookWeight && takeLayer(context.incomingLayer)) {
            context.colorRow = nextLookRow;
            draw(context);
            base->blendRectFrom(context.incomingLayer, context.clip, f);
        }
    }
    // The sector is restored as target before the highlight and the final opacity blend.
    context.target = sectorTarget;
    if (debugArea)
        drawAreaHighlight(context, 1);
    if (layered)
        sectorTarget->blendRectFrom(context.opacityLayer, context.clip, effectiveOpacity);
}

// --- Areas

void CView::fillArea(CDrawContext& context, std::int32_t index, const CColor* colour, std::uint32_t level)
{
    CPixelRect r = context.clip;
    // Index 1 skips the area lookup and fills the whole clip; any other index is narrowed to that
    // area, and nothing is filled when it has no record or misses the clip.
    if (index != 1) {
        const CDrawingArea* record = getArea(index);
        if (!record || !CViewArea::intersectClip(*record, context, r))
            return;
    }
    // A disabled view replaces the given colour with the table's disabled colour when there is
    // one.
    if (drawDisabled && colorTable && colorTable->getDisabledColor())
        colour = colorTable->getDisabledColor();
    if (colour)
        context.target->fillRect(r, *colour, level, effectiveDrawOpacity);
}

void CView::drawAreaHighlight(CDrawContext& context, std::int32_t index)
{
    CPixelRect r;
    const CDrawingArea* record = getArea(index);
    if (record && CViewArea::intersectClip(*record, context, r))
        context.target->xorRect(r, 255, 255, 255, 64);
}

void CView::drawLine(CDrawContext& context, std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by,
                     const CColor* colour, std::uint32_t level, double opacity)
{
    if (!colour)
        return;
    // Weight on a 32768 scale: opacity 0.5 with an opaque colour gives 16384. Lines below 129 are
    // not drawn.
    const std::int32_t weight = std::int32_t(roundToWhole(opacity * 32768.0 * colour->getOpacity()));
    if (weight < 129)
        return;
    const std::uint8_t white[4] = { 255, 255, 255, 255 };
    // A level above 255 or a colour without a ramp draws in white.
    const std::uint8_t* rgb = level <= 255 && colour->getRamp() ? colour->getEntry(std::int32_t(level)) : white;
    const CPixelRect& clip = context.clip;
    // Only horizontal lines (ay taken as y) and vertical ones are drawn; both ends are inclusive,
    // hence the far clip edge minus 1.
    if (ax != bx) {
        const std::int32_t y = ay - context.windowRect.y;
        std::int32_t x1 = std::max(std::min(ax, bx) - context.windowRect.x, clip.x);
        std::int32_t x2 = std::min(std::max(ax, bx) - context.windowRect.x, clip.x + clip.width - 1);
        if (y >= clip.y && y < clip.y + clip.height && x1 <= x2)
            context.target->drawHLine(x1, x2, y, rgb[0], rgb[1], rgb[2], weight);
    } else {
        const std::int32_t x = ax - context.windowRect.x;
        std::int32_t y1 = std::max(std::min(ay, by) - context.windowRect.y, clip.y);
        std::int32_t y2 = std::min(std::max(ay, by) - context.windowRect.y, clip.y + clip.height - 1);
        if (x >= clip.x && x < clip.x + clip.width && y1 <= y2)
            context.target->drawVLine(x, y1, y2, rgb[0], rgb[1], rgb[2], weight);
    }
}

void CView::selectFillRoutine(CShapeDraw& shape, bool antiAliased, bool graph, bool filled, double gradientStart,
                              double gradientPeak, double gradientSplit, bool weightMode) const
{
    // Scales the shape's opacity on every call, so each shape should pass through here once.
    shape.opacity *= effectiveDrawOpacity;
    // Fewer than two points draw nothing. Anti-aliased shapes need a pen. The gradient settings
    // apply only to filled, non-anti-aliased graphs, spanning the view's last total height.
    if (shape.pointCount <= 1) {
        shape.routine = &CLinearBitmap::drawNothing;
    } else if (antiAliased) {
        if (!shape.pen)
            shape.routine = &CLinearBitmap::drawNothing;
        else
            shape.routine = graph ? &CLinearBitmap::strokeGraph : &CLinearBitmap::strokePolyline;
    } else if (!graph) {
        shape.routine = &CLinearBitmap::drawPolyline;
    } else if (!filled) {
        shape.routine = &CLinearBitmap::drawGraph;
    } else {
        shape.routine = &CLinearBitmap::drawGraphFilled;
        shape.gradientSpan = lastTotal.height;
        shape.gradientOrigin = lastTotal.y;
        shape.gradientStart = gradientStart;
        shape.gradientPeak = gradientPeak;
        shape.gradientSplit = gradientSplit;
        shape.weightMode = weightMode;
    }
}

// --- Image-set frames

const CString& CView::getRangeName() const
{
    const CViewStateTable* table = getStateTable();
    // A non-empty range of the current look wins over the "image-set-range" attribute.
    if (table && !table->current.imageSetRange.isEmpty())
        return table->current.imageSetRange;
    return getAttrString("image-set-range");
}

CImageRange CView::findImageSetRange(const CString& name) const
{
    if (!imageSet)
        return {};
    const auto* node = imageSet->getRanges().find(name.isEmpty() ? getRangeName() : name);
    return node ? node->value : CImageRange {};
}

const CImage* CView::findImageSetFrame(std::int32_t index, bool relative) const
{
    if (!imageSet)
        return nullptr;
    // A relative index counts from the first frame of the current range; an index outside the set
    // gives null.
    if (relative)
        index += findImageSetRange(CString()).first;
    return index >= 0 && index < imageSet->getImageCount() ? imageSet->getImage(index) : nullptr;
}

void CView::getImageSetImage(std::int32_t index, bool relative, CColor*& colour, std::int32_t& level)
{
    colour = nullptr;
    level = 0;
    // Only the first layer of the frame is used, and a null frame or a frame without layers leaves
    // colour null and level 0.
    const CImageLayer* layer = firstLayer(findImageSetFrame(index, relative));
    if (!layer || !colorTable)
        return;
    colour = colorTable->getColor(layer->colorIndex);
    level = layer->layerLevel;
}

void CView::getImageSetFrameSize(std::int32_t index, bool relative, std::int32_t& width, std::int32_t& height,
                                 bool scaled) const
{
    width = height = 0;
    const CImageLayer* layer = firstLayer(findImageSetFrame(index, relative));
    if (!layer)
        return;
    // The unscaled size is requested by passing scaled = false, which uses a scale of 1.
    const double s = scaled ? area->getScale().totalScale : 1.0;
    width = scaledExtent(*layer, s, layer->x, layer->width);
    height = scaledExtent(*layer, s, layer->y, layer->height);
}

void CView::prepareImageSetFrame(CImageFrameList& list, std::int32_t index, bool relative, bool ignoreColorOpacity,
                                 const CColor* colour, double opacity)
{
    const CImage* frame = findImageSetFrame(index, relative);
    // The count is reset first, so a missing frame or a failed grow leaves an empty list.
    list.count = 0;
    if (!frame)
        return;
    const std::int32_t layerCount = frame->layers.count();
    if (layerCount == 0 || !list.images.growToAtLeast(layerCount))
        return;
    // Updated before the disabled colour is read, so that colour comes from the current palette.
    if (colorTable)
        colorTable->update();
    CColor* disabled = drawDisabled && colorTable ? colorTable->getDisabledColor() : nullptr;
    for (std::int32_t i = 0; i < layerCount; ++i) {
        CImageLayer& layer = frame->layers[i];
        const CColor* layerColour = nullptr;
        // An explicit colour tints only layer 0; every other layer takes the disabled colour or
        // its slot's colour.
        if (i == 0 && colour)
            layerColour = colour;
        else if (disabled)
            layerColour = disabled;
        else if (colorTable)
            layerColour = colorTable->getSlotColor(layer.colorIndex);
        getTintedImage(list.images[i], layer, layerColour, false, ignoreColorOpacity, opacity);
    }
    list.count = layerCount;
    const CImageLayer& base = frame->layers[0];
    const double s = area->getScale().totalScale;
    // The list's size comes from the first layer alone.
    list.width = scaledExtent(base, s, base.x, base.width);
    list.height = scaledExtent(base, s, base.y, base.height);
}

void CView::getTintedImage(const CTintedImage*& handle, CImageLayer& layer, const CColor* colour, bool textColor,
                           bool ignoreColorOpacity, double opacity)
{
    CTintedImage* request = sharedData->takeTintedImage();
    handle = request;
    // Without a free tinted image the handle stays null, and drawImageLayers skips that layer.
    if (!request)
        return;
    // When the view is drawn disabled, the disabled colour or disabled text colour replaces even
    // an explicit colour, if the table has one.
    if (drawDisabled && colorTable) {
        colorTable->update();
        if (CColor* disabled = textColor ? colorTable->getDisabledTextColor() : colorTable->getDisabledColor())
            colour = disabled;
    }
    sharedData->renderTintedImage(request, &layer, colour, ignoreColorOpacity, opacity * effectiveDrawOpacity,
                                  area->getScale().totalScale);
}

void CView::drawImageLayers(CDrawContext& context, const CImageFrameList& list, std::int32_t x, std::int32_t y,
                            std::int32_t index, bool tileX, bool tileY)
{
    if (list.count == 0)
        return;
    CPixelRect clip = context.clip;
    if (index != 1) {
        const CDrawingArea* record = getArea(index);
        if (!record || !CViewArea::intersectClip(*record, context, clip))
            return;
    }
    std::int32_t firstX = x;
    std::int32_t lastX = x;
    std::int32_t firstY = y;
    std::int32_t lastY = y;
    if (tileX || tileY) {
        if (list.width <= 0 || list.height <= 0)
            return;
        // Grid positions through (x, y) that cover the context: from the last one at or
        // before its near edge to the last one before its far edge.
        auto floorDiv = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        if (tileX) {
            // Example: x = 10, tile width 32, windowRect.x = 100, width 50: floorDiv(90, 32) = 2
            // gives firstX 74; floorDiv(139, 32) = 4 gives lastX 138; tiles start at 74, 106 and
            // 138.
            firstX = std::int32_t(x + floorDiv(std::int64_t(context.windowRect.x) - x, list.width) * list.width);
            lastX = std::int32_t(x + floorDiv(std::int64_t(context.windowRect.x) + context.windowRect.width - 1 - x, list.width) * list.width);
        }
        if (tileY) {
            firstY = std::int32_t(y + floorDiv(std::int64_t(context.windowRect.y) - y, list.height) * list.height);
            lastY = std::int32_t(y + floorDiv(std::int64_t(context.windowRect.y) + context.windowRect.height - 1 - y, list.height) * list.height);
        }
    }
    // Without tiling the first and last positions are equal, so the frame is drawn once at (x, y).
    for (std::int32_t py = firstY; py <= lastY; py += std::max(list.height, 1)) {
        for (std::int32_t px = firstX; px <= lastX; px += std::max(list.width, 1)) {
            for (std::int32_t i = 0; i < list.count; ++i) {
                if (const CTintedImage* image = list.images[i])
                    context.target->drawLayer(image->draw, px - context.windowRect.x, py - context.windowRect.y, clip);
            }
        }
    }
}

void CView::getAlignedImageCoords(std::int32_t index, bool relative, std::int32_t alignH, std::int32_t alignV,
                                  std::int32_t areaIndex, std::int32_t& x, std::int32_t& y) const
{
    // Area 0 is only logged; the lookup still goes on with it.
    if (areaIndex == 0)
        logObjectLine("getAlignedImageCoords CLIP 0", getFullName());
    const CImageLayer* layer = firstLayer(findImageSetFrame(index, relative));
    const CDrawingArea* record = getArea(areaIndex);
    if (!layer || !record)
        return;
    const CPixelRect& r = record->requested;
    const double s = area->getScale().totalScale;
    const std::int32_t imageWidth = scaledExtent(*layer, s, layer->x, layer->width);
    const std::int32_t imageHeight = scaledExtent(*layer, s, layer->y, layer->height);
    x = r.x;
    // alignH 1 aligns right and 0 centres; any other value keeps the left edge. Example: width
    // 100, image 40, centred gives r.x + 30. alignV works the same way on the vertical.
    if (alignH == 1)
        x = r.x + r.width - imageWidth;
    else if (alignH == 0)
        x = r.x + std::int32_t(roundToWhole((r.width - imageWidth) * 0.5));
    y = r.y;
    if (alignV == 1)
        y = r.y + r.height - imageHeight;
    else if (alignV == 0)
        y = r.y + std::int32_t(roundToWhole((r.height - imageHeight) * 0.5));
}

} // namespace zel
