#pragma once

// What the text tests share: a window tree with shared data that holds the product's base font
// and a button image set, a wrapper owner that records what it is told, and the font facts the
// tests build their expectations from.

#include "support/ViewTreeFixture.h"

#include "Other/Font.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/Text/TextWrapper.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zeltest {
extern const zel::CResourceRecord textTestResources[];
}

namespace zel::test {

class CRecordingOwner : public CTextWrapperOwner {
public:
    double getTextScale() const override { return scale; }
    void invalidateTextRect(double x, double y, double width, double height) override
    {
        rects.push_back({ x, y, width, height });
    }
    void invalidateTextView() override { ++wholeViewInvalidations; }
    void requestTextLayout() override { ++layoutRequests; }

    double scale = 1.0;
    std::vector<CTextRect> rects;
    int wholeViewInvalidations = 0;
    int layoutRequests = 0;
};

// The error's first message (null: empty); the error is freed.
inline std::string takeFirstMessage(CError* error)
{
    CString text;
    takeErrorText(error, text, false);
    return narrow(text);
}

// A font with the metrics of `metrics` and one glyph, "A", that stacks two layers side by side
// (layer pixels at scale 2.0): a 4 x 12 bar at the pen and, 6 pixels right of the pen, a
// 4 x 4 block with palette index 1; the advance is 12 pixels.
inline std::unique_ptr<CFont> makeTwoLayerFont(const CFont& metrics)
{
    auto font = std::make_unique<CFont>();
    font->fontAscent = metrics.fontAscent;
    font->fontDescent = metrics.fontDescent;
    font->fontHeight = metrics.fontHeight;
    CImage* glyph = new CImage;
    auto addLayer = [&](std::int32_t x, std::int32_t width, std::int32_t height, std::int32_t colorIndex) {
        CImageLayer* layer = glyph->layers.add();
        layer->width = width;
        layer->height = height;
        layer->x = x;
        layer->y = -height;
        layer->advance = 12.0;
        layer->channels = 1;
        layer->colorIndex = colorIndex;
        layer->setScale(2.0);
        const std::vector<std::uint8_t> ink(std::size_t(width * height), 255);
        layer->setRawPixels(ink.data(), std::uint32_t(ink.size()));
    };
    addLayer(0, 4, 12, 0);
    addLayer(6, 4, 4, 1);
    font->setImage('A', glyph);
    return font;
}

class TextTest : public CViewTreeTest {
protected:
    TextTest() : CViewTreeTest(zeltest::textTestResources, "TextTest.xml", "TextShared.xml") {}

    static const CFontObject& fontObject(const char* name = "base")
    {
        CObject* found = getSharedRoot()->findObjectByPath(CString::concat(CString("font."), name));
        return *dynamic_cast<CFontObject*>(found);
    }
    static const CFont& font(std::int32_t style = kFontRegular) { return *fontObject().getFont(style); }
    // The glyph's advance in window pixels, unrounded.
    static double rawAdvance(char32_t c, double scale = 1.0, std::int32_t style = kFontRegular)
    {
        const CImageLayer* glyph = font(style).getGlyph(std::int32_t(c));
        return glyph->advance * glyph->invScale * scale;
    }
    // The advances of a line of plain text: each rounded down, the last rounded half up.
    static double lineWidth(const std::u32string& text, double scale = 1.0, std::int32_t style = kFontRegular)
    {
        double width = 0.0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const double a = rawAdvance(text[i], scale, style);
            width += i + 1 == text.size() ? std::floor(a + 0.5) : std::floor(a);
        }
        return width;
    }
};

} // namespace zel::test
