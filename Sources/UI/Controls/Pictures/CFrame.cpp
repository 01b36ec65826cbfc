/*
 * Paints a panel as either one flat fill or a nine-piece frame of image-set frames, plus a
 * fourth-column piece that continues the top edge past a caption gap. init reads the mode
 * attributes once and, for a bordered frame, allocates one drawing area per piece. updateArea and
 * caption-title changes only set layoutDirty. prepare lays out and aligns the pieces when that
 * flag is set, then chooses the centre fill and prepares the image layers. draw paints from the
 * state that prepare leaves, so prepare must run first.
 */
#include "UI/Controls/Pictures/CFrame.h"

#include "Core/Rounding.h"
#include "Other/Color.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"

#include <algorithm>

namespace zel {

namespace {

// The image-set frame of each piece: columns left, middle, right and the top edge right of
// the title; rows top, middle, bottom.
constexpr std::int32_t kPieceFrames[4][3] = { { 6, 1, 4 }, { 3, 8, 0 }, { 7, 2, 5 }, { 3, -1, -1 } };

} // namespace

void CFrame::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "caption-changed", CFrame, onCaptionChanged);
}

CError* CFrame::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    caption.init(this, CString(), CString(), nullptr, CString("path-caption"));
    caption.listen(CString("title-changed"), CString("caption-changed"));

    // The attributes are read only here; later attribute changes do not alter the mode.
    hasBorders = getAttrBool("has-borders");
    hasCenter = getAttrBool("has-center");
    hasCornersOnly = getAttrBool("has-corners-only");
    isFixedFrame = getAttrBool("is-fixed-frame");
    isIgnoreColorOpacity = getAttrBool("is-ignore-color-opacity");
    isTexturedBackground = getAttrBool("is-textured-background");
    texturedBackgroundOffsetX = getAttrInt("textured-background-offset-x");
    // A flat frame allocates no areas and keeps every index at -1.
    if (!isFlat()) {
        for (auto& column : areaIndices)
            for (std::int32_t& index : column)
                index = addArea();
    }

    const CString& secondLayer = getAttrString("second-layer-color");
    if (CViewColorTable* table = getColorTable(); table && !secondLayer.isEmpty()) {
        // Slot 0 is the view's own colour; slot 1 the palette colour named by the attribute.
        table->setSlotName(0, CString());
        table->setSlotName(1, CString("/") + secondLayer);
    }
    return nullptr;
}

CError* CFrame::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    // Any move or resize forces a new layout at the next prepare.
    layoutDirty = true;
    return nullptr;
}

CError* CFrame::onCaptionChanged()
{
    layoutDirty = true;
    invalidate();
    return nullptr;
}

bool CFrame::drawsPiece(std::int32_t column, std::int32_t row, bool cornersRule) const
{
    // A corner-only frame drops the edges, the gap piece and the centre when drawing. Column 3
    // exists only in row 0, and the centre (1,1) is drawn only with a textured background.
    if (cornersRule && hasCornersOnly && (column == 1 || column == 3 || row == 1))
        return false;
    if (column == 3 && row != 0)
        return false;
    return !(column == 1 && row == 1) || isTexturedBackground;
}

void CFrame::layoutPieces()
{
    layoutVisible = false;
    const CLayoutRect& clip = getLastClip();
    const CLayoutRect& total = getLastTotal();
    const CLayoutRect& frame = isFixedFrame ? total : clip;
    const double W = frame.width;
    const double H = frame.height;
    if (W < 0.1 || H < 0.1)
        return;

    std::int32_t size[9][2] = {};
    for (std::int32_t f : { 4, 5, 6, 7 })
        getImageSetFrameSize(f, true, size[f][0], size[f][1], true);
    // The frame widths come from the corner frames: L is the wider of the top-left and bottom-left
    // corners, R of the right ones; T and B take the taller corners in the same way.
    double L = std::max(size[6][0], size[4][0]);
    double R = std::max(size[5][0], size[7][0]);
    double T = std::max(size[6][1], size[7][1]);
    double B = std::max(size[5][1], size[4][1]);
    // Too narrow a frame shrinks both sides equally: with L 10, R 10 and W 16, d is 2, giving 8
    // and 8.
    if (L + R > W) {
        const double d = (L + R - W) * 0.5;
        L -= d;
        R -= d;
    }
    if (T + B > H) {
        const double d = (T + B - H) * 0.5;
        T -= d;
        B -= d;
    }
    // The margin between the caption and each part of the top edge is 5 units, scaled.
    const double g = 5.0 * (area ? area->getScale().totalScale : 1.0);
    // setAreaRect counts from the total rectangle; the pieces are laid out from the clip's
    // origin, or from the total's with a fixed frame.
    const double shiftX = isFixedFrame ? 0.0 : clip.x - total.x;
    const double shiftY = isFixedFrame ? 0.0 : clip.y - total.y;

    CView* captionView = caption.getPath().isEmpty() ? nullptr : caption.resolve();
    // The top edge splits only when the caption view resolves and its title is non-empty.
    const bool split = captionView && !captionView->getAttrString("title").isEmpty();
    const double captionWidth = split ? captionView->getLastClip().width : 0.0;

    const double widths[3] = { L, W - L - R, R };
    const double heights[3] = { T, H - T - B, B };
    const double xs[3] = { 0.0, L, W - R };
    const double ys[3] = { 0.0, T, H - B };
    for (std::int32_t c = 0; c < 3; ++c) {
        for (std::int32_t r = 0; r < 3; ++r) {
            double w = widths[c];
            const double h = heights[r];
            // Cells with no size get empty rectangles; the gap piece, which hangs off the top
            // edge, is emptied with it.
            if (!(w > 0.1 && h > 0.1)) {
                setAreaRect(areaIndices[c][r], 0.0, 0.0, 0.0, 0.0);
                if (c == 1 && r == 0)
                    setAreaRect(areaIndices[3][0], 0.0, 0.0, 0.0, 0.0);
                continue;
            }
            // The frame counts as visible when its top-left corner has a size; prepare and draw
            // skip all pieces otherwise.
            if (c == 0 && r == 0)
                layoutVisible = true;
            const double x = xs[c] + shiftX;
            const double y = ys[r] + shiftY;
            if (c == 1 && r == 0 && split)
                w = w * 0.5 - captionWidth * 0.5 - g;
            setAreaRect(areaIndices[c][r], x, y, w, h);
            if (c == 1 && r == 0) {
                if (split)
                    setAreaRect(areaIndices[3][0], x + w + 2.0 * g + captionWidth, y, w, h);
                else
                    setAreaRect(areaIndices[3][0], 0.0, 0.0, 0.0, 0.0);
            }
        }
    }
}

