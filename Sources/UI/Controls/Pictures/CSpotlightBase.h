#pragma once

#include "UI/Views/View.h"

#include <cstdint>

namespace zel {

class CColor;
class CLinearBitmap;
struct CPixelRect;

// One paint of a light: its weights, its colour, and its centre as seen from the bitmap's
// pixel (0, 0) (a pixel's offset from the centre is its coordinate plus the origin).
struct CSpotlightKernel {
    const double* falloff = nullptr; // kTableSize weights
    double falloffTail = 0.0;
    std::int32_t light[3] = {};
    double originX = 0.0;
    double originY = 0.0;
    double k = 0.0; // squared distance to table index
};

// "ui:spotlight-base": a soft radial light of a palette colour blended over what lies below.
// The light's weight falls with the squared distance from its centre along a 101-entry table,
// built again only when the light's level (colour opacity times brightness) changes; the
// centre and radius are lengths (units, or percentages of a reference) worked out again after
// every area update. Its attributes are read once, in init; it takes no input.
class CSpotlightBase : public CView {
public:
    static constexpr std::int32_t kTableSize = 100;

    static CObject* create() { return new CSpotlightBase(); }
    // "offset-x" and "offset-y" move the light, not the view: they are stored but not handled.
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    void draw(CDrawContext& context) override;

    // The weights of a light of level L (32768 = full strength) at the table's indices, and
    // at index 100 and beyond.
    static void buildFalloff(double level, double* table, double& tail);
    // Blends the light into the clip rectangle of the bitmap.
    static void blend(CLinearBitmap& target, const CPixelRect& clip, const CSpotlightKernel& kernel);

    // Window pixels; the centre relative to the view's top-left corner.
    double getCenterX() const noexcept { return centerX; }
    double getCenterY() const noexcept { return centerY; }
    double getRadius() const noexcept { return radius; }
    const double* getFalloff() const noexcept { return falloff; }
    double getFalloffTail() const noexcept { return falloffTail; }

private:
    void updateGeometry();
    // A length text against a reference: "N%" is N per cent of it, a number is layout units.
    double lengthOf(const char* attr, double reference) const;

    double falloff[kTableSize] = {};
    double falloffTail = 0.0;
    double brightness = 0.0;
    double centerX = 0.5;
    double centerY = 0.5;
    const CColor* lightColor = nullptr; // the palette's, not owned
    bool isGeometryDirty = true;
    double radius = 0.0;
    bool useWindowSizeCenter = false;
    double builtLevel = -1.0;
};

} // namespace zel
