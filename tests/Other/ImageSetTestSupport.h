/*
 * Helpers that build image sets for the image set tests. `addRawLayer` fills a row-major pixel
 * buffer through a per-pixel callback and appends it to an image as a raw layer at scale 2.
 * `buildTwoChannelSet` and `buildFourChannelSet` place images at chosen numbers, leaving gaps, and
 * name ranges over them. The tests then save, reload and compare these sets.
 */
#pragma once

#include "Other/ImageSet.h"
#include "UI/Raster/GfxTestSupport.h"

#include <algorithm>
#include <cmath>

namespace zel::test {

// A raw layer of a picture computed per pixel: fn(x, y, bytes) writes `channels` bytes.
template <typename Fn>
CImageLayer* addRawLayer(CImage& image, std::int32_t width, std::int32_t height, std::int32_t channels,
                         std::int32_t colorIndex, Fn fn)
{
    // The size is computed in size_t, so width × height × channels is multiplied in a type wider
    // than int32.
    std::vector<std::uint8_t> raw(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            fn(x, y, raw.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(channels));
    CImageLayer* layer = image.layers.add();
    layer->width = width;
    layer->height = height;
    layer->channels = channels;
    layer->colorIndex = colorIndex;
    // Scale 2 lies inside the 1/64 to 64 range that the reader accepts.
    layer->setScale(2.0);
    layer->setRawPixels(raw.data(), std::uint32_t(raw.size()));
    return layer;
}

// A two-channel set: a shaded disc (image 0), a ring over a square (image 1, two layers),
// frames 5-8 of a bar; ranges "Disc", "Frames".
inline void buildTwoChannelSet(CImageSet& set)
{
    CImage* disc = new CImage;
    addRawLayer(*disc, 40, 40, 2, 0, [](int x, int y, std::uint8_t* p) {
        // 19.5 is the centre of 40 pixels. `cover` ramps from 1 to 0 across radius 18 to 19. For
        // example, r=18.5 gives cover 0.5 and an alpha of 0.5 × 255 + 0.5, truncated to 128.
        const double dx = x - 19.5, dy = y - 19.5, r = std::sqrt(dx * dx + dy * dy);
        const double cover = std::clamp(19.0 - r, 0.0, 1.0);
        // For example, at (0,0), dx + dy = -39, giving 255 + 156, which is clamped to 255.
        p[0] = std::uint8_t(std::clamp(255.0 - (dx + dy) * 4.0, 0.0, 255.0));
        p[1] = std::uint8_t(cover * 255.0 + 0.5);
    });
    set.setImage(0, disc);
    CImage* ring = new CImage;
    addRawLayer(*ring, 30, 30, 2, 1, [](int x, int, std::uint8_t* p) {
        // x runs up to 29, so x × 8 reaches at most 232 and fits in a byte.
        p[0] = std::uint8_t(x * 8);
        p[1] = 255;
    });
    CImageLayer* top = addRawLayer(*ring, 20, 20, 2, 2, [](int x, int y, std::uint8_t* p) {
        const double dx = x - 9.5, dy = y - 9.5, r = std::sqrt(dx * dx + dy * dy);
        p[0] = 255;
        // The alpha peaks at 255 on radius 7 and falls linearly to 0 at radii 6 and 8.
        p[1] = std::uint8_t(std::clamp(1.0 - std::abs(r - 7.0), 0.0, 1.0) * 255.0);
    });
    top->x = 5;
    top->y = 5;
    top->alignFlags = kAlignHCentre | kAlignBottom;
    top->layerLevel = -1;
    set.setImage(1, ring);
    // Frames 5 to 8 leave images 2 to 4 empty. The load test relies on this gap.
    for (int frame = 5; frame <= 8; ++frame) {
        CImage* bar = new CImage;
        addRawLayer(*bar, 32, 6, 2, 3, [frame](int x, int, std::uint8_t* p) {
            p[0] = 200;
            // Frame 5 fills the first 8 columns, and frame 8 fills all 32.
            p[1] = x < (frame - 4) * 8 ? 255 : 0;
        });
        bar->layers[0].extraWidth = 2;
        set.setImage(frame, bar);
    }
    set.setRange("Disc", { 0, 0 });
    set.setRange("Frames", { 5, 8 });
}

// A four-channel set: one colour wheel with a soft edge.
inline void buildFourChannelSet(CImageSet& set)
{
    CImage* wheel = new CImage;
    CImageLayer* layer = addRawLayer(*wheel, 48, 48, 4, 0, [](int x, int y, std::uint8_t* p) {
        const double dx = x - 23.5, dy = y - 23.5, r = std::sqrt(dx * dx + dy * dy);
        // atan2 lies in [-π, π], so dividing by 2π and adding 0.5 maps the angle to a hue in [0,
        // 1]. The bytes below store the rgb components in reverse order.
        const auto rgb = hueToRgb(std::atan2(dy, dx) / (2 * M_PI) + 0.5);
        p[0] = std::uint8_t(rgb[2] * 255);
        p[1] = std::uint8_t(rgb[1] * 255);
        p[2] = std::uint8_t(rgb[0] * 255);
        p[3] = std::uint8_t(std::clamp(23.0 - r, 0.0, 1.0) * 255.0);
    });
    // 12.25 is exact in binary, so the exact equality after the round trip holds.
    layer->advance = 12.25;
    set.setImage(3, wheel);
    set.setRange("Wheel", { 3, 3 });
}

} // namespace zel::test
