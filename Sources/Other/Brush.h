#pragma once

#include "Core/ByteBuffer.h"
#include "Core/TreeMap.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

// A round anti-aliased pen tip rendered in advance: coverage masks (0 outside, 255 fully
// covered) of one disk, one cell for each of 2^b × 2^b sub-pixel positions of its centre, so
// a stroke stamps a dot at a fractional position by picking a cell. The atlas is a square of
// cellSize × 2^b bytes per side, row-major; the cell of sub-position (ox, oy) starts at column
// ox × cellSize and row oy × cellSize, and its disk is centred at (r + ox/2^b, r + oy/2^b).
// Made once, then only read.
struct CBrush {
    static constexpr std::uint32_t kMaxCellSize = 16;
    static constexpr std::uint32_t kMaxSubPositionBits = 8;

    // Renders the atlas for a disk of the diameter; disks wider than a 16-pixel cell are
    // limited to radius 7.5.
    void create(std::uint32_t bits, double newDiameter);

    // The record: centre offset, diameter, cell size, sub-position bits, then the atlas as a
    // raw block. From a stream that lies in memory the atlas is not copied: the brush points
    // into that memory, which must outlive it. A record that no stroke could use safely
    // (cell size, bits, diameter or atlas size out of line) is refused.
    [[nodiscard]] CError* read(CInputStream& stream);
    [[nodiscard]] CError* write(COutputStream& stream) const;

    // The coverage bytes, wherever they live (null for a brush never made).
    const std::uint8_t* atlasBytes() const noexcept { return externalData ? externalData : atlas.getData(); }
    std::uint32_t atlasSize() const noexcept { return externalData ? externalSize : atlas.getSize(); }
    std::uint32_t atlasSide() const noexcept { return cellSize << subPositionBits; }
    // Whether the fields and the atlas agree, so that stamping stays inside the cells.
    bool isUsable() const noexcept;

    // Subtracted from a point whose integer coordinates are pixel centres to get the top-left
    // corner of a cell: radius − 0.5.
    double centreOffset = 0.0;
    CByteBuffer atlas;
    const std::uint8_t* externalData = nullptr;
    std::uint32_t externalSize = 0;
    double diameter = 0.0;
    std::uint32_t cellSize = 0;
    std::uint32_t subPositionBits = 0;
};

// One disk of the diameter centred at (centreX, centreY) as coverage bytes of a size × size
// square (pixel (i, j) covers [i, i+1] × [j, j+1]); rows are stride bytes apart.
void renderDiskCoverage(std::int32_t size, std::uint8_t* destination, std::int32_t stride, double diameter,
                        double centreX, double centreY);

// Brushes by exact diameter, each with 16 × 16 sub-positions, made on first use and kept
// while the cache lives. Safe from any thread; a brush, once returned, is only read.
class CBrushCache {
public:
    static constexpr std::uint32_t kSubPositionBits = 4;

    const CBrush& getBrush(double diameter);

private:
    std::mutex mutex;
    CTreeMap<double, CBrush> brushes;
};

} // namespace zel
