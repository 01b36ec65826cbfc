// Rasterises a TrueType face into a bitmap font (".fnt") with the framework's own font
// code: one coverage layer per glyph at scale 2.0, advances rounded to 1/4 pixel, the 190
// character codes of the editor's fonts. The metrics are stored as given; the glyphs are
// fitted to them:
// - the pixel size makes the capitals as tall as the font's height metric, the size the
//   text layout centres images on;
// - every glyph moves up as far as needed for the capitals to be centred in the line and
//   for the lower-case descenders to end within the descent (as far as the ascent leaves
//   room), so that a label centred in a box as tall as its line looks centred and whole;
// - with --numeric-minus the hyphen-minus is drawn as the face's en dash, as wide as a
//   minus sign can be beside two digits in a scale's narrow column, so that negative
//   numbers read as such at the small sizes scales and labels use.
//
// usage: zelfont --face <file.ttf> --output <file.fnt> --metrics <ascent> <descent> <third> <height>
//                [--numeric-minus]
#include "Core/Error.h"
#include "Core/ModuleInit.h"
#include "Other/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace zel;

namespace {

constexpr double kGlyphScale = 2.0;
constexpr std::uint32_t kEnDash = 0x2013;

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

// The capital height as a fraction of the em: from the OS/2 table when the face gives it,
// else from the outline of "H".
double capitalHeight(FT_Face face)
{
    const double em = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version >= 2 && os2->sCapHeight > 0)
        return os2->sCapHeight / em;
    if (FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE) == 0 && face->glyph->metrics.height > 0)
        return (face->glyph->metrics.horiBearingY) / em;
    return 0.73;
}

// Pixels per em at scale 2.0 that make the capitals as tall as the height metric.
double fittedPixelSize(FT_Face face, const Metrics& m) { return m.height / capitalHeight(face) * kGlyphScale; }

// How far (in glyph pixels) every glyph moves up so that the capitals are centred in the
// line and the lower-case descenders end within the descent, as long as the tallest plain
// character stays within the ascent.
std::int32_t baselineLift(const CFont& font, const Metrics& m)
{
    const auto centring = std::int32_t(std::lround((m.ascent - m.descent - m.height) * 0.5 * kGlyphScale));
    std::int32_t top = 0, bottom = 0;
    for (std::int32_t code = 33; code <= 126; ++code)
        top = std::max(top, -font.getImage(code)->layers[0].y);
    for (char c : std::string_view("gjpqy")) {
        const CImageLayer& layer = font.getImage(c)->layers[0];
        bottom = std::max(bottom, layer.y + layer.height);
    }
    const auto descent = std::int32_t(std::floor(m.descent * kGlyphScale));
    const auto ascent = std::int32_t(std::floor(m.ascent * kGlyphScale));
    return std::clamp(std::max(centring, bottom - descent), 0, std::max(0, ascent - top));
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
    bool numericMinus = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--face" || arg == "--output") && i + 1 < argc) {
            (arg == "--face" ? facePath : output) = argv[++i];
        } else if (arg == "--metrics" && i + 4 < argc) {
            double* fields[] = { &metrics.ascent, &metrics.descent, &metrics.third, &metrics.height };
            for (double* f : fields)
                *f = std::strtod(argv[++i], nullptr);
            haveMetrics = true;
        } else if (arg == "--numeric-minus") {
            numericMinus = true;
        } else {
            facePath = nullptr;
            break;
        }
    }
    if (!facePath || !output || !haveMetrics)
        return fail("usage: zelfont --face <file.ttf> --output <file.fnt> --metrics <ascent> <descent> <third> <height> "
                    "[--numeric-minus]",
                    "");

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
        const std::uint32_t drawnAs = numericMinus && code == '-' ? kEnDash : code;
        CImage* glyph = FT_Get_Char_Index(face, drawnAs) != 0 ? rasterise(face, drawnAs) : nullptr;
        if (!glyph)
            return fail("the face has no glyph for a character the fonts need: ", std::to_string(drawnAs).c_str());
        font.setImage(std::int32_t(code), glyph);
    }
    const std::int32_t lift = baselineLift(font, metrics);
    for (std::uint32_t code : characterCodes())
        font.getImage(std::int32_t(code))->layers[0].y -= lift;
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
