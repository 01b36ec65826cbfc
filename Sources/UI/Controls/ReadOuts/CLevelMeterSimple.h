#pragma once

#include "Other/Color.h"
#include "UI/Meters/LevelMeterBase.h"

#include <cstdint>
#include <vector>

namespace zel {

class CImage;
struct CTintedImage;

// "ui:level-meter-simple": a lamp meter of two columns (channel 0 left, 1 right) with a
// column of row labels between them, one row per threshold of "thresholds" (dB, top row
// first). A lamp fades in over the lower half of its zone and its halo over the upper half.
// In normal mode the top row is the overload lamp ("OL"), lit by the peak; with
// "is-gain-reduction" the rows count decibels of reduction from the top down. The image set
// gives the frames "Back", "Halo" and "Lamp"; the labels are made from "label-tag".
class CLevelMeterSimple : public CLevelMeterBase {
public:
    static CObject* create() { return new CLevelMeterSimple(); }

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    void draw(CDrawContext& context) override;

    void onChannelData(double time, std::int32_t listenerIndex, std::int32_t channel) override;
    [[nodiscard]] virtual CError* layoutLamps();

    // How far the lamp of a channel's row is lit, 0 to 1.
    double lampFraction(std::int32_t channel, std::int32_t row) const;

    // One image of the prepared drawing, at window pixels.
    struct CPlacement {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t kind = 0; // kBack, kHalo or kLamp
        double opacity = 0.0;
        const CTintedImage* image = nullptr;
    };
    enum Kind : std::int32_t { kBack = 0, kHalo, kLamp };
    const std::vector<CPlacement>& getPlacements() const noexcept { return placements; }
    std::int32_t getRowCount() const noexcept { return std::int32_t(thresholds.size()); }
    // The row labels, top row first (children).
    const std::vector<CObject*>& getLabels() const noexcept { return labels; }
    double getLevel(std::int32_t channel) const noexcept { return levels[channel]; }
    double getPeak(std::int32_t channel) const noexcept { return peaks[channel]; }

private:
    // One image of the cell at x, y from the frame of its kind (Back, Halo, Lamp).
    void place(const CImage* const (&frames)[3], std::int32_t kind, std::int32_t x, std::int32_t y,
               std::int32_t colourSlot, double opacity);
    // Window pixels of a lamp's cell (its socket, halo and lamp).
    std::int32_t cellX(std::int32_t channel) const;
    std::int32_t cellY(std::int32_t row) const;
    // Queues a redraw of the cells whose lamp changed since the last call.
    void invalidateChangedLamps();
    const CColor* slotColour(std::int32_t slot);
    // Colour slots 1, 3 and 5 have a halo colour, rebuilt when their colour changed.
    void updateHaloColour(std::int32_t slot);

    bool gainReduction = false;
    std::vector<double> thresholds;
    std::vector<std::int32_t> lampSlots;
    std::vector<std::int32_t> haloSlots;
    std::vector<CObject*> labels;
    double levels[2] = { -300.0, -300.0 };
    double peaks[2] = { -300.0, -300.0 };
    double cellPitchX = 0.0;
    double rowPitch = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    // How far each lamp was lit when last queued for drawing (channel-major); -1: not yet.
    std::vector<double> shownFractions;
    CColor haloColours[3];          // of slots 1, 3, 5
    double haloSources[3][3] = {};  // the (r, g, b) each was built from
    std::vector<CPlacement> placements;
};

} // namespace zel
