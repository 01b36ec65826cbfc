#pragma once

#include "Other/ImageSet.h"

namespace zel {

// A bitmap font: an image set whose image n is the glyph of character code n (one coverage
// layer each), plus its metrics in layout units. The ".fnt" stream: u32 version 1, the
// image-set stream, then FontAscent, FontDescent, the third metric and FontHeight as doubles.
class CFont : public CImageSet {
public:
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint32_t kTypeId = 'f' | 'o' << 8 | 'n' << 16 | 't' << 24;
    // The glyph every character without one of its own is drawn with.
    static constexpr std::int32_t kFallbackGlyph = 164;

    std::uint32_t getTypeId() const override { return kTypeId; }
    // Another version, or damaged contents, give an error.
    [[nodiscard]] CError* read(CInputStream& stream) override;
    [[nodiscard]] CError* write(COutputStream& stream) override;

    // The glyph layer of a character code: its image's first layer, else the fallback's,
    // else null.
    CImageLayer* getGlyph(std::int32_t code) const noexcept;
    // The character's own glyph layer, null when the font lacks it (no fallback), for text
    // that marks missing characters its own way.
    CImageLayer* getOwnGlyph(std::int32_t code) const noexcept;

    // The most glyphs that draw one character.
    static constexpr std::int32_t kMaxGlyphsPerCharacter = 3;
    // The glyphs that draw a character in text: its own; for typographic punctuation the font
    // lacks, the nearest form drawn with glyphs it holds ("\"" for „ “ ”, "..." for …, "-" for
    // the dashes), or none for an invisible one (a zero-width space); else the fallback glyph.
    // Returns how many it put in `images`.
    std::int32_t getTextGlyphs(std::int32_t code, const CImage* (&images)[kMaxGlyphsPerCharacter]) const noexcept;

    // Height above the baseline; the text layout takes FontAscent × scale × 0.9998.
    double fontAscent = 0.0;
    // Depth below the baseline; a line is (FontAscent + FontDescent) × scale high.
    double fontDescent = 0.0;
    // Carried with the others; no layout reads it.
    double thirdMetric = 0.0;
    // Places superscript (raised by half of it) and centres inline images on the text.
    double fontHeight = 0.0;
};

} // namespace zel
