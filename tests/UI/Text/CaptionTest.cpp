// Captions: glyphs and images placed where the font's advances and metrics put them (a model
// built here from the font, not from the renderer), outline and shadow copies, tag errors,
// compact sizes at scales 1 and 2, and pictures of what they draw.

#include "TextTestSupport.h"

#include "Other/Color.h"
#include "Other/GfxRounding.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Raster/LayerDraw.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Views/ViewColorTable.h"

#include <cmath>

namespace zel::test {

namespace {

std::int32_t toPixel(double v) { return roundHalfAway(double(roundHalfAway(v * 128.0)) / 128.0); }

// One item of a caption as the model sees it: a character in a style of the font, or an image
// of the button set.
struct Item {
    char32_t c = 0;
    const char* image = nullptr;
    std::int32_t style = kFontRegular;
};
std::vector<Item> glyphs(const std::u32string& text, std::int32_t style = kFontRegular)
{
    std::vector<Item> items;
    for (char32_t c : text)
        items.push_back({ c, nullptr, style });
    return items;
}
std::vector<Item> operator+(std::vector<Item> a, const std::vector<Item>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The offsets of a shadowed caption's passes in drawing order: the one-pixel outline, the
// diagonal shadow 0.75 × scale long in round(scale) steps, then the text.
std::vector<std::pair<double, double>> passOffsets(double s)
{
    std::vector<std::pair<double, double>> offsets = { { -1, 0 }, { 0, -1 }, { 1, 0 }, { 0, 1 } };
    const std::int32_t steps = roundHalfAway(s);
    for (std::int32_t j = 1; j <= steps; ++j)
        offsets.push_back({ s * 0.75 * j / steps, s * 0.75 * j / steps });
    offsets.push_back({ 0, 0 });
    return offsets;
}

struct Placed {
    std::int32_t x, y;
    const CImageLayer* layer;
};

class CaptionTest : public TextTest {
protected:
    CCaption* addCaption(const char* name, const char* title, const CAttrList& extra = {})
    {
        CAttrList attrs = { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                            { "outer-border", "L10 T8" },  { "width", "120" },         { "height", "30" },
                            { "font-name", "shared::font.base" }, { "text-color", "Text" }, { "title", title } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return addView<CCaption>("ui:caption", name, attrs);
    }
    static const CImageLayer* imageLayer(const char* name)
    {
        return CImageSetObject::findImage(CString("is.button"), CString(name), false)->layers.get(0);
    }

    // Where the renderer must put each item of one pass: pen positions from the font's
    // advances (rounded down, the last one half up), glyphs on the snapped baseline, images
    // centred in the box.
    std::vector<Placed> model(const CCaption& caption, const std::vector<Item>& items, std::int32_t alignH,
                              std::int32_t alignV, double dx = 0.0, double dy = 0.0)
    {
        const double s = scale;
        const CFont& f = font();
        const CLayoutRect& box = caption.getLastTotal();
        double width = 0.0;
        double height = s * (f.fontAscent + f.fontDescent);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].image) {
                const CImageLayer* l = imageLayer(items[i].image);
                width += std::floor((l->x + l->width) * s * l->invScale + 0.5);
                height = std::max(height, (l->y + l->height) * s * l->invScale);
            } else {
                const double a = rawAdvance(items[i].c, s, items[i].style);
                width += i + 1 == items.size() ? std::floor(a + 0.5) : std::floor(a);
            }
        }
        double x = box.x + (alignH == 1 ? box.width - width : alignH == 0 ? std::max(0.0, (box.width - width) / 2) : 0.0);
        const double y = box.y + (alignV == 1 ? box.height - height : alignV == 0 ? (box.height - height) / 2 : 0.0);
        const double a = f.fontAscent * s;
        const double d = f.fontDescent * s;
        const std::int32_t baseline = toPixel(y + dy + a + (height - a - d) / 2);
        x += dx;
        std::vector<Placed> out;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].image) {
                const CImageLayer* l = imageLayer(items[i].image);
                const double h = (l->y + l->height) * s * l->invScale;
                out.push_back({ toPixel(x), toPixel(box.y + box.height / 2 - h / 2), l });
                x += std::floor((l->x + l->width) * s * l->invScale + 0.5);
            } else {
                const CImageLayer* l = font(items[i].style).getGlyph(std::int32_t(items[i].c));
                out.push_back({ toPixel(x), baseline, l });
                const double adv = rawAdvance(items[i].c, s, items[i].style);
                x += i + 1 == items.size() ? std::floor(adv + 0.5) : std::floor(adv);
            }
        }
        return out;
    }
    void expectPlacements(const CCaption& caption, std::size_t first, const std::vector<Placed>& expected)
    {
        const auto& placed = caption.getRenderer().getPlacements();
        ASSERT_GE(placed.size(), first + expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(placed[first + i].x, expected[i].x);
            EXPECT_EQ(placed[first + i].y, expected[i].y);
        }
    }
    // Draws the model's items with the layers' own renditions, as a reference picture.
    void drawModel(CLinearBitmap& target, const std::vector<Placed>& items, const CColor& colour)
    {
        for (const Placed& p : items) {
            CLayerDrawInfo info;
            prepareLayerDraw(info, *const_cast<CImageLayer*>(p.layer)->getScaledRendition(scale), colour, false, 1.0);
            target.drawLayer(info, p.x - context.windowRect.x, p.y - context.windowRect.y, target.getBounds());
        }
    }

    double scale = 1.0;
    CColor ink;
    CColor shade;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TextTest::SetUp());
        ink.buildRamp(246, 237, 206, 0.5, 1.0, 0);
        shade.buildRamp(40, 60, 140, 0.5, 1.0, 0);
    }
};

