#include "Other/Font.h"

#include "Core/Error.h"
#include "Core/Stream.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zel {

// firstLayer gives null both for a code with no image and for an image with no layers.
CImageLayer* CFont::getOwnGlyph(std::int32_t code) const noexcept
{
    return firstLayer(getImage(code));
}

CImageLayer* CFont::getGlyph(std::int32_t code) const noexcept
{
    CImageLayer* glyph = getOwnGlyph(code);
    return glyph ? glyph : getOwnGlyph(kFallbackGlyph);
}

namespace {

struct CStandIn {
    char32_t code;
    const char32_t* form; // empty: drawn as nothing
};

// Sorted by code. Characters that have no near form drawn with the fonts' glyphs (a degree
// sign, a check mark) are not here: they show the fallback glyph.
constexpr CStandIn kStandIns[] = {
    { 0x00A0, U" " },   { 0x00A6, U"|" },   { 0x00A9, U"(C)" }, { 0x00AB, U"<<" },  { 0x00AD, U"-" },
    { 0x00AE, U"(R)" }, { 0x00B4, U"'" },   { 0x00BB, U">>" },  { 0x00D7, U"x" },   { 0x2002, U" " },
    { 0x2003, U" " },   { 0x2004, U" " },   { 0x2005, U" " },   { 0x2006, U" " },   { 0x2007, U" " },
    { 0x2008, U" " },   { 0x2009, U" " },   { 0x200A, U" " },   { 0x200B, U"" },    { 0x200C, U"" },
    { 0x200D, U"" },    { 0x2010, U"-" },   { 0x2011, U"-" },   { 0x2012, U"-" },   { 0x2013, U"-" },
    { 0x2014, U"-" },   { 0x2015, U"-" },   { 0x2018, U"'" },   { 0x2019, U"'" },   { 0x201A, U"'" },
    { 0x201B, U"'" },   { 0x201C, U"\"" },  { 0x201D, U"\"" },  { 0x201E, U"\"" },  { 0x201F, U"\"" },
    { 0x2022, U"\u00b7" }, { 0x2024, U"." }, { 0x2026, U"..." }, { 0x202F, U" " },   { 0x2032, U"'" },
    { 0x2033, U"\"" },  { 0x2039, U"<" },   { 0x203A, U">" },   { 0x2044, U"/" },   { 0x2060, U"" },
    { 0x2122, U"TM" },  { 0x2190, U"<-" },  { 0x2192, U"->" },  { 0x2212, U"-" },   { 0x2215, U"/" },
    { 0xFEFF, U"" },
};

// Binary search over kStandIns, so the table must stay sorted by code. Returns null for a code
// with no entry, and an empty string for an invisible one.
const char32_t* standInFor(std::int32_t code) noexcept
{
    const auto* found = std::lower_bound(std::begin(kStandIns), std::end(kStandIns), char32_t(code),
                                         [](const CStandIn& entry, char32_t c) { return entry.code < c; });
    return found != std::end(kStandIns) && found->code == char32_t(code) ? found->form : nullptr;
}

} // namespace

// For U+2026 with no own image, the form "..." looks up '.' three times; count reaches 3, form[3]
// is the terminator, and 3 is returned. If '.' is missing, the loop stops at 0 with form[0] set,
// so the fallback glyph is used instead. An empty form returns 0, drawing nothing.
std::int32_t CFont::getTextGlyphs(std::int32_t code, const CImage* (&images)[kMaxGlyphsPerCharacter]) const noexcept
{
    // An image without layers counts as missing, the same as no image.
    const auto drawn = [this](std::int32_t c) {
        const CImage* image = getImage(c);
        return image && image->layers.count() > 0 ? image : nullptr;
    };
    images[0] = drawn(code);
    if (images[0])
        return 1;
    // A stand-in counts only when the font draws all of it.
    if (const char32_t* form = standInFor(code)) {
        std::int32_t count = 0;
        // The assignment sits in the condition: a missing glyph stores null and ends the loop,
        // leaving form[count] non-zero.
        while (count < kMaxGlyphsPerCharacter && form[count] && (images[count] = drawn(std::int32_t(form[count]))))
            ++count;
        if (!form[count])
            return count;
    }
    images[0] = drawn(kFallbackGlyph);
    return images[0] ? 1 : 0;
}

CError* CFont::read(CInputStream& stream)
{
    std::uint32_t version;
    if (CError* e = stream.readU32(version))
        return addError(e, ZEL_HERE);
    // The version is checked before the image set, so a stream of another version is not parsed
    // further.
    if (version != kVersion)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFont_read_Version Unsupported font version %1 (expected %2).",
                        CString::fromInt(std::int64_t(version)), CString::fromInt(std::int64_t(kVersion)));
    if (CError* e = CImageSet::read(stream))
        return addError(e, ZEL_HERE);
    double metrics[4];
    if (CError* e = stream.read(metrics, sizeof metrics))
        return addError(e, ZEL_HERE);
    // The metrics go into the fields only after all four are checked, so a refused read leaves the
    // old metrics unchanged.
    for (double m : metrics)
        if (!std::isfinite(m))
            return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CFont_read_Metrics Damaged font metrics.");
    fontAscent = metrics[0];
    fontDescent = metrics[1];
    thirdMetric = metrics[2];
    fontHeight = metrics[3];
    return nullptr;
}

// Writes the same order read expects. The first error skips every later step and is returned with
// this location added.
CError* CFont::write(COutputStream& stream)
{
    const double metrics[4] = { fontAscent, fontDescent, thirdMetric, fontHeight };
    CError* e = stream.writeU32(kVersion);
    if (!e)
        e = CImageSet::write(stream);
    if (!e)
        e = stream.write(metrics, sizeof metrics);
    return e ? addError(e, ZEL_HERE) : nullptr;
}

} // namespace zel
