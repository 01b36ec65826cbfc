// Rasterises a TrueType face into a bitmap font (".fnt") with the framework's own font
// code: one coverage layer per glyph at scale 2.0, advances rounded to 1/4 pixel, the 190
// character codes of the editor's fonts. The pixel size is fitted so that the face's
// ascender, descender and capital height match the font's metrics (least squares), and
// the metrics are stored as given.
//
// usage: zelfont --face <file.ttf> --output <file.fnt> --metrics <ascent> <descent> <third> <height>
#include "Core/Error.h"
#include "Core/ModuleInit.h"
#include "Other/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace zel;

namespace {

constexpr double kGlyphScale = 2.0;

// The character codes every font holds; 164 is the fallback glyph.
std::vector<std::uint32_t> characterCodes()
{
    std::vector<std::uint32_t> codes;
    auto span = [&](std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t c = first; c <= last; ++c)
            codes.push_back(c);
    };
    span(32, 126);
    for (std::uint32_t c : { 161u, 164u, 170u, 181u, 183u, 186u })
        codes.push_back(c);
    span(191, 214);
    span(216, 246);
    span(248, 255);
    for (std::uint32_t c : { 305u, 321u, 322u, 338u, 339u, 352u, 353u, 376u, 381u, 382u, 402u, 731u, 915u, 920u, 931u,
                             934u, 937u, 945u, 948u, 949u, 956u, 960u, 963u, 964u, 966u, 8710u })
        codes.push_back(c);
    return codes;
}

struct Metrics {
    double ascent, descent, third, height;
};

int fail(const char* what, const char* detail)
{
    std::fprintf(stderr, "zelfont: %s%s\n", what, detail);
    return 1;
}

// Pixels per em at scale 2.0 that fit the face's ascender, descender and capital height
// (fractions of the em) to the metrics.
double fittedPixelSize(FT_Face face, const Metrics& m)
{
    const double em = face->units_per_EM;
    const double ascender = face->ascender / em;
    const double descender = -face->descender / em;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double capital = os2 && os2->sCapHeight > 0 ? os2->sCapHeight / em : 0.73;
    const double fit = (m.ascent * ascender + m.descent * descender + m.height * capital)
        / (ascender * ascender + descender * descender + capital * capital);
    return fit * kGlyphScale;
}

CImage* rasterise(FT_Face face, std::uint32_t code)
{
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
        return nullptr;
    auto* image = new CImage;
    CImageLayer* layer = image->layers.add();
    layer->setScale(kGlyphScale);
    layer->channels = 1;
    layer->width = std::int32_t(bitmap.width);
    layer->height = std::int32_t(bitmap.rows);
    layer->x = slot->bitmap_left;
    layer->y = -slot->bitmap_top;
    // The unhinted advance (16.16), to a quarter pixel.
    layer->advance = std::floor(slot->linearHoriAdvance / 65536.0 * 4.0 + 0.5) / 4.0;
    std::vector<std::uint8_t> coverage(std::size_t(bitmap.width) * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned x = 0; x < bitmap.width; ++x)
            coverage[row * bitmap.width + x] = bitmap.buffer[std::ptrdiff_t(row) * bitmap.pitch + x];
    layer->setRawPixels(coverage.data(), std::uint32_t(coverage.size()));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const char* facePath = nullptr;
    const char* output = nullptr;
    Metrics metrics {};
    bool haveMetrics = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--face" || arg == "--output") && i + 1 < argc) {
            (arg == "--face" ? facePath : output) = argv[++i];
        } else if (arg == "--metrics" && i + 4 < argc) {
            double* fields[] = { &metrics.ascent, &metrics.descent, &metrics.third, &metrics.height };
            for (double* f : fields)
                *f = std::strtod(argv[++i], nullptr);
            haveMetrics = true;
        } else {
            facePath = nullptr;
            break;
        }
    }
    if (!facePath || !output || !haveMetrics)
        return fail("usage: zelfont --face <file.ttf> --output <file.fnt> --metrics <ascent> <descent> <third> <height>", "");

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0)
        return fail("cannot start FreeType", "");
    if (FT_New_Face(library, facePath, 0, &face) != 0)
        return fail("cannot open the face ", facePath);
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(fittedPixelSize(face, metrics) * 64.0)), 72, 72);

    initModuleGlobals();
    CFont font;
    for (std::uint32_t code : characterCodes()) {
        CImage* glyph = FT_Get_Char_Index(face, code) != 0 ? rasterise(face, code) : nullptr;
        if (!glyph)
            return fail("the face has no glyph for a character the fonts need: ", std::to_string(code).c_str());
        font.setImage(std::int32_t(code), glyph);
    }
    font.fontAscent = metrics.ascent;
    font.fontDescent = metrics.descent;
    font.thirdMetric = metrics.third;
    font.fontHeight = metrics.height;
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    if (CError* error = font.saveToFile(CString(output))) {
        std::fputs("zelfont: error:\n", stderr);
        for (const CString& line : error->getLines())
            std::fprintf(stderr, "  %s\n", line.toNarrow().text());
        destroyError(error);
        return 1;
    }
    return 0;
}