TEST_F(CaptionTest, GlyphsAndImagesSitWhereTheFontPutsThem)
{
    struct Case {
        const char* title;
        std::vector<Item> items;
        const char* alignH;
        const char* alignV;
        std::int32_t h, v;
        double scale;
    } cases[] = {
        { "Gain", glyphs(U"Gain"), "left", "top", -1, -1, 1.0 },
        { "Hardness", glyphs(U"Hardness"), "center", "center", 0, 0, 1.0 },
        { "Out", glyphs(U"Out"), "right", "bottom", 1, 1, 2.0 },
        { "Presets [IMG=is.button#ArrowSm]", [] { auto v = glyphs(U"Presets "); v.push_back({ 0, "ArrowSm" }); return v; }(),
          "center", "top", 0, -1, 2.0 },
        { "[IMG=is.button#IconLMB:HIDIcon]x[IMG=is.button#ArrowSm]",
          { { 0, "IconLMB" }, { 'x', nullptr }, { 0, "ArrowSm" } }, "left", "center", -1, 0, 1.0 },
        { "[IMG=is.button#Tall]", { { 0, "Tall" } }, "Left", "middle", -1, -1, 1.0 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        scale = c.scale;
        setWindowScale(c.scale);
        const std::string name = "caption" + std::to_string(n++);
        CCaption* caption = addCaption(name.c_str(), c.title, { { "text-alignment", c.alignH }, { "text-alignment-v", c.alignV } });
        ASSERT_NE(caption, nullptr);
        ASSERT_TRUE(caption->prepare());
        const auto expected = model(*caption, c.items, c.h, c.v);
        EXPECT_EQ(caption->getRenderer().getPlacements().size(), expected.size());
        expectPlacements(*caption, 0, expected);
        ASSERT_EQ(caption->setAttrString(CString("is-hidden"), CString("true"), true), nullptr);
    }
    // An image alone measures as the image; a caption is never lower than the font's band.
    CCaption* tall = static_cast<CCaption*>(mainView().findObjectByPath(CString(".caption5")));
    double w = 0.0, h = 0.0;
    tall->measureText(w, h, false);
    EXPECT_EQ(w, 10.0);
    EXPECT_EQ(h, 30.0);
    CCaption* arrow = static_cast<CCaption*>(mainView().findObjectByPath(CString(".caption3")));
    setWindowScale(1.0);
    arrow->measureText(w, h, false);
    EXPECT_EQ(h, font().fontAscent + font().fontDescent);
}

// Typographic punctuation the font lacks draws as its nearest form: exactly as that form does.
TEST_F(CaptionTest, PunctuationTheFontLacksDrawsAsItsNearestForm)
{
    CCaption* typographic = addCaption("typographic", "");
    CCaption* plain = addCaption("plain", "\"Gain\" - ...");
    ASSERT_TRUE(typographic && plain);
    ASSERT_EQ(typographic->setAttrString(CString("title"), CString().fromUtf8("\u201eGain\u201c \u2013 \u2026"), true),
              nullptr);
    ASSERT_TRUE(typographic->prepare());
    ASSERT_TRUE(plain->prepare());
    const auto& drawn = typographic->getRenderer().getPlacements();
    const auto& expected = plain->getRenderer().getPlacements();
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i].x, expected[i].x);
        EXPECT_EQ(drawn[i].y, expected[i].y);
        EXPECT_EQ(drawn[i].image->draw.width, expected[i].image->draw.width);
        EXPECT_EQ(drawn[i].image->draw.rendition, expected[i].image->draw.rendition);
    }
}

