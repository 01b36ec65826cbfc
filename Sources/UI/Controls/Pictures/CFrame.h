#pragma once

#include "Core/Target.h"
#include "UI/Views/View.h"

#include <cstdint>

namespace zel {

class CColor;

// "ui:frame-base" and "ui:shadow": the framed panel. With borders it paints a nine-piece
// frame cut from image-set frames 0 to 8 of its current range (corners once, edges and the
// centre tiled, the centre otherwise a flat fill), leaving a gap in the top edge for the
// title of its caption view ("path-caption"); without borders one flat fill. Its attributes
// are read once, in init. Base of the buttons and the framed windows and overlays.
class CFrame : public CView {
public:
    static CObject* create() { return new CFrame(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    void draw(CDrawContext& context) override;
    double getOpaqueCoverage() const override { return opaque ? 1.0 : 0.0; }

    // Event "caption-changed": the caption's title changed, the gap with it.
    [[nodiscard]] virtual CError* onCaptionChanged();
    virtual void layoutPieces();
    virtual void alignPieces();

    bool isLayoutVisible() const noexcept { return layoutVisible; }
    // The drawing area of a piece (column 0..3, row 0..2); -1 for a frame without borders.
    std::int32_t getPieceArea(std::int32_t column, std::int32_t row) const
    {
        return areaIndices[column][row];
    }

protected:
    static constexpr std::int32_t kColumns = 4;
    static constexpr std::int32_t kRows = 3;

    // Whether the cell is drawn by this frame's mode; preparing leaves out the corners rule.
    bool drawsPiece(std::int32_t column, std::int32_t row, bool cornersRule = true) const;
    bool isFlat() const noexcept { return !hasBorders && !hasCornersOnly; }

    bool hasBorders = false;
    bool hasCenter = false;
    bool hasCornersOnly = false;
    bool isFixedFrame = false;
    bool isIgnoreColorOpacity = false;
    bool isTexturedBackground = false;
    std::int32_t texturedBackgroundOffsetX = 0;

private:
    void takeFillColour();

    bool layoutDirty = true;
    bool layoutVisible = false;
    bool opaque = false;
    CColor* fillColour = nullptr;
    std::uint32_t fillLevel = 0;
    std::int32_t areaIndices[kColumns][kRows] = { { -1, -1, -1 }, { -1, -1, -1 }, { -1, -1, -1 }, { -1, -1, -1 } };
    std::int32_t pieceOrigins[kColumns][kRows][2] = {};
    CImageFrameList pieces[kColumns][kRows];
    CTarget<CView*> caption;
};

} // namespace zel
