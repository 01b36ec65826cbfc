// The text wrapper on a 200-paragraph text in the product's base font, wrapped at 300 pixels:
// re-wrapping one edited paragraph with the position pass after it, and finding the first
// visible line at a scroll position through the line index; and re-wrapping, as on every key,
// one long paragraph full of "[" that no "]" closes, whose cost must grow with its length alone.
#include "Core/Error.h"
#include "Core/ResourceReader.h"
#include "Other/Font.h"
#include "UI/Text/TextWrapper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace zeltest {
// Resource records that loadFont registers before it loads a font.
extern const zel::CResourceRecord benchTextResources[];
}

namespace {

using zel::CFont;
using zel::CString;
using zel::CTextWrapper;

const CFont& loadFont(const char* name)
{
    // Two fonts, loaded once each: slot 1 for any name containing "_b", slot 0 for any other. A
    // font is loaded only while its image count is zero. A failed load is reported on stderr, and
    // the font is returned as it is.
    static CFont fonts[2];
    CFont& font = fonts[std::string(name).find("_b") == std::string::npos ? 0 : 1];
    if (font.getImageCount() == 0) {
        zel::registerResources(zeltest::benchTextResources);
        if (zel::CError* error = font.loadFromResource(CString(name))) {
            std::fprintf(stderr, "font %s did not load\n", name);
            zel::destroyError(error);
        }
    }
    return font;
}

CString paragraphText(int k, const char* edit)
{
    // The edit goes right after the number: k = 100 with " (edited)" gives "Paragraph 100
    // (edited): …". The [B], [/B] and [BR] markup makes every paragraph take the styled path.
    std::string text = "Paragraph " + std::to_string(k) + edit +
                       ": the [B]clipper[/B] shapes each peak of the signal, and the residue shows what it "
                       "took away[BR]Release time follows the input level closely.";
    return CString(text.c_str());
}

struct CLongText {
    CLongText()
    {
        const CFont* regular = &loadFont("../../../Gfx/Fonts/base.fnt");
        const CFont* bold = &loadFont("../../../Gfx/Fonts/base_b.fnt");
        // Five style slots: bold in the first two, regular in the fourth, and the others empty.
        const CFont* styles[5] = { bold, bold, nullptr, regular, nullptr };
        wrapper.setStyleFonts(styles);
        wrapper.setWrapped(true);
        wrapper.setAlignment(CTextWrapper::kLeft);
        wrapper.setWidth(300.0);
        for (int k = 0; k < 200; ++k)
            wrapper.addParagraph(paragraphText(k, ""));
        // The whole text is laid out once here, so that height is known before any benchmark
        // scrolls it.
        wrapper.updateLayout();
        double width = 0.0;
        // Only the height is kept; the width is discarded.
        wrapper.getTextSize(width, height);
    }

    CTextWrapper wrapper;
    double height = 0.0;
};

// Built on first use and shared by both benchmarks that call it. The rewrap benchmark alternates
// paragraph 100 between edited and original, so after an odd count of iterations it stays edited.
CLongText& longText()
{
    static CLongText text;
    return text;
}

void BM_RewrapOneEditedParagraph(benchmark::State& state)
{
    CLongText& text = longText();
    const CString edits[2] = { paragraphText(100, " (edited)"), paragraphText(100, "") };
    int n = 0;
    for (auto _ : state) {
        // The first iteration sets the edited text, and each later one swaps it. Every call
        // therefore brings a text that differs from the one in place.
        text.wrapper.setParagraphText(100, edits[n++ & 1]);
        text.wrapper.updateLayout();
        benchmark::DoNotOptimize(text.wrapper.getLineCount());
    }
}
BENCHMARK(BM_RewrapOneEditedParagraph)->Unit(benchmark::kMicrosecond);

void BM_RewrapBracketsWithoutEnd(benchmark::State& state)
{
    CTextWrapper wrapper;
    const CFont* regular = &loadFont("../../../Gfx/Fonts/base.fnt");
    const CFont* styles[5] = { nullptr, nullptr, nullptr, regular, nullptr };
    wrapper.setStyleFonts(styles);
    wrapper.setWrapped(true);
    wrapper.setAlignment(CTextWrapper::kLeft);
    wrapper.setWidth(300.0);
    std::string text;
    // The 11-character chunk repeats until the length reaches the argument; 1024 takes 94 chunks,
    // giving 1034 characters.
    while (std::int64_t(text.size()) < state.range(0))
        text += "a[b [IMG=c ";
    const CString edits[2] = { CString(text.c_str()), CString((text + "x").c_str()) };
    wrapper.addParagraph(edits[0]);
    int n = 0;
    for (auto _ : state) {
        // ++n starts at 1, so the first iteration already sets the version with "x", which differs
        // from the one added above.
        wrapper.setParagraphText(0, edits[++n & 1]);
        wrapper.updateLayout();
        benchmark::DoNotOptimize(wrapper.getLineCount());
    }
    // N is the requested length, not the exact text length, which can exceed it by up to ten
    // characters.
    state.SetComplexityN(state.range(0));
}
// Runs at 1024, 4096 and 16384 characters, and fits the time against N.
BENCHMARK(BM_RewrapBracketsWithoutEnd)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity()->Unit(benchmark::kMicrosecond);

void BM_FirstVisibleLine(benchmark::State& state)
{
    CLongText& text = longText();
    double y = 0.0;
    for (auto _ : state) {
        // Steps of 97 units, wrapped at the text's height, spread the lookups over the whole text.
        y += 97.0;
        if (y >= text.height)
            y -= text.height;
        benchmark::DoNotOptimize(text.wrapper.lineAt(false, y));
    }
}
BENCHMARK(BM_FirstVisibleLine)->Unit(benchmark::kMicrosecond);

} // namespace
