/*
 * Renders disk coverage masks by sampling each pixel row on 40 horizontal lines and adding up, for
 * each column, the exact overlap of the disk's chord on each line. CBrush::create fills one atlas
 * cell per sub-pixel centre position. read and write move the atlas through a stream, either
 * copying it or pointing into stream memory that already holds it, and isUsable decides whether a
 * read record is accepted. CBrushCache renders brushes on first request while holding its mutex.
 */
#include "Other/Brush.h"

#include "Core/Error.h"
#include "Core/Rounding.h"
#include "Core/Stream.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Horizontal sample lines per pixel row; 40 fully covered lines give exactly 255.
constexpr int kSampleLines = 40;
constexpr double kLineSpacing = 1.0 / kSampleLines;
// Each line adds at most 1 unit of overlap, so 40 full lines sum to 40, and 40 × 255/40 gives 255.
constexpr double kByteScale = 255.0 / kSampleLines;

// One row of coverage bytes: the disk's width on each sample line, overlapped with every
// column's unit interval and summed down the lines.
void renderCoverageRow(std::uint8_t* row, std::int32_t size, double radius, double centreX, double centreY,
                       std::int32_t j)
{
    double halfWidths[kSampleLines];
    for (int s = 0; s < kSampleLines; ++s) {
        // Line s sits at the middle of its 1/40 band, for example j 0, s 0 gives y 0.0125.
        const double dy = j + kLineSpacing / 2 + kLineSpacing * s - centreY;
        // -1 marks a line that misses the disk; a line only touching it (dy equal to the radius)
        // counts as a miss too.
        halfWidths[s] = dy * dy >= radius * radius ? -1.0 : std::sqrt(radius * radius - dy * dy);
    }
    for (std::int32_t i = 0; i < size; ++i) {
        const double left = i - centreX;
        double sum = 0.0;
        for (const double w : halfWidths)
            if (w >= 0.0)
                sum += std::max(0.0, std::min(left + 1.0, w) - std::max(left, -w));
        // The clamp keeps rounding of a sum just over 40 from leaving the byte range.
        row[i] = std::uint8_t(std::clamp(roundHalfAway(sum * kByteScale), 0, 255));
    }
}

} // namespace

void renderDiskCoverage(std::int32_t size, std::uint8_t* destination, std::int32_t stride, double diameter,
                        double centreX, double centreY)
{
    for (std::int32_t j = 0; j < size; ++j)
        renderCoverageRow(destination + std::intptr_t(j) * stride, size, diameter / 2, centreX, centreY, j);
}

void CBrush::create(std::uint32_t bits, double newDiameter)
{
    // A rendered brush owns its bytes, so any pointer left by an earlier read is dropped.
    externalData = nullptr;
    externalSize = 0;
    diameter = newDiameter;
    subPositionBits = bits;
    // One pixel more than the diameter leaves room for the fractional shift of the centre;
    // diameter 4 gives 5, diameter 4.2 gives 6.
    const std::int32_t size = std::int32_t(std::ceil(1.0 + newDiameter));
    const bool limited = size > std::int32_t(kMaxCellSize);
    cellSize = std::uint32_t(std::clamp(size, 0, std::int32_t(kMaxCellSize)));
    // When limited, radius 7.5 makes 2r + 1 equal the 16-pixel cell, so a shifted disk still fits.
    const double radius = limited ? (kMaxCellSize - 1) / 2.0 : newDiameter / 2;
    const std::uint32_t positions = 1u << bits;
    const std::uint32_t side = atlasSide();
    // On allocation failure, cellSize and bits are already set but centreOffset is not.
    if (!atlas.allocate(side * side))
        return;
    for (std::uint32_t oy = 0; oy < positions; ++oy)
        for (std::uint32_t ox = 0; ox < positions; ++ox) {
            // Example: cellSize 6 and bits 4 give side 96, so cell (1, 2) starts at byte 2 × 6 ×
            // 96 + 6 = 1158.
            std::uint8_t* cell = atlas.getData() + std::size_t(oy) * cellSize * side + std::size_t(ox) * cellSize;
            const double cx = radius + double(ox) / positions;
            const double cy = radius + double(oy) / positions;
            for (std::uint32_t j = 0; j < cellSize; ++j)
                renderCoverageRow(cell + std::size_t(j) * side, std::int32_t(cellSize), radius, cx, cy, std::int32_t(j));
        }
    // Kept consistent with the radius actually rendered, including the limited 7.5.
    centreOffset = radius - 0.5;
}

