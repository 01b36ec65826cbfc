#pragma once

#include <cstdint>

namespace zel {

class CColor;
class CImageLayerData;

// A layer rendition prepared for drawing in one colour at one opacity: what drawLayer reads.
// Plain data, valid while the rendition and the colour's ramp live.
struct CLayerDrawInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The rendition's offset from the image origin.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The tinting colour's 256 entries; may be null for four-channel layers.
    const std::uint8_t* ramp = nullptr;
    // The rendition whose coded pixels are drawn.
    const CImageLayerData* rendition = nullptr;
    std::int32_t channels = 0;
    // Opacity in 1/32768; 0 draws nothing.
    std::int32_t weight = 0;
    bool translucent = false;
};

// Fills info for drawing a coded rendition tinted by a colour at opacity (times the colour's
// own opacity unless ignoreColourOpacity). Below an opacity of 0.005, or for an empty
// rendition, the weight is 0.
void prepareLayerDraw(CLayerDrawInfo& info, const CImageLayerData& rendition, const CColor& colour,
                      bool ignoreColourOpacity, double opacity);

} // namespace zel
