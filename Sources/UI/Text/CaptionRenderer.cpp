/*
 * Turns one line of caption markup into tinted, positioned glyph and image placements, then blits
 * them. nextItem reads one item at a time: a glyph in the current style, a style tag that only
 * switches bold or italic, an [IMG=set#name:colour] image, or a malformed tag that is logged and
 * skipped. forEachItem drives it over the text for measureAt, measureInkRows and placeItems, so
 * all three see the same items and advances. prepare must run before draw: it rebuilds the
 * placements that draw only replays, shadow passes first and the text last.
 */
#include "UI/Text/CaptionRenderer.h"

#include "Core/Log.h"
#include "Core/TextMarkup.h"
#include "Other/Font.h"
#include "Other/GfxRounding.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/Text/GlyphOverhang.h"
#include "UI/Views/View.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewColorTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace zel {

namespace {

// The colour name given to an image tag without ":colour"; placeItems tints such images with the
// text slot instead of looking the name up in the palette.
const CString kTextColourName("Text");

// Width of an image in window pixels, and its height before rounding.
double imageWidth(const CImageLayer& layer, double scale)
{
    // Rounded half away from zero, so with layer.x + width = 15, scale 1 and invScale 0.5, 7.5
    // becomes 8.
    return double(roundHalfAway(double(layer.x + layer.width) * scale * layer.invScale));
}
// Left unrounded; callers round only after centring it in the box.
double imageHeight(const CImageLayer& layer, double scale) { return double(layer.y + layer.height) * scale * layer.invScale; }

} // namespace

const CColor* getSlotColor(CView& view, std::int32_t slot)
{
    CViewColorTable* table = view.getColorTable();
    // Null when the view has no colour table.
    return table ? table->getColor(slot) : nullptr;
}

const CFont* CCaptionRenderer::regularFont() const
{
    return fontObject ? fontObject->getFont(kFontRegular) : nullptr;
}

const CFont* CCaptionRenderer::styleFont(const CStyle& style) const
{
    // Bold with italic is checked first, so both flags pick the bold-italic face rather than
    // either single one.
    const std::int32_t index = style.bold && style.italic ? kFontBoldItalic
                               : style.bold               ? kFontBold
                               : style.italic             ? kFontItalic
                                                          : kFontRegular;
    const CFont* font = fontObject ? fontObject->getFont(index) : nullptr;
    // The result is null only without a font object or without a regular font.
    return font ? font : regularFont();
}

bool CCaptionRenderer::takeStyleTag(std::int32_t& position, CStyle& style) const
{
    struct Switch {
        const char* tag;
        bool CStyle::*flag;
        bool on;
    };
    // Tags match exactly and case-sensitively; the pointer to member lets one table both switch a
    // flag on and switch it off.
    static const Switch switches[] = { { "[B]", &CStyle::bold, true },
                                       { "[/B]", &CStyle::bold, false },
                                       { "[I]", &CStyle::italic, true },
                                       { "[/I]", &CStyle::italic, false } };
    for (const Switch& s : switches) {
        const std::int32_t length = std::int32_t(std::strlen(s.tag));
        if (text.mid(position, length) == s.tag) {
            style.*s.flag = s.on;
            // The position stops on the "]" because the caller's loop steps past it: "[B]" at 4
            // leaves position at 6.
            position += length - 1;
            return true;
        }
    }
    return false;
}