bool CBrush::isUsable() const noexcept
{
    // cellSize at most 16 and bits at most 8 keep side at or below 4096, so side × side fits in 32
    // bits, and an exact size match keeps every cell inside the atlas.
    return cellSize >= 1 && cellSize <= kMaxCellSize && subPositionBits <= kMaxSubPositionBits && diameter > 0.0
        && std::isfinite(diameter) && std::isfinite(centreOffset) && atlasBytes()
        && atlasSize() == atlasSide() * atlasSide();
}

CError* CBrush::read(CInputStream& stream)
{
    if (CError* e = stream.read(&centreOffset, 8))
        return addError(e, ZEL_HERE);
    if (CError* e = stream.read(&diameter, 8))
        return addError(e, ZEL_HERE);
    if (CError* e = stream.read(&cellSize, 4))
        return addError(e, ZEL_HERE);
    if (CError* e = stream.read(&subPositionBits, 4))
        return addError(e, ZEL_HERE);
    // The atlas is released and the pointer cleared first, so a failed skip leaves no stale bytes.
    if (const std::uint8_t* inMemory = stream.getReadPtr()) {
        atlas.release();
        externalData = nullptr;
        std::uint32_t count = 0;
        if (CError* e = stream.skipRawBlock(count))
            return addError(e, ZEL_HERE);
        // Skips the 4-byte count that write puts before the atlas bytes.
        externalData = inMemory + 4;
        externalSize = count;
    } else {
        externalData = nullptr;
        externalSize = 0;
        if (CError* e = stream.readRawBlock(atlas))
            return addError(e, ZEL_HERE);
    }
    // Checked after every field is read; on failure the fields stay as read, so the caller must
    // not stamp with this brush.
    if (!isUsable())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CBrush_read_BadRecord Brush record with cell size %1, %2 sub-position bits and %3 atlas bytes cannot be used.",
                        decimal(cellSize), decimal(subPositionBits), decimal(atlasSize()));
    return nullptr;
}

CError* CBrush::write(COutputStream& stream) const
{
    if (CError* e = stream.write(&centreOffset, 8))
        return addError(e, ZEL_HERE);
    if (CError* e = stream.write(&diameter, 8))
        return addError(e, ZEL_HERE);
    if (CError* e = stream.write(&cellSize, 4))
        return addError(e, ZEL_HERE);
    if (CError* e = stream.write(&subPositionBits, 4))
        return addError(e, ZEL_HERE);
    // A brush read from memory writes the bytes it points at, so a round trip keeps them.
    const std::uint32_t count = atlasSize();
    // The count-then-bytes layout is what readRawBlock and skipRawBlock consume.
    if (CError* e = stream.writeU32(count))
        return addError(e, ZEL_HERE);
    if (CError* e = stream.write(atlasBytes(), std::int32_t(count)))
        return addError(e, ZEL_HERE);
    return nullptr;
}

const CBrush& CBrushCache::getBrush(double diameter)
{
    // Held while a new brush renders, so that two threads asking for it get one brush.
    std::lock_guard<std::mutex> lock(mutex);
    // Keys are exact doubles, so 4.0 and 4.0000001 give two separate brushes.
    auto* node = brushes.find(diameter);
    if (!node) {
        node = brushes.findOrInsert(diameter);
        node->value.create(kSubPositionBits, diameter);
    }
    return node->value;
}

} // namespace zel