TEST_F(CaptionTest, BoldAndItalicTagsSwitchTheFontStyle)
{
    // The base font has bold but neither italic nor bold-italic: those draw regular.
    struct Case {
        const char* title;
        std::vector<Item> items;
        double scale;
    } cases[] = {
        { "[B]Out[/B]", glyphs(U"Out", kFontBold), 1.0 },
        { "[B]Out[/B]put", glyphs(U"Out", kFontBold) + glyphs(U"put"), 2.0 },
        { "[B][B]a[/B]b[I]c[/I][B][I]d[/I]e", glyphs(U"a", kFontBold) + glyphs(U"bcd") + glyphs(U"e", kFontBold), 1.0 },
        { "[B]Presets[IMG=is.button#ArrowSm]", [] { auto v = glyphs(U"Presets", kFontBold); v.push_back({ 0, "ArrowSm" }); return v; }(),
          1.0 },
        // Escaped brackets ("[[") are text: a name shown as written.
        { "[[B]Out[[/B][[IMG=is.button#ArrowSm]", glyphs(U"[B]Out[/B][IMG=is.button#ArrowSm]"), 1.0 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        scale = c.scale;
        setWindowScale(c.scale);
        const std::string name = "styled" + std::to_string(n++);
        // Right aligned, so that the measured width of the styled text places it.
        CCaption* caption = addCaption(name.c_str(), c.title, { { "text-alignment", "right" } });
        ASSERT_NE(caption, nullptr);
        useSector(0, 0, std::int32_t(160 * c.scale), std::int32_t(60 * c.scale));
        paint(*caption);
        const auto expected = model(*caption, c.items, 1, -1);
        const auto& placed = caption->getRenderer().getPlacements();
        ASSERT_EQ(placed.size(), expected.size());
        expectPlacements(*caption, 0, expected);
        // Each glyph is drawn from its style's font.
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (!c.items[i].image) {
                EXPECT_EQ(placed[i].image->draw.rendition,
                          const_cast<CImageLayer*>(expected[i].layer)->getScaledRendition(c.scale)) << i;
            }
        }
        ASSERT_EQ(caption->setAttrString(CString("is-hidden"), CString("true"), true), nullptr);
    }
    EXPECT_EQ(log.count("A text of the editor is shown without a malformed tag: "), 0);
}

