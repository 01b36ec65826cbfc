#pragma once

#include "UI/Views/View.h"

#include <cstdint>

namespace zel {

// "ui:gradient-base": a vertical three-stop gradient over the view's total rectangle, either
// painted as colours or applied as a brightness multiplier to what lies below. Its attributes
// are read once, in init; it takes no input.
class CGradientBase : public CView {
public:
    static CObject* create() { return new CGradientBase(); }

    [[nodiscard]] CError* init() override;
    void draw(CDrawContext& context) override;

    // The multiplier at t (0 at the top edge, 1 at the bottom edge, not limited).
    double multiplierAt(double t) const;

private:
    void drawColourRow(std::uint8_t* row, std::int32_t width, double t) const;
    void drawMultipliedRow(std::uint8_t* row, std::int32_t width, double t, double opacity) const;

    std::uint8_t topRGB[3] = {};
    std::uint8_t centerRGB[3] = {};
    std::uint8_t bottomRGB[3] = {};
    bool isRgbMode = false;
    double multTop = 0.0;
    double multCenter = 0.0;
    double multBottom = 0.0;
};

} // namespace zel
