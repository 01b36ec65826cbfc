/*
 * Reads and writes image layers and images as streams, and checks what was read before any drawing
 * code sees it. CImage::read reads a layer count and then each CImageLayer, which reads its colour
 * index followed by CImageLayerData's fields and pixel block. Layer data validates scale, size,
 * channel count, coding flag and advance, then checks the pixel block against the layer with
 * checkPixels. From a stream lying in memory the pixels are borrowed in place; otherwise they are
 * copied into an owned buffer, and afterwards only one of the two is active.
 */
#include "Other/ImageLayer.h"

#include "Core/Error.h"
#include "Core/Stream.h"

#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// Layers are made at scales around 1 to 4; anything far outside marks damaged data (a tiny
// scale would ask for renditions millions of pixels wide).
constexpr double kMinLayerScale = 1.0 / 64.0;
constexpr double kMaxLayerScale = 64.0;

// Copies sizeof(T) bytes exactly as they lie, in host byte order, with no conversion.
template <typename T>
[[nodiscard]] CError* readValue(CInputStream& stream, T& value)
{
    return stream.read(&value, std::int32_t(sizeof(T)));
}

template <typename T>
[[nodiscard]] CError* writeValue(COutputStream& stream, T value)
{
    return stream.write(&value, std::int32_t(sizeof(T)));
}

// The stream holds an i16; assigning it to the i32 field sign-extends it, so -1 stays -1.
[[nodiscard]] CError* readShort(CInputStream& stream, std::int32_t& value)
{
    std::int16_t v;
    if (CError* e = readValue(stream, v))
        return e;
    value = v;
    return nullptr;
}

// Builds the error for a refused field, naming the field and the value that was read.
[[nodiscard]] CError* damaged(const char* what, std::int64_t value)
{
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CImageLayerData_read_Damaged Damaged image layer: %1 %2.", CString(what),
                    CString::fromInt(value));
}

} // namespace

// Drops any borrowed block first, so getPixels returns the owned copy, which is treated as raw.
// Returns the result of the copy.
bool CImageLayerData::setRawPixels(const std::uint8_t* bytes, std::uint32_t size)
{
    borrowed = nullptr;
    borrowedSize = 0;
    isCoded = 0;
    return pixels.assign(bytes, size);
}

// Raw blocks must be exactly width × height × channels bytes, computed in 64 bits so the product
// cannot overflow: 10 × 4 × 2 gives 80. Coded blocks are walked run by run by isValidCodedBlock.
CError* CImageLayerData::checkPixels(std::uint32_t size, const std::uint8_t* block) const
{
    if (!isCoded) {
        const std::uint64_t expected = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(channels);
        if (size != expected)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CImageLayerData_read_PixelSize Raw pixels of %1 bytes do not fill a layer of %2 bytes.",
                            CString::fromInt(std::int64_t(size)), CString::fromInt(std::int64_t(expected)));
        return nullptr;
    }
    if (!isValidCodedBlock(block, size, width, height, channels))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CImageLayerData_read_BadRuns Coded pixels do not match a layer of %1 x %2.",
                        CString::fromInt(width), CString::fromInt(height));
    return nullptr;
}