TEST_F(CaptionTest, TagsOtherThanStylesAndImagesAreErrorsAndSkipped)
{
    struct Case {
        const char* title;
        std::size_t placements;
        bool malformed;
    } cases[] = {
        { "[BR]Out[b]", 3, true },
        { "[IMG=is.buttonArrowSm]y", 1, true },
        { "a[IMG=is.button#Arrow", 1, true },
        { "[IMG=nowhere#x]z", 1, false },
        { "", 0, false },
    };
    int n = 0;
    bool said = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const int before = log.count("A text of the editor is shown without a malformed tag: ");
        const std::string name = "tags" + std::to_string(n++);
        CCaption* caption = addCaption(name.c_str(), c.title);
        ASSERT_NE(caption, nullptr);
        ASSERT_TRUE(caption->prepare());
        EXPECT_EQ(caption->getRenderer().getPlacements().size(), c.placements);
        // Every pass over a text (measuring, placing) meets its errors, and every frame the
        // window's texts: the window hears of malformed texts once, with the first one met.
        EXPECT_EQ(log.count("A text of the editor is shown without a malformed tag: ") - before, c.malformed && !said ? 1 : 0)
            << (said ? "a malformed text was said already for this window" : "the window's first malformed text");
        said = said || c.malformed;
    }
    EXPECT_TRUE(log.contains(std::string("A text of the editor is shown without a malformed tag: \"[BR]Out[b]\"")));

    // Without a font nothing is measured or drawn.
    CCaption* bare = addView<CCaption>("ui:caption", "bare", { { "width", "compact" }, { "title", "Gain" } });
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->prepare());
    EXPECT_EQ(bare->getAttrDouble("compact-width"), 0.0);
    CError* error = bare->setAttrString(CString("font-name"), CString("ui.main"), true);
    EXPECT_EQ(takeFirstMessage(error), "Font 'ui.main' not found.\n");
    error = bare->setAttrString(CString("font-name"), CString(""), true);
    EXPECT_EQ(takeFirstMessage(error), "Attribute 'font-name' is empty\n");
}

TEST_F(CaptionTest, AShadowAddsAnOutlineAndDiagonalCopiesUnderTheText)
{
    for (double s : { 1.0, 2.0 }) {
        SCOPED_TRACE(s);
        scale = s;
        setWindowScale(s);
        const std::string name = "shadowed" + std::to_string(int(s));
        CCaption* caption = addCaption(name.c_str(), "Out", { { "shadow-color", "Shadow" } });
        ASSERT_NE(caption, nullptr);
        ASSERT_TRUE(caption->prepare());
        const auto items = glyphs(U"Out");
        const auto offsets = passOffsets(s);
        EXPECT_EQ(caption->getRenderer().getPlacements().size(), offsets.size() * items.size());
        for (std::size_t k = 0; k < offsets.size(); ++k)
            expectPlacements(*caption, k * items.size(), model(*caption, items, -1, -1, offsets[k].first, offsets[k].second));
        ASSERT_EQ(caption->setAttrString(CString("is-hidden"), CString("true"), true), nullptr);
    }
}

TEST_F(CaptionTest, CompactSizesAreTheMeasuredTextAtTheWindowScale)
{
    for (double s : { 1.0, 2.0 }) {
        SCOPED_TRACE(s);
        scale = s;
        setWindowScale(s);
        const std::string name = "compact" + std::to_string(int(s));
        CCaption* caption = addCaption(name.c_str(), "Gain", { { "width", "compact" }, { "height", "compact" } });
        ASSERT_NE(caption, nullptr);
        const double width = lineWidth(U"Gain", s);
        const double height = s * (font().fontAscent + font().fontDescent);
        EXPECT_DOUBLE_EQ(caption->getAttrDouble("compact-width"), width / s);
        EXPECT_DOUBLE_EQ(caption->getAttrDouble("compact-height"), std::ceil(height) / s);
        // A new title is measured again; the same title and an alignment change are not.
        ASSERT_EQ(caption->setAttrString(CString("title"), CString("Gain!"), true), nullptr);
        EXPECT_DOUBLE_EQ(caption->getAttrDouble("compact-width"), lineWidth(U"Gain!", s) / s);
        ASSERT_EQ(caption->setAttrString(CString("text-alignment"), CString("right"), true), nullptr);
        EXPECT_DOUBLE_EQ(caption->getAttrDouble("compact-width"), lineWidth(U"Gain!", s) / s);
    }
    // Sizes that are not exactly "compact" are copied as they are.
    for (const char* size : { "50%", "80", "compact 50%" }) {
        SCOPED_TRACE(size);
        const std::string name = std::string("fixed") + std::to_string(std::strlen(size));
        CCaption* caption = addCaption(name.c_str(), "Gain", { { "width", size } });
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(narrow(caption->getAttrString("compact-width")), size);
    }
}