std::int32_t CCaptionRenderer::nextItem(std::int32_t& position, CStyle& style,
                                        CImageLayer* (&layers)[CFont::kMaxGlyphsPerCharacter], CString& colourName) const
{
    // Cleared first, because an empty name is what marks an item as a glyph rather than an image.
    colourName = CString();
    const std::int32_t length = std::int32_t(text.length());
    const std::uint32_t c = text.charAt(position);
    const bool escaped = isEscapedBracketAt(text, position);
    if (c != '[' || escaped) {
        // Only the first "[" is skipped; c is still "[", so one "[" glyph is drawn.
        position += escaped ? 1 : 0; // "[[" is an escaped "[", shown as one (escapeMarkup)
        const CFont* font = styleFont(style);
        const CImage* glyphs[CFont::kMaxGlyphsPerCharacter] = {};
        // No font yields no glyphs, and the item is then skipped like a missing glyph.
        const std::int32_t count = font ? font->getTextGlyphs(std::int32_t(c), glyphs) : 0;
        for (std::int32_t k = 0; k < count; ++k)
            layers[k] = glyphs[k]->layers.get(0);
        return count;
    }
    if (takeStyleTag(position, style))
        return 0;
    // position + 4 < length guarantees the four characters after "[" exist before they are
    // compared.
    if (position + 4 < length && text.mid(position + 1, 4) == "IMG=") {
        const std::int32_t bodyStart = position + 5;
        const std::int32_t close = text.find(CString("]"), bodyStart);
        const std::int32_t hash = close > 0 ? text.find(CString("#"), bodyStart) : -1;
        // A "#" outside the tag, or no "]" at all, falls through to the malformed-tag path.
        if (hash >= 0 && hash < close) {
            const std::int32_t colon = text.find(CString(":"), hash + 1);
            const bool hasColour = colon >= 0 && colon < close;
            const std::int32_t nameEnd = hasColour ? colon : close;
            // For "[IMG=a#b:c]" the set is "a", the name "b" and the colour "c"; without ":" the
            // name runs to "]".
            const CImage* image = CImageSetObject::findImage(text.mid(bodyStart, hash - bodyStart),
                                                             text.mid(hash + 1, nameEnd - hash - 1), true);
            colourName = hasColour ? text.mid(colon + 1, close - colon - 1) : kTextColourName;
            position = close;
            layers[0] = firstLayer(image);
            // A tag naming an unknown image still consumes the tag, yields no item, and is not
            // logged.
            return layers[0] ? 1 : 0;
        }
    }
    // Every layout of the text meets the tag again: its window hears of it once.
    static constexpr const char* kMalformed = "A text of the editor is shown without a malformed tag: \"%s\"";
    const CProblemLine line(kMalformed, CUtf8Text(text).text());
    // Without an owner view the problem goes to the general log instead of the window's problem
    // list.
    if (owner)
        owner->problems().logProblem(kMalformed, line);
    else
        logProblem(line);
    const std::int32_t close = text.find(CString("]"), position + 1);
    // With no "]" the position jumps to the last character, so the rest of the text is dropped.
    position = close >= 0 ? close : length - 1;
    return 0;
}

double CCaptionRenderer::advanceOf(const CImageLayer& layer, bool isImage, bool isLast, double precision,
                                   double atScale) const
{
    if (isImage)
        return imageWidth(layer, atScale);
    const double advance = layer.advance * atScale * layer.invScale;
    // An advance of 7.4567 gives 7 mid-text, 7 as the last item at precision 1, and 7.457 at
    // precision 1000.
    return isLast ? double(roundHalfAway(advance * precision)) / precision : std::floor(advance);
}

void CCaptionRenderer::measureAt(double atScale, double& width, double& height, bool precise) const
{
    width = 0.0;
    height = 0.0;
    const CFont* font = regularFont();
    if (!font || text.isEmpty())
        return;
    // Starts at the font's band; only images can make it taller.
    height = atScale * (font->fontAscent + font->fontDescent);
    // The box holds the ink too where a glyph reaches past the pen at either end (the left
    // side bearing of a "T", the anti-aliased edge of an "r"), so that a compact caption
    // never cuts its own text.
    double inkRight = 0.0;
    bool first = true;
    forEachItem([&](CImageLayer& layer, bool isImage, bool isLast, const CString&) {
        // Only the first item, and only a glyph: the width then starts at the same overhang that
        // placeItems shifts the pen by.
        if (std::exchange(first, false) && !isImage)
            width = leadingOverhang(layer, atScale);
        if (isImage)
            height = std::max(height, imageHeight(layer, atScale));
        if (!isImage)
            inkRight = std::max(inkRight,
                                std::ceil(width + double(layer.x + layer.width) * atScale * layer.invScale - 1e-9));
        width += advanceOf(layer, isImage, isLast, precise ? 1000.0 : 1.0, atScale);
    });
    // The ink edge wins only when a glyph reaches past the summed advances.
    width = std::max(width, inkRight);
}