CError* CImageLayerData::read(CInputStream& stream)
{
    double newScale;
    if (CError* e = readValue(stream, newScale))
        return addError(e, ZEL_HERE);
    // invScale is set from the value before it is checked; the range check below reads scale and
    // refuses the layer.
    setScale(newScale);
    // The read order must match the shorts written by write.
    std::int32_t* shorts[] = { &width, &height, &x, &y, &extraWidth, &extraHeight, &alignFlags, &layerLevel };
    for (std::int32_t* field : shorts)
        if (CError* e = readShort(stream, *field))
            return addError(e, ZEL_HERE);
    if (CError* e = readValue(stream, advance))
        return addError(e, ZEL_HERE);
    if (CError* e = readShort(stream, channels))
        return addError(e, ZEL_HERE);
    if (CError* e = readValue(stream, isCoded))
        return addError(e, ZEL_HERE);

    // What drawing and resampling rely on is checked here, once.
    if (!(scale >= kMinLayerScale && scale <= kMaxLayerScale)) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", scale);
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CImageLayerData_read_Scale Damaged image layer: scale %1 is outside %2 to %3.",
                        CString(text), CString("1/64"), CString::fromInt(std::int32_t(kMaxLayerScale)));
    }
    if (width < 0 || height < 0)
        return addError(damaged("size", width < 0 ? width : height), ZEL_HERE);
    if (channels != 1 && channels != 2 && channels != 4)
        return addError(damaged("channel count", channels), ZEL_HERE);
    // Only 0 (raw) and 1 (coded) are accepted.
    if (isCoded > 1)
        return addError(damaged("coding", isCoded), ZEL_HERE);
    if (!std::isfinite(advance))
        return addError(damaged("advance", 0), ZEL_HERE);

    // In memory the block stays where it lies: the layer borrows it.
    if (const std::uint8_t* inPlace = stream.getReadPtr()) {
        std::uint32_t size;
        if (CError* e = stream.readU32(size))
            return addError(e, ZEL_HERE);
        // Skipping proves the whole block is there before anything looks at it.
        if (size > 0x7FFFFFFF)
            return addError(damaged("pixel bytes", size), ZEL_HERE);
        if (CError* e = stream.skip(std::int32_t(size)))
            return addError(e, ZEL_HERE);
        if (CError* e = checkPixels(size, inPlace + 4))
            return addError(e, ZEL_HERE);
        // The owned buffer is released so that only the borrowed block is active. A zero size
        // leaves borrowed null, and getPixels then falls back to the released buffer.
        pixels.release();
        borrowed = size ? inPlace + 4 : nullptr;
        borrowedSize = size;
        return nullptr;
    }
    // Copy path for streams that are not in memory: the block is validated before it replaces the
    // owned pixels.
    CByteBuffer block;
    if (CError* e = stream.readRawBlock(block))
        return addError(e, ZEL_HERE);
    if (CError* e = checkPixels(block.getSize(), block.getData()))
        return addError(e, ZEL_HERE);
    pixels = static_cast<CByteBuffer&&>(block);
    borrowed = nullptr;
    borrowedSize = 0;
    return nullptr;
}

// Every integer field is narrowed to i16 and the scale and advance are written as doubles, in
// read's order, followed by a u32 size and the active pixel block.
CError* CImageLayerData::write(COutputStream& stream) const
{
    const std::int16_t shorts[] = { std::int16_t(width), std::int16_t(height), std::int16_t(x),
                                    std::int16_t(y), std::int16_t(extraWidth), std::int16_t(extraHeight),
                                    std::int16_t(alignFlags), std::int16_t(layerLevel) };
    CError* e = writeValue(stream, scale);
    if (!e)
        e = stream.write(shorts, sizeof shorts);
    if (!e)
        e = writeValue(stream, advance);
    if (!e)
        e = writeValue(stream, std::int16_t(channels));
    if (!e)
        e = writeValue(stream, isCoded);
    if (!e)
        e = stream.writeU32(getPixelSize());
    if (!e)
        e = stream.write(getPixels(), std::int32_t(getPixelSize()));
    return e ? addError(e, ZEL_HERE) : nullptr;
}

// The colour index precedes the layer data in the stream.
CError* CImageLayer::read(CInputStream& stream)
{
    if (CError* e = readShort(stream, colorIndex))
        return addError(e, ZEL_HERE);
    if (CError* e = CImageLayerData::read(stream))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CImageLayer::write(COutputStream& stream) const
{
    if (CError* e = writeValue(stream, std::int16_t(colorIndex)))
        return addError(e, ZEL_HERE);
    if (CError* e = CImageLayerData::write(stream))
        return addError(e, ZEL_HERE);
    return nullptr;
}

// Old layers are cleared first, so a failed read leaves only the layers read before the error.
CError* CImage::read(CInputStream& stream)
{
    layers.clear();
    std::int32_t count;
    if (CError* e = readShort(stream, count))
        return addError(e, ZEL_HERE);
    // Layers are added as they are read, so a damaged count allocates nothing ahead.
    for (std::int32_t i = 0; i < count; ++i) {
        CImageLayer* layer = layers.add();
        if (!layer)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CImage_read_OutOfMemory Unable to allocate an image layer.");
        if (CError* e = layer->read(stream))
            return addError(e, ZEL_HERE);
    }
    return nullptr;
}

// The layer count is written as an i16.
CError* CImage::write(COutputStream& stream) const
{
    if (CError* e = writeValue(stream, std::int16_t(layers.count())))
        return addError(e, ZEL_HERE);
    for (const CImageLayer& layer : layers)
        if (CError* e = layer.write(stream))
            return addError(e, ZEL_HERE);
    return nullptr;
}

} // namespace zel
