/*
 * Draws frame 0 of the view's image-set range. init reads alignment, crop and tiling. When there
 * is a crop, init adds an area of its own, and areaIndex then points at it instead of the total
 * rectangle (1). updateArea sizes that area and works out the frame's aligned corner, prepare
 * fills the frame list, and draw uses both. A range that is named but absent yields no frame and a
 * compact size of 0 by 0.
 */
#include "UI/Controls/Pictures/CPicture.h"

#include "Other/ImageSet.h"
#include "UI/Controls/Pictures/AlignmentWord.h"

#include <algorithm>

namespace zel {

CError* CPicture::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    alignH = alignmentOf(getAttrString("pic-alignment-h"), "right");
    alignV = alignmentOf(getAttrString("pic-alignment-v"), "bottom");
    alignTarget.init(this, CString(), CString(), nullptr, CString("pic-alignment-target"));

    // The insets are reset, so a crop that is no longer present does not keep its old insets.
    cropLeft = cropTop = cropRight = cropBottom = 0.0;
    const CString& crop = getAttrString("crop");
    // "0" is the templates' way of saying none; an absent crop is none as well.
    hasCrop = !crop.isEmpty() && !(crop == "0");
    isTilingX = getAttrBool("is-tiling-x");
    isTilingY = getAttrBool("is-tiling-y");
    // Area 1 is the total rectangle, used whenever there is no crop.
    areaIndex = 1;
    if (hasCrop) {
        parseBorder(crop, cropLeft, cropTop, cropRight, cropBottom, false, true);
        // The crop's area index replaces area 1 for alignment and drawing.
        areaIndex = addArea();
    }
    return nullptr;
}

// With no range name, the whole set counts as the range. Otherwise a range whose last frame lies
// below its first counts as missing.
bool CPicture::hasRange() const
{
    const CString& name = getRangeName();
    if (name.isEmpty())
        return true;
    const CImageRange range = findImageSetRange(name);
    return range.last >= range.first;
}

CError* CPicture::updateContentSize()
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Width and height stay 0 when the range is missing, so the compact size is 0 by 0.
    if (hasRange())
        getImageSetFrameSize(0, true, width, height, false);
    if (CError* error = setAttrInt(CString("compact-width"), width, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setAttrInt(CString("compact-height"), height, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

bool CPicture::prepare()
{
    const bool ready = CView::prepare();
    if (hasRange())
        prepareImageSetFrame(frame, 0, true, false, nullptr, 1.0);
    else
        frame.count = 0;
    return ready;
}

CError* CPicture::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    if (hasCrop) {
        // Insets wider or taller than the view leave an empty area, not a negative one.
        setAreaRect(areaIndex, cropLeft, cropTop, std::max(0.0, total.width - cropLeft - cropRight),
                    std::max(0.0, total.height - cropTop - cropBottom));
    }
    if (!hasRange())
        return nullptr;
    // An empty path skips resolving, and a path that does not resolve falls back to the view
    // itself.
    CView* anchor = alignTarget.getPath().isEmpty() ? nullptr : alignTarget.resolve();
    if (!anchor)
        anchor = this;
    // A target has no crop area of ours: it is aligned in its total rectangle.
    const std::int32_t anchorArea = anchor != this && !anchor->getArea(areaIndex) ? 1 : areaIndex;
    // This writes alignedX and alignedY, which draw reads.
    anchor->getAlignedImageCoords(0, true, alignH, alignV, anchorArea, alignedX, alignedY);
    return nullptr;
}

void CPicture::draw(CDrawContext& context)
{
    // This uses the frame from the last prepare and the corner from the last updateArea.
    drawImageLayers(context, frame, alignedX, alignedY, areaIndex, isTilingX, isTilingY);
}

} // namespace zel
