/*
 * Paints a soft round light over what is already drawn, moving each pixel's channels toward the
 * light colour by a weight that falls off with distance from the centre. init reads the colour and
 * brightness, and updateArea only marks the geometry stale. prepare recomputes centre and radius
 * and rebuilds the falloff table when the strength changes, and draw samples that table per pixel.
 */
#include "UI/Controls/CSpotlightBase.h"

#include "Other/Color.h"
#include "UI/DynamicPalette.h"
#include "UI/ViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Far beyond any weight that leaves a channel inside 0..255, and far from overflowing.
constexpr double kWeightLimit = 1 << 30;

} // namespace

CError* CSpotlightBase::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    centerX = centerY = 0.5;
    isGeometryDirty = true;
    radius = 0.0;
    // -1 differs from the level of a colour-less or zero-brightness view, so the first prepare
    // builds the table.
    builtLevel = -1.0;
    brightness = getAttrDouble("brightness");
    lightColor = nullptr;
    if (CViewColorTable* table = getColorTable()) {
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
    // Centre percentages refer to the root view's size when "use-window-size-center" is set and a
    // root exists, else to this view. Offset percentages refer to this view's x and y, and the
    // radius to its larger side.
    const CView* reference = useWindowSizeCenter && getRootViewOfTree() ? getRootViewOfTree() : this;
    const CLayoutRect& frame = reference->getLastTotal();
    centerX = lengthOf("center-x", frame.width) + lengthOf("offset-x", own.x);
    centerY = lengthOf("center-y", frame.height) + lengthOf("offset-y", own.y);
    radius = lengthOf("radius", std::max(own.width, own.height));
}

bool CSpotlightBase::prepare()
{
    const bool ready = CView::prepare();
    if (isGeometryDirty) {
        isGeometryDirty = false;
        updateGeometry();
    }
    // Weights are fixed-point with 32768 as full strength. Entry 0 equals level, so at the exact
    // centre a brightness of 1 and an opacity of 1 replace the pixel with the light.
    const double level = (lightColor ? lightColor->getOpacity() : 0.0) * 32768.0 * brightness;
    if (std::fabs(level - builtLevel) <= (std::fabs(level) + std::fabs(builtLevel)) * 2.2204461e-16)
        return ready;
    builtLevel = level;
    for (std::int32_t i = 0; i < kTableSize; ++i) {
        const double u = 0.07 * i;
        falloff[i] = level * (11.768513091756 - u) / (11.768513091756 + 0.7445819484211781 * i + (u * u + 5.82967906616499) * u * u);
    }
    falloffTail = level * 0.0017196962734455372;
    return ready;
}

void CSpotlightBase::draw(CDrawContext& context)
{
    if (!lightColor)
        return;
    std::int32_t light[3] = { 255, 255, 255 };
    if (lightColor->getRamp()) {
        const std::uint8_t* full = lightColor->getEntry(255);
        light[0] = full[0];
        light[1] = full[1];
        light[2] = full[2];
    }
    // q is the squared distance scaled to index the table: at one radius from the centre q is 2.25
    // × 14.2857, about 32.1.
    const double k = (1.5 / radius) * (1.5 / radius) * 14.285714285714285;
    const CLayoutRect& total = getLastTotal();
    // Adding windowRect to a target pixel gives layout coordinates; subtracting the view's
    // position and centre leaves the offset from the light.
    const double originX = context.windowRect.x - (total.x + centerX);
    const double originY = context.windowRect.y - (total.y + centerY);
    const CPixelRect& clip = context.clip;
    for (std::int32_t y = clip.y; y < clip.y + clip.height; ++y) {
        const double dy = y + originY;
        std::uint8_t* p = context.target->pixelAt(clip.x, y);
        for (std::int32_t x = clip.x; x < clip.x + clip.width; ++x, p += 4) {
            const double dx = x + originX;
            const double q = (dx * dx + dy * dy) * k;
            double weight = falloffTail;
            // Beyond the table, and a radius of 0 (q infinite or not a number), is the tail.
            if (q < double(kTableSize)) {
                const auto i = std::int32_t(q);
                // Between entries the weight is interpolated linearly; past the last entry it runs
                // toward the tail.
                const double next = i + 1 < kTableSize ? falloff[i + 1] : falloffTail;
                weight = falloff[i] + (next - falloff[i]) * (q - i);
            }
            // A brightness above 1 makes weights above full strength: the channels stop at
            // their ends rather than wrap round.
            const auto a = std::int64_t(std::clamp(weight, -kWeightLimit, kWeightLimit));
            // Each channel moves by (light − pixel) × a / 32768, so an a of 16384 goes halfway;
            // the fourth byte of each pixel is left alone.
            for (std::int32_t c = 0; c < 3; ++c)
                p[c] = std::uint8_t(std::clamp<std::int64_t>(p[c] + (((light[c] - p[c]) * a) >> 15), 0, 255));
        }
    }
}

} // namespace zel
