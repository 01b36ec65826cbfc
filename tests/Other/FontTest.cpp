/*
 * Checks the bitmap fonts embedded as resources: their metrics, glyph layers, fallback and
 * substitute glyphs, their saved form, and a picture of their text. FontTest registers the
 * graphics resources once per suite, and load keeps each named font in a static cache, so the
 * tests share one loaded copy and each font is read from its resource only on first use. Glyphs
 * are single-channel image layers at scale 2. drawText places them along a pen with
 * prepareLayerDraw and drawLayer, and the last test writes the result as PNG pictures through
 * leavePicture.
 */
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/ResourceReader.h"
#include "Core/ResourceTable.h"
#include "Core/WriteSeqBuffer.h"
#include "Other/Font.h"
#include "UI/Raster/GfxTestSupport.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

namespace zeltest {
extern const zel::CResourceRecord gfxResources[];
}

namespace zel::test {
namespace {

class FontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerResources(zeltest::gfxResources); }

    // Returns the cached font, making it on the first call for a name; a failed load is reported
    // that once, and the font stays cached and is not loaded again.
    static CFont& load(const char* name)
    {
        static std::map<std::string, std::unique_ptr<CFont, void (*)(CFont*)>> fonts;
        // try_emplace inserts an empty pointer with the deleting lambda only for a new name and
        // otherwise returns the existing slot.
        auto& slot = fonts.try_emplace(name, nullptr, [](CFont* f) { delete f; }).first->second;
        if (!slot) {
            slot.reset(new CFont);
            CError* e = slot->loadFromResource(CString("../../../Gfx/Fonts/") + CString(name) + ".fnt");
            EXPECT_EQ(e, nullptr) << name;
            destroyError(e);
        }
        return *slot;
    }
};

TEST_F(FontTest, EmbeddedFontsCarryTheirMetricsAndEveryCode)
{
    struct {
        const char* name;
        double ascent, descent, third, height;
    } table[] = {
        { "base", 14.5, 3.25, 3.0, 10.5 },         { "base_b", 14.5, 3.25, 3.0, 10.5 },
        { "compact", 13.75, 3.375, 2.375, 10.5 },  { "compact-small", 9.875, 2.375, 1.75, 7.5 },
        { "micro", 15.5, 2.25, 2.5, 11.5 },        { "micro-sm", 12.375, 3.625, 2.0, 9.0 },
        { "micro-sm2", 10.375, 2.125, 1.625, 8.0 }, { "small", 9.875, 2.375, 1.75, 7.5 },
        { "title", 16.625, 4.75, 3.5, 12.5 },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const CFont& font = load(row.name);
        EXPECT_EQ(font.fontAscent, row.ascent);
        EXPECT_EQ(font.fontDescent, row.descent);
        EXPECT_EQ(font.thirdMetric, row.third);
        EXPECT_EQ(font.fontHeight, row.height);
        std::int32_t glyphs = 0;
        // Only codes that have an image are counted; the others return null and are skipped.
        for (std::int32_t c = 0; c < font.getImageCount(); ++c) {
            const CImage* image = font.getImage(c);
            if (!image)
                continue;
            ++glyphs;
            ASSERT_EQ(image->layers.count(), 1);
            const CImageLayer& layer = image->layers[0];
            EXPECT_EQ(layer.channels, 1);
            EXPECT_EQ(layer.scale, 2.0);
            // Advances must be whole quarters: times 4 they have no fraction.
            EXPECT_EQ(layer.advance * 4, std::floor(layer.advance * 4)) << c;
        }
        EXPECT_EQ(glyphs, 190);
        // 190 drawn glyphs spread over 8711 codes, so most codes have no image.
        EXPECT_EQ(font.getImageCount(), 8711);
        ASSERT_NE(font.getImage(CFont::kFallbackGlyph), nullptr);
        // The glyphs fit the line: capitals reach about the ascent at scale 2.
        const CImageLayer& capital = *font.getGlyph('H');
        // y is negative above the baseline; at scale 2 a capital H must reach within 25 % of twice
        // the font height.
        EXPECT_NEAR(-capital.y, 2 * row.height, 2 * row.height * 0.25);
    }
}

