/*
 * Paints a vertical three-stop gradient over the view's total rectangle, or scales the brightness
 * of what lies below by a three-stop multiplier. init reads the stops once. draw walks the clip
 * rows, maps each row to t (0 at the top of the total rectangle, 1 at the bottom) and hands it to
 * one of the two row painters. The multiplied rows use 16.16 fixed point and take the view's
 * effective opacity into account.
 */
#include "UI/Controls/Pictures/CGradientBase.h"

#include "Core/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

// The colour is packed as red in bits 16..23, green in 8..15 and blue in 0..7, and any higher bits
// are dropped; 0x336699 gives 0x33, 0x66, 0x99.
void splitRgb(std::int32_t colour, std::uint8_t* rgb)
{
    rgb[0] = std::uint8_t(colour >> 16);
    rgb[1] = std::uint8_t(colour >> 8);
    rgb[2] = std::uint8_t(colour);
}

} // namespace

CError* CGradientBase::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    isRgbMode = getAttrBool("is-rgb-mode");
    multTop = getAttrDouble("mult-top");
    multCenter = getAttrDouble("mult-center");
    multBottom = getAttrDouble("mult-bottom");
    splitRgb(getAttrInt("color-top"), topRGB);
    splitRgb(getAttrInt("color-center"), centerRGB);
    splitRgb(getAttrInt("color-bottom"), bottomRGB);
    return nullptr;
}

// The multiplier is piecewise linear through multTop at 0, multCenter at 0.5 and multBottom at 1,
// and it extrapolates outside 0..1. With top 1 and centre 2, t 0.25 gives 1.5.
double CGradientBase::multiplierAt(double t) const
{
    if (t < 0.5)
        return multTop + (multCenter - multTop) * 2.0 * t;
    return multCenter * (2.0 - 2.0 * t) + multBottom * (2.0 * t - 1.0);
}

void CGradientBase::drawColourRow(std::uint8_t* row, std::int32_t width, double t) const
{
    // The colour depends only on t, so one pixel is worked out with alpha 255 and then copied
    // across the row, 4 bytes at a time.
    const double s = 2.0 * t;
    std::uint8_t pixel[4] = { 0, 0, 0, 255 };
    for (std::int32_t c = 0; c < 3; ++c) {
        const double v = t < 0.5 ? topRGB[c] * (1.0 - s) + centerRGB[c] * s
                                 : centerRGB[c] * (2.0 - s) + bottomRGB[c] * (s - 1.0);
        pixel[c] = std::uint8_t(std::clamp(roundToWhole(v), 0.0, 255.0));
    }
    for (std::int32_t x = 0; x < width; ++x)
        std::memcpy(row + 4 * x, pixel, 4);
}

void CGradientBase::drawMultipliedRow(std::uint8_t* row, std::int32_t width, double t, double opacity) const
{
    // A factor below zero (a multiplier far under 1) would turn channels into garbage: it
    // darkens to black instead.
    const auto f = std::max<std::int64_t>(0, std::int64_t((multiplierAt(t) - 1.0) * opacity * 65536.0) + 65536);
    // A factor of exactly 65536 would leave every channel as it is.
    if (f == 65536)
        return;
    for (std::int32_t x = 0; x < width; ++x) {
        std::uint8_t* p = row + 4 * x;
        for (std::int32_t c = 0; c < 3; ++c)
            p[c] = std::uint8_t(std::min<std::int64_t>(255, (p[c] * f) >> 16));
    }
}

void CGradientBase::draw(CDrawContext& context)
{
    const double opacity = effectiveDrawOpacity;
    const CLayoutRect& total = getLastTotal();
    // A height of zero or less would make t a division by zero.
    if (opacity == 0.0 || total.height <= 0.0)
        return;
    const CPixelRect& clip = context.clip;
    for (std::int32_t y = clip.y; y < clip.y + clip.height; ++y) {
        // clip.y is a row of the bitmap. Adding windowRect.y puts it in window coordinates, where
        // total lies.
        const double t = (y + context.windowRect.y - total.y) / total.height;
        std::uint8_t* row = context.target->pixelAt(clip.x, y);
        if (isRgbMode)
            drawColourRow(row, clip.width, t);
        else
            drawMultipliedRow(row, clip.width, t, opacity);
    }
}

} // namespace zel