void CFrame::alignPieces()
{
    const double scale = area ? area->getScale().totalScale : 1.0;
    // The texture offset is scaled and added to the middle and gap columns only.
    const auto shift = std::int32_t(roundToWhole(texturedBackgroundOffsetX * scale));
    for (std::int32_t c = 0; c < kColumns; ++c) {
        for (std::int32_t r = 0; r < kRows; ++r) {
            if (!drawsPiece(c, r))
                continue;
            std::int32_t* origin = pieceOrigins[c][r];
            // Right-column pieces align to the right, bottom-row pieces to the bottom, and all
            // others to the left or top.
            getAlignedImageCoords(kPieceFrames[c][r], true, c == 2 ? 1 : -1, r == 2 ? 1 : -1, areaIndices[c][r],
                                  origin[0], origin[1]);
            if (c == 1 || c == 3)
                origin[0] += shift;
        }
    }
}

void CFrame::takeFillColour()
{
    std::int32_t level = 0;
    fillColour = nullptr;
    // The flat or centre fill colour and its level come from image-set frame 5; a null colour
    // means no fill.
    getImageSetImage(5, true, fillColour, level);
    fillLevel = std::uint32_t(level);
}

bool CFrame::prepare()
{
    CView::prepare();
    opaque = false;
    if (isFlat()) {
        takeFillColour();
        if (!fillColour)
            return false;
        // Above 0.99 opacity the frame reports full coverage through getOpaqueCoverage.
        opaque = fillColour->getOpacity() > 0.99;
        return true;
    }
    if (layoutDirty) {
        layoutDirty = false;
        layoutPieces();
        alignPieces();
    }
    // An invisible layout prepares nothing and leaves the frame non-opaque.
    if (!layoutVisible)
        return true;
    fillColour = nullptr;
    // A textured background draws its centre as a piece, so no flat centre fill is taken.
    if (hasCenter && !isTexturedBackground)
        takeFillColour();
    if (fillColour)
        opaque = fillColour->getOpacity() > 0.99;
    for (std::int32_t c = 0; c < kColumns; ++c) {
        for (std::int32_t r = 0; r < kRows; ++r) {
            // A corner-only frame prepares every piece; drawing keeps the corners.
            if (drawsPiece(c, r, false))
                prepareImageSetFrame(pieces[c][r], kPieceFrames[c][r], true, isIgnoreColorOpacity, nullptr, 1.0);
        }
    }
    return true;
}

void CFrame::draw(CDrawContext& context)
{
    if (isFlat()) {
        // A flat frame is one fill and needs no layout.
        fillArea(context, 1, fillColour, fillLevel);
        return;
    }
    if (!layoutVisible)
        return;
    if (fillColour)
        fillArea(context, areaIndices[1][1], fillColour, fillLevel);
    for (std::int32_t c = 0; c < kColumns; ++c) {
        for (std::int32_t r = 0; r < kRows; ++r) {
            if (!drawsPiece(c, r))
                continue;
            const std::int32_t* origin = pieceOrigins[c][r];
            // The last two arguments are set for the middle and gap columns and for the middle
            // row, the pieces that stretch with the frame.
            drawImageLayers(context, pieces[c][r], origin[0], origin[1], areaIndices[c][r], c == 1 || c == 3, r == 1);
        }
    }
}

} // namespace zel