TEST_F(CaptionTest, PicturesShowTextShadowAndImagesWhereTheModelDrawsThem)
{
    for (double s : { 1.0, 2.0 }) {
        SCOPED_TRACE(s);
        scale = s;
        setWindowScale(s);
        const std::string name = "picture" + std::to_string(int(s));
        CCaption* caption = addCaption(name.c_str(), "Presets [IMG=is.button#ArrowSm]",
                                       { { "shadow-color", "Shadow" }, { "text-alignment", "center" },
                                         { "text-alignment-v", "center" } });
        ASSERT_NE(caption, nullptr);
        // Colours of our own, so that the picture tells text from shadow.
        caption->getColorTable()->setRawColor(0, &ink);
        caption->getColorTable()->setRawColor(1, &shade);
        useSector(0, 0, std::int32_t(160 * s), std::int32_t(50 * s));
        paint(*caption);
        savePicture(s == 1.0 ? "caption-shadow-1x.png" : "caption-shadow-2x.png");

        // The reference: every copy the model places, drawn with the layers themselves.
        auto items = glyphs(U"Presets ");
        items.push_back({ 0, "ArrowSm" });
        const auto offsets = passOffsets(s);
        CLinearBitmap reference;
        ASSERT_EQ(reference.setSize(bitmap.getWidth(), bitmap.getHeight(), true), nullptr);
        CColor grey;
        grey.buildRamp(200, 200, 200, 0.5, 1.0, 0);
        for (const auto& [dx, dy] : offsets)
            drawModel(reference, model(*caption, items, 0, 0, dx, dy), grey);
        const CPixelRect& r = caption->getArea(1)->current;
        expectLit([&](std::int32_t x, std::int32_t y) {
            const std::uint8_t* p = reference.pixelAt(x, y);
            const bool inView = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            return inView && (p[0] | p[1] | p[2]) != 0;
        });
        // The text pass is drawn last: ink shows only where the text itself lies, and the
        // shadow's colour shows around it.
        CLinearBitmap textOnly;
        ASSERT_EQ(textOnly.setSize(bitmap.getWidth(), bitmap.getHeight(), true), nullptr);
        drawModel(textOnly, model(*caption, items, 0, 0), grey);
        int inkPixels = 0, shadePixels = 0, strayInk = 0;
        for (std::int32_t y = 0; y < bitmap.getHeight(); ++y) {
            for (std::int32_t x = 0; x < bitmap.getWidth(); ++x) {
                const CRgb c = at(x, y);
                const std::uint8_t* t = textOnly.pixelAt(x, y);
                if (c.r > 200 && c.g > 190) {
                    ++inkPixels;
                    strayInk += (t[0] | t[1] | t[2]) == 0;
                }
                shadePixels += c.b > c.r + 40;
            }
        }
        EXPECT_GT(inkPixels, 0);
        EXPECT_GT(shadePixels, 0);
        EXPECT_EQ(strayInk, 0);
        ASSERT_EQ(caption->setAttrString(CString("is-hidden"), CString("true"), true), nullptr);
    }
}

} // namespace

} // namespace zel::test
