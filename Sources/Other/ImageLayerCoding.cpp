// The run-length coding of layer pixels: what renditions hold and what drawing walks.
#include "Other/ImageLayer.h"

#include <cstring>

namespace zel {

namespace {

// Pixel classes by alpha: below 4 transparent, from 254 opaque, translucent in between.
std::uint32_t classOf(std::uint32_t alpha)
{
    // An alpha of 3 is transparent, 4 to 253 translucent, and 254 or 255 opaque.
    return alpha < 4 ? kRunTransparent : alpha >= 254 ? kRunOpaque : kRunTranslucent;
}

// Reads the source pixels of one layer as the coding needs them.
struct CSourcePixels {
    std::int32_t step;     // bytes per source pixel
    std::int32_t alphaAt;  // index of the alpha byte, or -1 when every pixel is opaque
    std::int32_t channels; // what the coded pixels keep

    std::uint32_t alpha(const std::uint8_t* p) const { return alphaAt < 0 ? 255 : p[alphaAt]; }

    // The colour bytes the coding keeps of a pixel: the level, or red, green, blue.
    void colour(const std::uint8_t* p, std::uint8_t* out) const
    {
        // Four-channel sources lie as blue, green, red, alpha; the coded bytes come out reversed,
        // as red, green, blue. One channel has no colour bytes.
        if (channels == 2) {
            out[0] = p[0];
        } else if (channels == 4) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    }

    // With one channel there is no colour, so any two pixels match.
    bool sameColour(const std::uint8_t* a, const std::uint8_t* b) const
    {
        return channels == 1 || (channels == 2 ? a[0] == b[0] : a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
    }
};

// Appends codes and pixel data to out, with used as the write position. No write is
// bounds-checked; encode sizes out for the worst case beforehand.
class CRunWriter {
public:
    explicit CRunWriter(const CSourcePixels& source) : source(source) {}

    // Codes one row; false when it is entirely transparent (and nothing was written).
    bool writeRow(const std::uint8_t* row, std::int32_t width)
    {
        // The first pass finds rows with no visible pixel; these write nothing, so their offset
        // stays 0.
        bool anyVisible = false;
        for (std::int32_t i = 0; i < width && !anyVisible; ++i)
            anyVisible = classOf(source.alpha(row + i * source.step)) != kRunTransparent;
        if (!anyVisible)
            return false;
        std::int32_t start = 0;
        while (start < width) {
            const std::uint32_t type = classOf(source.alpha(row + start * source.step));
            std::int32_t end = start + 1;
            // A run ends where the class changes or at kMaxRunLength pixels; a longer stretch
            // becomes several runs.
            while (end < width && end - start < kMaxRunLength && classOf(source.alpha(row + end * source.step)) == type)
                ++end;
            writeRun(row + start * source.step, end - start, type);
            start = end;
        }
        return true;
    }

    // The caller sized `out` for the worst case.
    std::uint8_t* reserve(std::uint32_t n)
    {
        std::uint8_t* p = out.getData() + used;
        used += n;
        return p;
    }

    CByteBuffer out;
    std::uint32_t used = 0;

private:
    void writeCode(std::int32_t length, std::uint32_t type)
    {
        // Lengths up to 31 fit one byte with bit 2 clear. Longer ones set bit 2 and put the rest
        // in a second byte: length 40, type 1 gives code 321, written as 0x45 and 0x01, and
        // CRunCode::at reads back type 1, length 40. The largest, 8191 × 8 + 3, still fits 16
        // bits.
        const std::uint32_t code = std::uint32_t(length) * 8 + type;
        if (length <= 31) {
            *reserve(1) = std::uint8_t(code);
        } else {
            std::uint8_t* p = reserve(2);
            p[0] = std::uint8_t(code | 4);
            p[1] = std::uint8_t(code >> 8);
        }
    }

    void writeRun(const std::uint8_t* first, std::int32_t length, std::uint32_t type)
    {
        const std::int32_t step = source.step;
        // An opaque run whose pixels share one colour becomes a repeat run with a single stored
        // pixel. A one-pixel run always does, and with one channel every opaque run does.
        if (type == kRunOpaque) {
            std::uint8_t a[3] = {}, b[3] = {};
            source.colour(first, a);
            bool allEqual = true;
            for (std::int32_t i = 1; i < length && allEqual; ++i) {
                source.colour(first + i * step, b);
                allEqual = source.sameColour(a, b);
            }
            if (allEqual) {
                writeCode(length, kRunRepeat);
                writePixel(first, kRunRepeat);
                return;
            }
        }
        writeCode(length, type);
        // Transparent runs carry no data after the code.
        if (type != kRunTransparent)
            for (std::int32_t i = 0; i < length; ++i)
                writePixel(first + i * step, type);
    }

