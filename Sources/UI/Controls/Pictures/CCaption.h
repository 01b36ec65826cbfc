#pragma once

#include "UI/Text/CaptionRenderer.h"
#include "UI/Views/View.h"

namespace zel {

// "ui:caption": a static label of one line of text in one font ("font-name"), aligned in the
// view ("text-alignment", "text-alignment-v"), in its "text-color" with an optional outline
// and shadow ("shadow-color", read once). A "width" or "height" of "compact" takes the
// measured text size; any other value is copied into the compact size as it is.
class CCaption : public CView {
public:
    static CObject* create() { return new CCaption(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    void draw(CDrawContext& context) override;
    // Measures the text and writes the compact sizes that are "compact".
    [[nodiscard]] CError* updateContentSize() override;

    [[nodiscard]] virtual CError* attrFontName(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTextAlignment(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTextAlignmentV(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTextColor(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTitle(CAttrValue& value);

    // The text's size in window pixels at the window scale; precise rounds the last glyph
    // to 1/1000 pixel.
    void measureText(double& width, double& height, bool precise);
    // Where the text's ink lies in a box of the given height at the window scale, in window
    // pixels: its first and last row from the box's top, and its width. False when the caption
    // draws nothing. Unlike measureText, it leaves the drawing's own measures alone.
    [[nodiscard]] bool measureInk(double boxHeight, double& top, double& bottom, double& width) const;

    const CCaptionRenderer& getRenderer() const noexcept { return renderer; }

    // The compact sizing that text controls share: a "width" or "height" other than
    // "compact" is copied into its compact size; a measured size (window pixels) is written
    // to the ones that are "compact".
    [[nodiscard]] static CError* copyFixedSizes(CView& view);
    [[nodiscard]] static CError* writeCompactSizes(CView& view, double width, double height, double scale);

private:
    double windowScale() const;
    void setAlignment(std::int32_t& field, std::int32_t alignment);

    CCaptionRenderer renderer;
};

} // namespace zel