TEST_F(FontTest, MissingCharactersUseTheFallback)
{
    const CFont& font = load("base");
    // Code 300 and a negative code both fall back to the layer of image 164, while a held code
    // maps to its own layer.
    EXPECT_EQ(font.getGlyph(300), font.getImage(164)->layers.get(0));
    EXPECT_EQ(font.getGlyph(-1), font.getImage(164)->layers.get(0));
    EXPECT_EQ(font.getGlyph('A'), font.getImage('A')->layers.get(0));
    CFont small;
    for (int c = 0; c < 100; ++c) {
        CImage* image = new CImage;
        image->layers.add();
        small.setImage(c, image);
    }
    // This font has images only for codes 0 to 99 and none at 164, so a missing code finds no
    // fallback and gets null.
    EXPECT_EQ(small.getGlyph(300), nullptr);
}

// Typographic punctuation the fonts lack is drawn in its nearest form with glyphs they hold;
// only a character without one shows the fallback glyph, and an invisible one shows nothing.
TEST_F(FontTest, TypographicPunctuationTakesItsNearestDrawnForm)
{
    const CFont& font = load("base");
    const auto image = [&](char32_t c) { return font.getImage(std::int32_t(c)); };
    const CImage* fallback = image(CFont::kFallbackGlyph);
    const struct {
        char32_t code;
        std::u32string drawnAs; // empty: nothing
    } cases[] = {
        { U'A', U"A" },         { U'\u00e9', U"\u00e9" }, { U'\u201e', U"\"" },     { U'\u201c', U"\"" },
        { U'\u201d', U"\"" },  { U'\u2018', U"'" },      { U'\u2019', U"'" },      { U'\u201a', U"'" },
        { U'\u2026', U"..." },  { U'\u2013', U"-" },      { U'\u2014', U"-" },      { U'\u2212', U"-" },
        { U'\u2022', U"\u00b7" }, { U'\u00ab', U"<<" },   { U'\u00bb', U">>" },     { U'\u2039', U"<" },
        { U'\u00a0', U" " },    { U'\u2122', U"TM" },     { U'\u200b', U"" },       { U'\ufeff', U"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::uint32_t(c.code));
        // The font holds an image for a code exactly when that code is drawn as itself.
        ASSERT_EQ(image(c.code) != nullptr, c.drawnAs == std::u32string(1, c.code)) << "the font's own glyphs";
        const CImage* glyphs[CFont::kMaxGlyphsPerCharacter] = {};
        // getTextGlyphs fills the array and returns how many glyphs draw the code: 3 for the
        // ellipsis, 2 for the guillemets and TM, 0 for the zero-width space and U+FEFF.
        const std::int32_t count = font.getTextGlyphs(std::int32_t(c.code), glyphs);
        ASSERT_EQ(count, std::int32_t(c.drawnAs.size()));
        for (std::int32_t k = 0; k < count; ++k)
            EXPECT_EQ(glyphs[k], image(c.drawnAs[std::size_t(k)])) << k;
    }
    // The degree sign, a check mark and a CJK character have no nearer form, so each is drawn as
    // the single fallback glyph.
    for (const char32_t code : { U'\u00b0', U'\u2713', U'\u4e2d' }) {
        const CImage* glyphs[CFont::kMaxGlyphsPerCharacter] = {};
        ASSERT_EQ(font.getTextGlyphs(std::int32_t(code), glyphs), 1) << std::uint32_t(code);
        EXPECT_EQ(glyphs[0], fallback) << std::uint32_t(code);
    }
}

TEST_F(FontTest, RoundTripsAndRefusesOtherVersions)
{
    CFont& font = load("small");
    CByteBuffer bytes;
    // Saved and loaded back, the copy must match in metrics, code count and the pixel size of a
    // glyph.
    ASSERT_EQ(font.saveToBuffer(bytes), nullptr);
    CFont copy;
    ASSERT_EQ(copy.loadFromMemory(bytes), nullptr);
    EXPECT_EQ(copy.fontAscent, font.fontAscent);
    EXPECT_EQ(copy.fontHeight, font.fontHeight);
    EXPECT_EQ(copy.getImageCount(), font.getImageCount());
    EXPECT_EQ(copy.getGlyph('g')->getPixelSize(), font.getGlyph('g')->getPixelSize());
    // Byte 0 holds the version; version 2 is refused with a message that names it.
    bytes.getData()[0] = 2;
    CFont other;
    CError* e = other.loadFromMemory(bytes);
    ASSERT_NE(e, nullptr);
    CString text;
    takeErrorText(e, text, false);
    EXPECT_NE(std::string(text.text()).find("Unsupported font version 2"), std::string::npos);
    // Cut short inside the metrics.
    bytes.getData()[0] = 1;
    // With the version back at 1, the five missing bytes are the only fault.
    bytes.setSize(bytes.getSize() - 5);
    e = other.loadFromMemory(bytes);
    EXPECT_NE(e, nullptr);
    destroyError(e);
}

// Draws a line of text with one glyph draw per character; returns the pen's end.
double drawText(CLinearBitmap& bitmap, const CFont& font, const std::u32string& text, double scale, double x,
                std::int32_t baseline, const CColor& colour)
{
    for (char32_t c : text) {
        CImageLayer* glyph = font.getGlyph(std::int32_t(c));
        if (!glyph)
            continue;
        const CImageLayer* rendition = glyph->getScaledRendition(scale);
        CLayerDrawInfo info;
        prepareLayerDraw(info, *rendition, colour, false, 1.0);
        // Each glyph is drawn at the pen rounded to the nearest pixel, while the pen itself moves
        // unrounded.
        bitmap.drawLayer(info, std::int32_t(std::floor(x + 0.5)), baseline, bitmap.getBounds());
        // The advance is in layer units; invScale and the requested scale turn it into pixels.
        x += glyph->advance * glyph->invScale * scale;
    }
    return x;
}

TEST_F(FontTest, TextAtEveryScaleMakesAPicture)
{
    std::u32string all;
    // Collects every code that has an image, in code order, for the sample lines.
    for (std::int32_t c = 0; c < load("base").getImageCount(); ++c)
        if (load("base").getImage(c))
            all.push_back(char32_t(c));
    CColor ink, panel;
    ink.buildRamp(246, 237, 206, 0.5, 1.0, 0);
    panel.buildRamp(69, 69, 69, 0.5, 1.0, 0);
    for (const char* name : { "base", "base_b" }) {
        const CFont& font = load(name);
        CLinearBitmap bitmap;
        ASSERT_EQ(bitmap.setSize(1600, 165, true), nullptr);
        bitmap.fillRect(bitmap.getBounds(), panel, 150, 1.0);
        std::int32_t baseline = 4;
        double widthAt1 = 0;
        for (double scale : { 1.0, 1.25, 1.5, 2.0 }) {
            // The baseline moves down by the scaled ascent plus a 4-pixel gap.
            baseline += std::int32_t(font.fontAscent * scale * 0.9998 + 0.5) + 4;
            const double end = drawText(bitmap, font, U"Hardness 100 %", scale, 8, baseline, ink);
            if (scale == 1.0)
                widthAt1 = end - 8;
            // Because the pen is never rounded, the width at each scale is the width at scale 1
            // times that scale.
            EXPECT_NEAR(end - 8, widthAt1 * scale, 1e-9);
            // The first 95 codes go at half scale to the right of the phrase; starting 2.1 widths
            // out clears the phrase even at scale 2.
            drawText(bitmap, font, all.substr(0, 95), scale * 0.5, 8 + widthAt1 * 2.1 + 10, baseline, ink);
            baseline += std::int32_t(font.fontDescent * scale + 0.5);
        }
        // The remaining codes go in one line at scale 1 on baseline 152, inside the 165-pixel
        // height.
        drawText(bitmap, font, all.substr(95), 1.0, 8, 152, ink);
        EXPECT_GT(widthAt1, 60.0);
        EXPECT_LT(widthAt1, 140.0);
        leavePicture(pictureFolder() + "text-" + name + ".png", bitmap);
    }
}

} // namespace
} // namespace zel::test
