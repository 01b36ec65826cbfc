#pragma once

#include "Core/Target.h"
#include "UI/Views/View.h"

namespace zel {

// "ui:picture": draws frame 0 of its image-set range, aligned in the view (or where the frame
// of another view, the alignment target, stands), optionally cropped by insets and tiled
// over the drawing context. Its attributes are read once, in init. Base of the knob labels.
class CPicture : public CView {
public:
    static CObject* create() { return new CPicture(); }

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    void draw(CDrawContext& context) override;
    // The compact size is the frame's size in layout units.
    [[nodiscard]] CError* updateContentSize() override;

    // Window-pixel top-left corner of the frame, set by the area updates.
    std::int32_t getAlignedX() const noexcept { return alignedX; }
    std::int32_t getAlignedY() const noexcept { return alignedY; }

protected:
    CTarget<CView*> alignTarget;
    std::int32_t alignH = -1; // -1 left, 0 centre, 1 right
    std::int32_t alignV = -1; // -1 top, 0 centre, 1 bottom
    std::int32_t areaIndex = 1; // the total rectangle, or the crop's own area

private:
    // False when the view's range is named but missing from its image set: frame numbers
    // would then count from the set's first frame and show a frame of another range.
    bool hasRange() const;

    std::int32_t alignedX = 0;
    std::int32_t alignedY = 0;
    double cropBottom = 0.0;
    double cropLeft = 0.0;
    double cropRight = 0.0;
    double cropTop = 0.0;
    CImageFrameList frame;
    bool hasCrop = false;
    bool isTilingX = false;
    bool isTilingY = false;
};

} // namespace zel