    // The data of one pixel: translucent pixels keep their alpha, opaque ones store 255
    // (four channels) or nothing.
    void writePixel(const std::uint8_t* p, std::uint32_t type)
    {
        // A repeat pixel takes the opaque size. With one channel that is 0 bytes; with two, only
        // the level; with four, colour plus alpha 255.
        const std::int32_t bytes = CRunLayout::forChannels(source.channels).perPixel[type == kRunRepeat ? kRunOpaque : type];
        if (bytes == 0)
            return;
        std::uint8_t pixel[4];
        source.colour(p, pixel);
        // The slot after the colour bytes holds alpha: index 3 for four channels, 1 for two, 0 for
        // one. Only `bytes` of them are copied, so an opaque two-channel pixel drops its 255.
        const std::int32_t colourBytes = source.channels == 4 ? 3 : source.channels - 1;
        pixel[colourBytes] = type == kRunTranslucent ? std::uint8_t(source.alpha(p)) : 255;
        std::memcpy(reserve(std::uint32_t(bytes)), pixel, std::size_t(bytes));
    }

    const CSourcePixels& source;
};

} // namespace

// bitsPerPixel picks the source alpha byte: 8 gives 0, 16 gives 1, 32 gives 3, and any other value
// treats every pixel as opaque.
bool CImageLayerData::encode(const std::uint8_t* source, std::int32_t bitsPerPixel)
{
    const std::int32_t step = bitsPerPixel / 8;
    const std::int32_t alphaAt = bitsPerPixel == 8 ? 0 : bitsPerPixel == 16 ? 1 : bitsPerPixel == 32 ? 3 : -1;
    const CSourcePixels pixelsIn { step, alphaAt, channels };
    CRunWriter writer(pixelsIn);
    // With no width there are no runs to write, but the header still has a slot for every row.
    const std::int32_t rows = width > 0 ? height : 0;
    const std::uint32_t header = 2 + 4 * std::uint32_t(height > 0 ? height : 0);
    // At worst every pixel is a run of its own: a code byte and all channels.
    const std::uint64_t worst = header + std::uint64_t(rows) * std::uint64_t(width) * std::uint64_t(channels + 1);
    if (worst > 0x7FFFFFFF || !writer.out.allocate(std::uint32_t(worst)))
        return false;
    // Zeroed so that skipped rows read as offset 0. The height goes into the first two bytes, low
    // byte first.
    std::memset(writer.reserve(header), 0, header);
    writer.out.getData()[0] = std::uint8_t(height);
    writer.out.getData()[1] = std::uint8_t(height >> 8);
    for (std::int32_t row = 0; row < rows; ++row) {
        // Offsets count from the block start and are stored in host byte order, as
        // isValidCodedBlock reads them with memcpy.
        const std::int32_t offset = std::int32_t(writer.used);
        if (writer.writeRow(source + std::size_t(row) * std::size_t(width) * std::size_t(step), width))
            std::memcpy(writer.out.getData() + 2 + 4 * row, &offset, 4);
    }
    // Shrinks the worst-case buffer to the bytes written before it replaces the pixels.
    if (!writer.out.resize(writer.used))
        return false;
    pixels = static_cast<CByteBuffer&&>(writer.out);
    borrowed = nullptr;
    borrowedSize = 0;
    isCoded = 1;
    return true;
}

// Each non-zero row offset must point past the header, and the row's runs must add up to exactly
// the width. Each step stays inside size: a translucent four-channel run of 3 with a one-byte code
// advances 1 + 4 × 3 = 13 bytes.
bool isValidCodedBlock(const std::uint8_t* block, std::uint32_t size, std::int32_t width, std::int32_t height,
                       std::int32_t channels)
{
    if (height < 0 || width < 0 || (channels != 1 && channels != 2 && channels != 4))
        return false;
    const std::uint64_t header = 2 + 4 * std::uint64_t(height);
    if (size < header)
        return false;
    const CRunLayout layout = CRunLayout::forChannels(channels);
    for (std::int32_t row = 0; row < height; ++row) {
        std::int32_t offset;
        std::memcpy(&offset, block + 2 + 4 * row, 4);
        if (offset == 0)
            continue;
        if (offset < 0 || std::uint64_t(offset) < header)
            return false;
        std::uint64_t at = std::uint64_t(offset);
        std::int32_t covered = 0;
        while (covered < width) {
            // A code with bit 2 set needs its second byte present before CRunCode::at reads it.
            if (at >= size || ((block[at] & 4) && at + 1 >= size))
                return false;
            const CRunCode run = CRunCode::at(block + at);
            // A zero length would stop the walk from advancing, and a run longer than what is left
            // of the row would overrun the width.
            if (run.length < 1 || run.length > width - covered)
                return false;
            at += std::uint64_t(run.size) + std::uint64_t(layout.perPixel[run.type]) * std::uint64_t(run.length)
                + std::uint64_t(layout.once[run.type]);
            if (at > size)
                return false;
            covered += run.length;
        }
    }
    return true;
}

} // namespace zel
