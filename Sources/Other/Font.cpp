#include "Other/Font.h"

#include "Core/Error.h"
#include "Core/Stream.h"

#include <cmath>

namespace zel {

CImageLayer* CFont::getOwnGlyph(std::int32_t code) const noexcept
{
    const CImage* image = getImage(code);
    return image && image->layers.count() > 0 ? image->layers.get(0) : nullptr;
}

CImageLayer* CFont::getGlyph(std::int32_t code) const noexcept
{
    CImageLayer* glyph = getOwnGlyph(code);
    return glyph ? glyph : getOwnGlyph(kFallbackGlyph);
}

CError* CFont::read(CInputStream& stream)
{
    std::uint32_t version;
    if (CError* e = stream.readU32(version))
        return addError(e, ZEL_HERE);
    if (version != kVersion)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFont_read_Version Unsupported font version %1 (expected %2).",
                        CString::fromInt(std::int64_t(version)), CString::fromInt(std::int64_t(kVersion)));
    if (CError* e = CImageSet::read(stream))
        return addError(e, ZEL_HERE);
    double metrics[4];
    if (CError* e = stream.read(metrics, sizeof metrics))
        return addError(e, ZEL_HERE);
    for (double m : metrics)
        if (!std::isfinite(m))
            return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CFont_read_Metrics Damaged font metrics.");
    fontAscent = metrics[0];
    fontDescent = metrics[1];
    thirdMetric = metrics[2];
    fontHeight = metrics[3];
    return nullptr;
}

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
