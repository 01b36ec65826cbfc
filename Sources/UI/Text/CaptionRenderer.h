#pragma once

#include "Core/String.h"

#include <cstdint>
#include <vector>

namespace zel {

class CColor;
class CFont;
class CFontObject;
class CImageLayer;
class CView;
struct CDrawContext;
struct CTintedImage;

// The colour of a slot of a view's colour table in its current colour state; a slot out of
// range logs "WRONG COLOR INDEX" and gives the table's fallback colour.
const CColor* getSlotColor(CView& view, std::int32_t slot);

// Lays out and draws one line of caption text: glyphs in the font's regular style, or its bold,
// italic or bold-italic style between [B] [/B] and [I] [/I] (a style the font lacks draws
// regular), and [IMG=set#name:colour] images (every other tag is an error and is skipped; "[["
// is one "["), aligned in a box, with an optional one-pixel outline and diagonal shadow. Layout
// and tinting happen in prepare on the main thread; draw only blits what prepare left.
class CCaptionRenderer {
public:
    // One prepared item: a tinted image at a window-pixel position.
    struct CPlacement {
        std::int32_t x = 0;
        std::int32_t y = 0;
        const CTintedImage* image = nullptr;
    };

    // The natural size of the text in window pixels, at the renderer's scale or at another;
    // precise rounds the last glyph to 1/1000 pixel instead of a whole one.
    void measure(double& width, double& height, bool precise) const { measureAt(scale, width, height, precise); }
    void measureAt(double atScale, double& width, double& height, bool precise) const;
    // The first and last pixel row the text's ink would cover at a scale in a box of the given
    // height (window pixels), counted from the box's top; false when there is nothing to draw.
    [[nodiscard]] bool measureInkRows(double atScale, double inBoxHeight, double& top, double& bottom) const;
    // Rebuilds the placements; false without a font object.
    bool prepare();
    void draw(CDrawContext& context) const;

    const std::vector<CPlacement>& getPlacements() const noexcept { return placements; }

    std::int32_t textSlot = -1;
    std::int32_t shadowSlot = -1; // -1: no outline and shadow
    const CFontObject* fontObject = nullptr;
    double rightGap = 0.0; // unscaled
    CString text;
    std::int32_t alignH = -1; // 0 centre, 1 right, other left
    std::int32_t alignV = -1; // 0 centre, 1 bottom, other top
    double textWidth = 0.0;
    double textHeight = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    double boxWidth = 0.0;
    double boxHeight = 0.0;
    double rightInset = 0.0;
    double scale = 0.0;
    CView* owner = nullptr;

private:
    // The style switches of one pass over the text; plain flags, not counters.
    struct CStyle {
        bool bold = false;
        bool italic = false;
    };

    // The glyph or image at a position (the position moves to a tag's "]"); the layer is null
    // for a style tag, an error or a missing glyph, the colour name is not empty exactly for
    // images. A style tag switches the style.
    void nextItem(std::int32_t& position, CStyle& style, CImageLayer*& layer, CString& colourName) const;
    // Calls visit(layer, is image, is at the last text position, colour name) for every item
    // with a layer, in text order.
    template <typename Visit>
    void forEachItem(Visit&& visit) const
    {
        const std::int32_t last = std::int32_t(text.length()) - 1;
        CStyle style;
        for (std::int32_t i = 0; i <= last; ++i) {
            CImageLayer* layer = nullptr;
            CString colourName;
            nextItem(i, style, layer, colourName);
            if (layer)
                visit(*layer, !colourName.isEmpty(), i == last, colourName);
        }
    }
    // The pen's advance over an item: images rounded half up, glyphs rounded down but the one
    // at the last text position rounded half up to 1/precision pixel.
    double advanceOf(const CImageLayer& layer, bool isImage, bool isLast, double precision, double atScale) const;
    void placeItems(const CFont& font, const CColor* colour, double dx, double dy);
    const CFont* regularFont() const;
    const CFont* styleFont(const CStyle& style) const;
    // A style tag ([B] [/B] [I] [/I]) at a position: switches the style and moves the position
    // to its "]".
    [[nodiscard]] bool takeStyleTag(std::int32_t& position, CStyle& style) const;

    std::vector<CPlacement> placements;
};

} // namespace zel
