/*
 * Blends a soft radial light of a palette colour into the bitmap below. init reads the attributes
 * and the colour. updateArea only marks the geometry dirty, and prepare recomputes the centre and
 * radius then. prepare also rebuilds the falloff table when the light's level changes. draw packs
 * a CSpotlightKernel and blend sends it to a wide blend when one is available, or to the scalar
 * loop here.
 */
#include "UI/Controls/Pictures/CSpotlightBase.h"
#include "UI/Controls/Pictures/SpotlightBlend.h"

#include "Core/ClassInfo.h"
#include "Other/Color.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Raster/LinearBitmap.h"
#include "UI/Views/ViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// The blend of one pixel: the light's weight at its squared distance, each channel moved
// towards the light by weight / 32768 and kept inside 0..255 (alpha untouched).
inline void blendPixel(std::uint8_t* p, double q, const double* table, const CSpotlightKernel& kernel)
{
    // The tail weight is used unless q falls inside the table.
    double weight = kernel.falloffTail;
    // Beyond the table, and a radius of 0 (q infinite or not a number), is the tail.
    if (q < double(CSpotlightBase::kTableSize)) {
        const auto i = std::int32_t(q);
        // Linear interpolation between entries; q 2.25 gives table[2] + 0.25 * (table[3] -
        // table[2]). q stays below kTableSize here, so i + 1 reaches kTableSize at most, which is
        // why the table has one extra slot.
        weight = table[i] + (table[i + 1] - table[i]) * (q - i);
    }
    // A brightness above 1 makes weights above full strength: the channels stop at their ends
    // rather than wrap round.
    const auto a = std::int32_t(std::clamp(weight, -kSpotlightWeightLimit, kSpotlightWeightLimit));
    // The weight a is out of 32768. With a at 16384, a channel of 100 and a light of 255, the
    // channel becomes 100 + (155 * 16384 >> 15) = 177.
    for (std::int32_t c = 0; c < 3; ++c)
        p[c] = std::uint8_t(std::clamp(p[c] + (((kernel.light[c] - p[c]) * a) >> 15), 0, 255));
}

} // namespace

// table needs kTableSize + 1 slots; the last holds the tail, so interpolating in the last interval
// runs towards the tail.
void fillSpotlightTable(double* table, const CSpotlightKernel& kernel)
{
    std::copy(kernel.falloff, kernel.falloff + CSpotlightBase::kTableSize, table);
    table[CSpotlightBase::kTableSize] = kernel.falloffTail;
}

// start and slope need at least size entries, and size must be at least kTableSize + 1. Entries
// past the table hold the tail with slope 0, so an index beyond the table reads a constant weight.
void fillSpotlightSegments(double* start, double* slope, std::int32_t size, const CSpotlightKernel& kernel)
{
    fillSpotlightTable(start, kernel);
    std::fill(start + CSpotlightBase::kTableSize + 1, start + size, kernel.falloffTail);
    for (std::int32_t i = 0; i < CSpotlightBase::kTableSize; ++i)
        slope[i] = start[i + 1] - start[i];
    std::fill(slope + CSpotlightBase::kTableSize, slope + size, 0.0);
}

// Each row is blended from firstColumn up to the clip's right edge; blend passes clip.x so that
// the whole rectangle is covered.
void blendSpotlightScalar(CLinearBitmap& target, const CPixelRect& clip, const CSpotlightKernel& kernel,
                          std::int32_t firstColumn)
{
    double table[CSpotlightBase::kTableSize + 1];
    fillSpotlightTable(table, kernel);
    for (std::int32_t y = clip.y; y < clip.y + clip.height; ++y) {
        // y plus the origin is the row's offset from the light's centre.
        const double dy = y + kernel.originY;
        const double dy2 = dy * dy;
        std::uint8_t* p = target.pixelAt(firstColumn, y);
        for (std::int32_t x = firstColumn; x < clip.x + clip.width; ++x, p += 4) {
            const double dx = x + kernel.originX;
            // Squaring the distance and scaling it by k turns it into a table position.
            blendPixel(p, (dx * dx + dy2) * kernel.k, table, kernel);
        }
    }
}

void CSpotlightBase::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    // The offsets are stored as they are; updateGeometry reads them.
    static constexpr CAttrSetter setters[] = { { "offset-x", keepAttr }, { "offset-y", keepAttr } };
    addAttrSetters(info, setters);
}

