#pragma once

#include "Core/Array.h"
#include "Core/ByteBuffer.h"
#include "Core/CheckedObject.h"

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

// Anchor bits of CImageLayerData::alignFlags, used when a rendition is placed.
enum EImageAlign : std::int32_t {
    kAlignHCentre = 1,
    kAlignRight = 2,
    kAlignHMask = 3,
    kAlignVCentre = 1 << 2,
    kAlignBottom = 2 << 2,
    kAlignVMask = 3 << 2,
};

// Run types of the coded pixel form.
enum ERunType : std::uint32_t {
    kRunTransparent = 0,
    kRunTranslucent = 1,
    kRunOpaque = 2,
    kRunRepeat = 3,
};

// The coded form keeps runs of at most this many pixels (a two-byte code).
inline constexpr std::int32_t kMaxRunLength = 8191;

// One run code: one byte, or two (little-endian) when bit 2 of the first is set; type in
// bits 0-1, length in pixels from bit 3.
struct CRunCode {
    std::uint32_t type;
    std::int32_t length;
    std::int32_t size;

    static CRunCode at(const std::uint8_t* p) noexcept
    {
        std::uint32_t code = p[0];
        std::int32_t size = 1;
        if (code & 4) {
            code |= std::uint32_t(p[1]) << 8;
            size = 2;
        }
        return { code & 3, std::int32_t(code >> 3), size };
    }
};

// The data bytes that follow a run code, per run type, for a channel count: per pixel
// (none, all channels, the colour channels) and once (the one pixel of a repeat run).
// Four-channel opaque pixels keep all four bytes (alpha 255).
struct CRunLayout {
    std::int32_t perPixel[4];
    std::int32_t once[4];

    static CRunLayout forChannels(std::int32_t channels) noexcept
    {
        const std::int32_t colour = channels == 4 ? 4 : channels - 1;
        return { { 0, channels, colour, 0 }, { 0, 0, 0, colour } };
    }
};

// The pixels of one layer at one scale. Raw pixels: rows top to bottom, the channels of a
// pixel together (1: alpha; 2: level, alpha; 4: blue, green, red, alpha). Coded pixels: a
// u16 height, an i32 offset per row (0: a transparent row), then runs of codes (see encode).
class CImageLayerData {
public:
    CImageLayerData() noexcept = default;
    CImageLayerData(const CImageLayerData&) = delete;
    CImageLayerData& operator=(const CImageLayerData&) = delete;

    void setScale(double value) noexcept
    {
        scale = value;
        invScale = 1.0 / value;
    }

    // The pixel block, borrowed from the image set's block or owned.
    const std::uint8_t* getPixels() const noexcept { return borrowed ? borrowed : pixels.getData(); }
    std::uint32_t getPixelSize() const noexcept { return borrowed ? borrowedSize : pixels.getSize(); }
    // Makes the layer own a copy of raw pixels (width × height × channels bytes).
    bool setRawPixels(const std::uint8_t* bytes, std::uint32_t size);

    // Replaces the pixel block by the run-length coding of raw pixels of this layer's width
    // and height, bitsPerPixel / 8 bytes each; `channels` says what the runs keep.
    bool encode(const std::uint8_t* source, std::int32_t bitsPerPixel);

    // The fields in stream order, then the pixel block as a raw block. Reading from a stream
    // that lies in memory borrows the pixels from it. Damaged fields, and pixel blocks that
    // do not match the layer (a raw block of another size, coded rows that do not cover the
    // width or run past the block), are refused.
    [[nodiscard]] CError* read(CInputStream& stream);
    [[nodiscard]] CError* write(COutputStream& stream) const;

    double scale = 0.0;
    double invScale = 0.0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t extraWidth = 0;
    std::int32_t extraHeight = 0;
    std::int32_t alignFlags = 0;
    std::int32_t layerLevel = 0;
    double advance = 0.0;
    std::int32_t channels = 0;
    std::uint8_t isCoded = 0;

private:
    [[nodiscard]] CError* checkPixels(std::uint32_t size, const std::uint8_t* block) const;

    CByteBuffer pixels;
    const std::uint8_t* borrowed = nullptr;
    std::uint32_t borrowedSize = 0;
};

// Whether a coded pixel block of `size` bytes holds exactly `height` rows of runs that each
// cover `width` pixels of `channels` channels without reading past its end.
bool isValidCodedBlock(const std::uint8_t* block, std::uint32_t size, std::int32_t width, std::int32_t height,
                       std::int32_t channels);

// Where a layer's rendition at a scale lies and how it samples the layer: its size and
// offset in rendition pixels, the layer position of its first pixel centre, and the step
// in layer pixels per rendition pixel. All zero (step 0) when no rendition can be made at
// that scale: a scale that is not a positive number, or a size beyond any window.
struct CRenditionGeometry {
    std::int32_t width;
    std::int32_t height;
    std::int32_t x;
    std::int32_t y;
    double startX;
    double startY;
    double step;
};

// A layer of an image: its pixels, the index of the colour that tints it, and the coded
// renditions made of it for the scales windows draw at.
class CImageLayer : public CImageLayerData {
public:
    [[nodiscard]] CError* read(CInputStream& stream);
    [[nodiscard]] CError* write(COutputStream& stream) const;

    // The layer resampled to a scale and coded, made on first request and kept for the
    // layer's life (a coded layer is its own rendition). Any thread: the list is guarded by
    // a process-wide lock that is never held while resampling. Null when the geometry is
    // refused (computeRenditionGeometry's step is 0) or the memory cannot be had; the caller
    // tells the user, once for the window that asked.
    const CImageLayer* getScaledRendition(double scale);
    CRenditionGeometry computeRenditionGeometry(double scale) const;
    // A scale that renditions can be made at: a finite positive number.
    static bool isUsableScale(double scale) noexcept;

    std::int32_t colorIndex = 0;

private:
    const CImageLayer* findRendition(double scale) const;
    // False when a buffer could not be had.
    bool makeRendition(CImageLayer& rendition, double scale, const CRenditionGeometry& geometry,
                       class CImageResampler& resampler) const;
    std::int32_t computeLevel(const std::uint8_t* pixels, std::int32_t w, std::int32_t h) const;

    CPtrArray<CImageLayer> renditions;
};

// A stack of layers, bottom layer first.
class CImage : public CCheckedObject {
public:
    // Layer count (i16), then the layers. A count of 0 or below leaves the image without layers.
    [[nodiscard]] CError* read(CInputStream& stream);
    [[nodiscard]] CError* write(COutputStream& stream) const;

    CPtrArray<CImageLayer> layers;
};

// The bottom layer of an image; null for no image, or one without layers.
inline CImageLayer* firstLayer(const CImage* image)
{
    return image && image->layers.count() > 0 ? image->layers.get(0) : nullptr;
}

} // namespace zel
