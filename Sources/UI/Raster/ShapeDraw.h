#pragma once

#include "UI/Raster/PixelRect.h"

#include <cstdint>

namespace zel {

class CColor;
class CLinearBitmap;
struct CBrush;

// A point of a shape, in the owning view's pixels (integer coordinates are pixel centres).
struct CShapePoint {
    double x, y;
};

// A vector shape as a view describes it: the points, how to paint them and the bitmap routine
// that draws them. Graphs have one point per column. The routine adds (x, y) to every point
// and draws nothing outside the clip.
struct CShapeDraw {
    using Routine = void (CLinearBitmap::*)(const CShapeDraw& shape, std::int32_t x, std::int32_t y,
                                            const CPixelRect& clip);

    Routine routine = nullptr;
    const CShapePoint* points = nullptr;
    // Filled graphs: the lower curve, as many points as the first.
    const CShapePoint* secondPoints = nullptr;
    std::int32_t pointCount = 0;
    const CColor* colour = nullptr;
    double opacity = 1.0;
    // Filled graphs: the gradient runs over `gradientSpan` rows from `gradientOrigin`; its
    // factor is `gradientStart` at both ends and `gradientPeak` at the split row, which lies
    // `gradientSplit` (0..1) of the span down.
    double gradientSpan = 0.0;
    double gradientOrigin = 0.0;
    double gradientStart = 1.0;
    double gradientPeak = 1.0;
    double gradientSplit = 0.0;
    // Filled graphs: the gradient scales the weight rather than the brightness.
    bool weightMode = false;
    const CBrush* pen = nullptr;
    // Ramp entry of the colour; 256 and up (or a colour without ramp) is white.
    std::uint32_t level = 255;
    bool softEdge = false;
    bool useSecondPoints = false;
};

} // namespace zel
