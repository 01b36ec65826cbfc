#pragma once

#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "UI/Raster/LayerDraw.h"
#include "UI/Raster/LinearBitmap.h"
#include "UI/Raster/PixelKernels.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zel::test {

// The pixel paths this processor has: scalar always, SIMD where supported.
inline std::vector<const CPixelKernels*> pixelPaths()
{
    std::vector<const CPixelKernels*> paths { &scalarPixelKernels() };
    if (const CPixelKernels* simd = simdPixelKernels())
        paths.push_back(simd);
    return paths;
}

inline std::string pathName(const CPixelKernels* kernels)
{
    std::string name = kernels->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Uses one path while it lives.
class CPathScope {
public:
    explicit CPathScope(const CPixelKernels& kernels) : previous(pixelKernels()) { usePixelKernels(kernels); }
    ~CPathScope() { usePixelKernels(previous); }

private:
    const CPixelKernels& previous;
};

inline void fillRandom(std::uint8_t* bytes, std::size_t n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = std::uint8_t(random());
}

inline void fillRandom(CLinearBitmap& bitmap, std::uint32_t seed)
{
    fillRandom(bitmap.getPixels(), std::size_t(bitmap.getStride()) * std::size_t(bitmap.getHeight()), seed);
}

inline bool samePixels(const CLinearBitmap& a, const CLinearBitmap& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (std::int32_t y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(a.pixelAt(0, y), b.pixelAt(0, y), std::size_t(a.getWidth()) * 4) != 0)
            return false;
    return true;
}

inline std::uint32_t pixelOf(const CLinearBitmap& bitmap, std::int32_t x, std::int32_t y)
{
    std::uint32_t v;
    std::memcpy(&v, bitmap.pixelAt(x, y), 4);
    return v;
}

// A pixel value from its bytes red, green, blue, X.
inline std::uint32_t rgbx(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t x = 255)
{
    const std::uint8_t bytes[4] = { r, g, b, x };
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// A coded layer made from raw pixels of the layer's channel layout.
inline void makeCodedLayer(CImageLayerData& layer, std::int32_t width, std::int32_t height, std::int32_t channels,
                           const std::vector<std::uint8_t>& raw)
{
    layer.width = width;
    layer.height = height;
    layer.channels = channels;
    layer.setScale(1.0);
    layer.encode(raw.data(), channels * 8);
}

// A channel blended from d towards c at weight w of 32768, rounded: the model that drawing
// tests compare the raster's blends with.
inline int roundedBlend(int d, int c, int w)
{
    return d + (((c - d) * w + 16384) >> 15);
}

} // namespace zel::test
