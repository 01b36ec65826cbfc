#pragma once

#include <algorithm>
#include <cstdint>

namespace zel {

// A rectangle in pixels of a bitmap: left, top, width, height.
struct CPixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool isEmpty() const noexcept { return width < 1 || height < 1; }

    // The common part of two rectangles; empty (width or height 0) when they do not meet.
    CPixelRect intersect(const CPixelRect& other) const noexcept
    {
        const std::int32_t left = std::max(x, other.x);
        const std::int32_t top = std::max(y, other.y);
        const std::int32_t right = std::min(x + width, other.x + other.width);
        const std::int32_t bottom = std::min(y + height, other.y + other.height);
        return { left, top, std::max(right - left, 0), std::max(bottom - top, 0) };
    }

    // The smallest rectangle that holds both; an empty one adds nothing.
    CPixelRect unite(const CPixelRect& other) const noexcept
    {
        if (other.isEmpty())
            return *this;
        if (isEmpty())
            return other;
        const std::int32_t left = std::min(x, other.x);
        const std::int32_t top = std::min(y, other.y);
        return { left, top, std::max(x + width, other.x + other.width) - left,
                 std::max(y + height, other.y + other.height) - top };
    }

    // Becomes the intersection with r; when that is empty the size becomes 0 and x, y stay.
    void clipTo(const CPixelRect& r) noexcept
    {
        const CPixelRect common = intersect(r);
        if (common.isEmpty()) {
            width = height = 0;
            return;
        }
        *this = common;
    }

    bool operator==(const CPixelRect&) const = default;
};

} // namespace zel
