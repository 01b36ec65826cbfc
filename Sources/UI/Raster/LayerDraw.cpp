// Drawing run-length coded layers: the runs of each visible row go straight to a row
// blender, without decoding the layer into a buffer.
#include "UI/Raster/LayerDraw.h"

#include "Other/Color.h"
#include "Other/GfxRounding.h"
#include "Other/ImageLayer.h"
#include "UI/Raster/LinearBitmap.h"
#include "UI/Raster/PixelKernels.h"

#include <cstring>

namespace zel {

namespace {

constexpr double kMinLayerOpacity = 0.005;

// A ramp for tinted layers drawn with a colour that has none: every entry white.
const std::uint8_t* whiteRamp()
{
    static const auto ramp = [] {
        struct Ramp {
            std::uint8_t bytes[256 * 4];
        } r;
        std::memset(r.bytes, 255, sizeof r.bytes);
        return r;
    }();
    return ramp.bytes;
}

std::int32_t channelSlot(std::int32_t channels) { return channels == 1 ? 0 : channels == 2 ? 1 : 2; }

} // namespace

void prepareLayerDraw(CLayerDrawInfo& info, const CImageLayerData& rendition, const CColor& colour,
                      bool ignoreColourOpacity, double opacity)
{
    const double p = ignoreColourOpacity ? opacity : opacity * colour.getOpacity();
    info.weight = 0;
    if (!(p >= kMinLayerOpacity))
        return;
    info.width = rendition.width;
    info.height = rendition.height;
    info.x = rendition.x;
    info.y = rendition.y;
    // Only coded renditions of a known channel count can be drawn.
    if (info.width == 0 || info.height == 0 || !rendition.isCoded
        || (rendition.channels != 1 && rendition.channels != 2 && rendition.channels != 4))
        return;
    info.channels = rendition.channels;
    info.ramp = colour.getRamp() ? reinterpret_cast<const std::uint8_t*>(colour.getRamp()) : whiteRamp();
    info.rendition = &rendition;
    info.weight = roundHalfAway(p * kWeightOne);
    info.translucent = info.weight < kOpaqueWeight;
}

void CLinearBitmap::drawLayer(const CLayerDrawInfo& info, std::int32_t x, std::int32_t y, const CPixelRect& clip)
{
    if (info.weight < 1)
        return;
    const CPixelRect layerRect { x + info.x, y + info.y, info.width, info.height };
    const CPixelRect visible = layerRect.intersect(clip);
    if (visible.isEmpty())
        return;

    const CPixelKernels& k = pixelKernels();
    const std::int32_t slot = channelSlot(info.channels);
    const std::int32_t opaque = info.translucent ? 0 : 1;
    CRowBlender blenders[4] = { nullptr, k.layer[slot][0][opaque], k.layer[slot][1][opaque], k.layer[slot][2][opaque] };
    const CRunLayout layout = CRunLayout::forChannels(info.channels);

    const std::uint8_t* block = info.rendition->getPixels();
    const std::int32_t skipColumns = visible.x - layerRect.x;
    const std::int32_t firstRow = visible.y - layerRect.y;
    for (std::int32_t row = firstRow; row < firstRow + visible.height; ++row) {
        std::int32_t offset;
        std::memcpy(&offset, block + 2 + 4 * row, 4);
        if (offset == 0)
            continue;
        const std::uint8_t* src = block + offset;
        std::uint8_t* dst = pixelAt(visible.x, layerRect.y + row);
        std::int32_t skip = skipColumns;
        std::int32_t left = visible.width;
        for (;;) {
            const CRunCode run = CRunCode::at(src);
            src += run.size;
            const std::int32_t perPixel = layout.perPixel[run.type];
            std::int32_t length = run.length;
            if (skip > 0) {
                if (length <= skip) {
                    skip -= length;
                    src += perPixel * length + layout.once[run.type];
                    continue;
                }
                // Entered part way; a repeat run keeps pointing at its one pixel.
                src += perPixel * skip;
                length -= skip;
                skip = 0;
            }
            const std::int32_t drawn = length < left ? length : left;
            if (run.type != kRunTransparent)
                blenders[run.type](dst, src, drawn, info.ramp, info.weight);
            left -= drawn;
            if (left == 0)
                break;
            dst += 4 * drawn;
            src += perPixel * length + layout.once[run.type];
        }
    }
}

} // namespace zel