bool CCaptionRenderer::measureInkRows(double atScale, double inBoxHeight, double& top, double& bottom) const
{
    const CFont* font = regularFont();
    if (!font || text.isEmpty())
        return false;
    // As measure and placeItems: the glyphs on their baseline, the images centred.
    const double a = font->fontAscent * atScale;
    const double d = font->fontDescent * atScale;
    double width = 0.0;
    double height = 0.0;
    measureAt(atScale, width, height, false);
    // Same vertical alignment as placeItems, with the box top at 0.
    const double y = alignV == 1 ? inBoxHeight - height : alignV == 0 ? (inBoxHeight - height) * 0.5 : 0.0;
    // With box 20, a 11, d 3 and centred text of height 14, y is 3 and the baseline 14.
    const double baseline = std::round(y + a + (height - a - d) * 0.5);
    top = std::numeric_limits<double>::infinity();
    bottom = -top;
    forEachItem([&](CImageLayer& layer, bool isImage, bool, const CString&) {
        const double f = atScale * layer.invScale;
        // Images are centred in the whole box whatever the vertical alignment, matching
        // placeItems.
        const double origin = isImage ? std::round(inBoxHeight * 0.5 - imageHeight(layer, atScale) * 0.5) : baseline;
        top = std::min(top, std::floor(origin + layer.y * f));
        // The bottom is the last covered row, hence the minus one: origin 14, layer.y -11, height
        // 14 at factor 1 gives top 3 and bottom 16.
        bottom = std::max(bottom, std::ceil(origin + (layer.y + layer.height) * f) - 1.0);
    });
    // Without any item top stays at +infinity, so the result is false.
    return top <= bottom;
}

void CCaptionRenderer::placeItems(const CFont& font, const CColor* colour, double dx, double dy)
{
    double x = originX;
    if (alignH == 1)
        x += boxWidth - textWidth - rightGap * scale - rightInset;
    else if (alignH == 0)
        x += std::max(0.0, (boxWidth - textWidth) * 0.5);
    double y = originY;
    if (alignV == 1)
        y += boxHeight - textHeight;
    else if (alignV == 0)
        y += (boxHeight - textHeight) * 0.5;
    if (text.isEmpty())
        return;
    const double a = font.fontAscent * scale;
    const double d = font.fontDescent * scale;
    x += dx;
    // One whole-pixel baseline for every glyph of the pass.
    const std::int32_t glyphY = toPixel(y + dy + a + (textHeight - a - d) * 0.5);
    bool first = true;
    forEachItem([&](CImageLayer& layer, bool isImage, bool isLast, const CString& colourName) {
        if (std::exchange(first, false) && !isImage)
            x += leadingOverhang(layer, scale);
        const CColor* tint = colour;
        // An explicit colour (the shadow's) overrides everything; otherwise named images use the
        // palette and glyphs use the text slot.
        if (!tint) {
            if (isImage && !(colourName == kTextColourName)) {
                CViewColorTable* table = owner->getColorTable();
                if (table)
                    table->update();
                CDynamicPalette* palette = table ? table->getPalette() : nullptr;
                tint = palette ? palette->getColor(colourName, 0.0) : nullptr;
            } else {
                tint = getSlotColor(*owner, textSlot);
            }
        }
        CPlacement placement;
        placement.x = toPixel(x);
        // Images ignore the pass's offsets and are centred on the box.
        placement.y = isImage ? toPixel(originY + boxHeight * 0.5 - imageHeight(layer, scale) * 0.5) : glyphY;
        owner->getTintedImage(placement.image, layer, tint, true, false, 1.0);
        placements.push_back(placement);
        // Whole-pixel precision, so placement matches measure with precise off.
        x += advanceOf(layer, isImage, isLast, 1.0, scale);
    });
}

bool CCaptionRenderer::prepare()
{
    const CFont* font = regularFont();
    if (!font)
        return false;
    // Cleared only after the font check: a false result leaves the previous placements in place.
    placements.clear();
    if (text.isEmpty())
        return true;
    // Every shadow pass is pushed before the text, and draw replays in order, so the text lands on
    // top.
    if (shadowSlot >= 0) {
        const CColor* shade = getSlotColor(*owner, shadowSlot);
        static const double outline[4][2] = { { -1, 0 }, { 0, -1 }, { 1, 0 }, { 0, 1 } };
        for (const auto& offset : outline)
            placeItems(*font, shade, offset[0], offset[1]);
        // One diagonal step per unit of rounded scale: scale 2 gives offsets 0.75 and 1.5, scale 1
        // one step at 0.75, below 0.5 none.
        const std::int32_t steps = roundHalfAway(scale);
        for (std::int32_t j = 1; j <= steps; ++j) {
            const double e = scale * 0.75 * double(j) / double(steps);
            placeItems(*font, shade, e, e);
        }
    }
    placeItems(*font, nullptr, 0.0, 0.0);
    return true;
}

void CCaptionRenderer::draw(CDrawContext& context) const
{
    for (const CPlacement& placement : placements)
        if (placement.image)
            context.target->drawLayer(placement.image->draw, placement.x - context.windowRect.x,
                                      placement.y - context.windowRect.y, context.clip);
}

} // namespace zel
