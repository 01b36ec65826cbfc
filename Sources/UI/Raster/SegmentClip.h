#pragma once

#include "UI/Raster/ShapeDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zel {

// An axis-aligned window of the plane, edges included.
struct CClipWindow {
    double left, top, right, bottom;
};

// How far inside a window's edges the windows of the raster lie: floor(end) of a clipped line
// and the corners of a clipped stamp stay strictly inside their pixels.
inline constexpr double kWindowInset = 0.00001;

// Cohen–Sutherland: cuts the segment at the window's borders it crosses until both ends lie
// inside (true) or both lie beyond one border (false, the segment is wholly outside).
inline bool clipSegment(double& x0, double& y0, double& x1, double& y1, const CClipWindow& w) noexcept
{
    enum : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
    const auto regionOf = [&w](double x, double y) {
        return (x < w.left ? kLeft : x > w.right ? kRight : 0u) | (y < w.top ? kTop : y > w.bottom ? kBottom : 0u);
    };
    unsigned code0 = regionOf(x0, y0);
    unsigned code1 = regionOf(x1, y1);
    while (code0 | code1) {
        if (code0 & code1)
            return false;
        const unsigned outside = code0 ? code0 : code1;
        double x, y;
        if (outside & kTop) {
            x = x0 + (x1 - x0) * (w.top - y0) / (y1 - y0);
            y = w.top;
        } else if (outside & kBottom) {
            x = x0 + (x1 - x0) * (w.bottom - y0) / (y1 - y0);
            y = w.bottom;
        } else if (outside & kLeft) {
            y = y0 + (y1 - y0) * (w.left - x0) / (x1 - x0);
            x = w.left;
        } else {
            y = y0 + (y1 - y0) * (w.right - x0) / (x1 - x0);
            x = w.right;
        }
        if (outside == code0) {
            x0 = x;
            y0 = y;
            code0 = regionOf(x0, y0);
        } else {
            x1 = x;
            y1 = y;
            code1 = regionOf(x1, y1);
        }
    }
    return true;
}

// Calls segment(x0, y0, x1, y1) for every segment of the polyline, moved by (dx, dy) and
// clipped to the window; segments wholly outside, or with a point that is not a number, are
// skipped. Returns whether the last segment was kept.
template <typename Segment>
bool forEachClippedSegment(const CShapePoint* points, std::int32_t count, double dx, double dy,
                           const CClipWindow& window, Segment&& segment)
{
    bool lastKept = false;
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        double x0 = points[i].x + dx, y0 = points[i].y + dy;
        double x1 = points[i + 1].x + dx, y1 = points[i + 1].y + dy;
        lastKept = std::isfinite(x0 + y0 + x1 + y1) && clipSegment(x0, y0, x1, y1, window);
        if (lastKept)
            segment(x0, y0, x1, y1);
    }
    return lastKept;
}

// Pen stamps along a segment: one every diameter / perDiameter pixels, at least one, and
// bounded by the length so that a needle-thin pen cannot stall the drawing.
inline std::int64_t penStampCount(double length, double perDiameter, double diameter) noexcept
{
    return std::int64_t(std::clamp(std::floor(length * perDiameter / diameter), 1.0, 64.0 * (length + 1.0)));
}

} // namespace zel