CError* CSpotlightBase::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    centerX = centerY = 0.5;
    isGeometryDirty = true;
    radius = 0.0;
    // -1 differs from any level built so far, so the first prepare builds the table unless its
    // level is exactly -1.
    builtLevel = -1.0;
    brightness = getAttrDouble("brightness");
    lightColor = nullptr;
    if (CViewColorTable* table = getColorTable()) {
        // lightColor stays null without a colour table or palette, and draw then paints nothing.
        table->update();
        if (CDynamicPalette* palette = table->getPalette())
            lightColor = palette->getColor(getAttrString("color"), 0.0);
    }
    useWindowSizeCenter = getAttrBool("use-window-size-center");
    return nullptr;
}

CError* CSpotlightBase::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    isGeometryDirty = true;
    return nullptr;
}

// "40%" drops its last character and gives 0.4 times the reference. A plain number is multiplied
// by the area's total scale, or by 1 when there is no area; "12" at scale 2 gives 24.
double CSpotlightBase::lengthOf(const char* attr, double reference) const
{
    const CString& text = getAttrString(attr);
    if (isPercentText(text))
        return text.mid(0, std::int32_t(text.length()) - 1).toDouble() * 0.01 * reference;
    return text.toDouble() * (area ? area->getScale().totalScale : 1.0);
}

void CSpotlightBase::updateGeometry()
{
    const CLayoutRect& own = getLastTotal();
    // The centre percentages are of the root view's total rectangle only when asked for and when a
    // root view exists.
    const CView* reference = useWindowSizeCenter && getRootViewOfTree() ? getRootViewOfTree() : this;
    const CLayoutRect& frame = reference->getLastTotal();
    // A percentage offset is taken of the view's own x (or y) position.
    centerX = lengthOf("center-x", frame.width) + lengthOf("offset-x", own.x);
    centerY = lengthOf("center-y", frame.height) + lengthOf("offset-y", own.y);
    // A percentage radius is taken of the larger of the view's width and height.
    radius = lengthOf("radius", std::max(own.width, own.height));
}

bool CSpotlightBase::prepare()
{
    const bool ready = CView::prepare();
    if (isGeometryDirty) {
        isGeometryDirty = false;
        updateGeometry();
    }
    // The level is 0 without a colour. Full opacity with a brightness of 0.5 gives 16384.
    const double level = (lightColor ? lightColor->getOpacity() : 0.0) * 32768.0 * brightness;
    // A level within a relative tolerance of the built one counts as unchanged, so the table is
    // not rebuilt.
    if (std::fabs(level - builtLevel) <= (std::fabs(level) + std::fabs(builtLevel)) * 2.2204461e-16)
        return ready;
    builtLevel = level;
    buildFalloff(level, falloff, falloffTail);
    return ready;
}

// Each entry is a rational function of u = 0.07 * i, multiplied by the level, so the table scales
// linearly with the level and a level of 0 gives all zeros.
void CSpotlightBase::buildFalloff(double level, double* table, double& tail)
{
    for (std::int32_t i = 0; i < kTableSize; ++i) {
        const double u = 0.07 * i;
        table[i] = level * (11.768513091756 - u) / (11.768513091756 + 0.7445819484211781 * i + (u * u + 5.82967906616499) * u * u);
    }
    tail = level * 0.0017196962734455372;
}

void CSpotlightBase::draw(CDrawContext& context)
{
    if (!lightColor)
        return;
    CSpotlightKernel kernel;
    kernel.falloff = falloff;
    kernel.falloffTail = falloffTail;
    // The light is white unless the colour has a ramp, in which case ramp entry 255 supplies it.
    kernel.light[0] = kernel.light[1] = kernel.light[2] = 255;
    if (lightColor->getRamp()) {
        const std::uint8_t* full = lightColor->getEntry(255);
        for (std::int32_t c = 0; c < 3; ++c)
            kernel.light[c] = full[c];
    }
    // k converts a squared distance in pixels into a table index that grows as the radius shrinks.
    kernel.k = (1.5 / radius) * (1.5 / radius) * 14.285714285714285;
    const CLayoutRect& total = getLastTotal();
    // The origin is the bitmap's window offset minus the centre's window position, so a pixel's
    // coordinate plus the origin is its offset from the centre.
    kernel.originX = context.windowRect.x - (total.x + centerX);
    kernel.originY = context.windowRect.y - (total.y + centerY);
    blend(*context.target, context.clip, kernel);
}

void CSpotlightBase::blend(CLinearBitmap& target, const CPixelRect& clip, const CSpotlightKernel& kernel)
{
    // The wide blend is chosen on the first call: the AVX-512 entry if present, else the AVX2 one,
    // either of which may be null.
    static const CSpotlightBlend wide = [] {
        const CSpotlightBlend widest = spotlightBlendAvx512();
        return widest ? widest : spotlightBlendAvx2();
    }();
    if (wide)
        wide(target, clip, kernel);
    else
        blendSpotlightScalar(target, clip, kernel, clip.x);
}

} // namespace zel
