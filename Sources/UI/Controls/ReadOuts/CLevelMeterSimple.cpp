/*
 * Draws a two-column level meter as rows of lamp cells, one row per threshold from the
 * "thresholds" attribute, with a caption child beside each row. init parses the thresholds,
 * creates the labels and picks each row's colour slots. layoutLamps, run from initChilds and again
 * from updateArea, turns the image frames and the scale into cell pitches and origins, then places
 * and hides labels. onChannelData stores levels and peaks and invalidates only the cells whose lit
 * fraction changed. prepare turns each visible cell into tinted Back, Halo and Lamp placements,
 * which draw blits.
 */
#include "UI/Controls/ReadOuts/CLevelMeterSimple.h"

#include "Core/Rounding.h"
#include "Core/StringArray.h"
#include "Other/ImageSet.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Rows from the last inked row of a drawn label to the first of the next one: at least one
// blank row between them.
constexpr double kLabelGapRows = 2.0;

// The row's lamp lights from lo to hi: 0 below, 1 above, linear between.
double zoneFraction(double v, double lo, double hi, bool lightAtHi)
{
    // With lightAtHi, a value exactly at hi lights the lamp fully; otherwise it must pass hi.
    if (lightAtHi ? v >= hi : v > hi)
        return 1.0;
    // Guards the division below: equal bounds give an unlit lamp unless the test above already lit
    // it.
    if (hi == lo)
        return 0.0;
    // Example: lo -12, hi -6, v -9 gives (−9+12)/6 = 0.5, a half-lit lamp.
    return std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
}

std::int32_t roundToInt(double x) { return std::int32_t(roundToWhole(x)); }

} // namespace

// Any failure in the base init or in creating a label aborts with the error wrapped under this
// view's name.
CError* CLevelMeterSimple::init()
{
    if (CError* error = CLevelMeterBase::init())
        return addError(error, ZEL_HERE, getFullName());
    gainReduction = getAttrBool("is-gain-reduction");
    // −300 serves as the floor for "no signal"; onChannelData falls back to it when a listener has
    // no value.
    levels[0] = levels[1] = peaks[0] = peaks[1] = -300.0;
    cellPitchX = rowPitch = 0.0;

    CStringArray parts;
    // Empty parts are skipped; in gain-reduction mode each value is stored negated, so "3;6" keeps
    // −3 and −6.
    getAttrString("thresholds").split(parts, ';', false, true);
    thresholds.clear();
    for (std::int32_t i = 0; i < parts.count(); ++i) {
        const double value = parts[i].toDouble();
        thresholds.push_back(gainReduction ? -value : value);
    }

    const CString labelTag = getAttrString("label-tag");
    const auto rows = std::int32_t(thresholds.size());
    // Two columns of rows; −1 lies outside the 0..1 fractions, so the first invalidateChangedLamps
    // pass redraws every cell.
    shownFractions.assign(std::size_t(2 * rows), -1.0);
    labels.clear();
    for (std::int32_t k = 0; k < rows; ++k) {
        CAttrMap params;
        // Gain-reduction labels undo the negation to show the written value; otherwise the top row
        // reads "OL" and row k shows the threshold of row k−1, the upper bound of its zone.
        if (gainReduction)
            params.getOrAdd("title").setFromText(CString::fromInt(-roundToInt(thresholds[std::size_t(k)])));
        else if (k == 0)
            params.getOrAdd("title").setFromText("OL");
        else
            params.getOrAdd("title").setFromText(CString::fromInt(roundToInt(thresholds[std::size_t(k - 1)])));
        CObject* label = nullptr;
        if (CError* error = createChild(label, labelTag, CString("label"), true, &params))
            return addError(error, ZEL_HERE, getFullName());
        labels.push_back(label);
    }

    // Zeroed sources with no ramp built yet make the first updateHaloColour build each halo ramp.
    for (auto& source : haloSources)
        source[0] = source[1] = source[2] = 0.0;
    if (CViewColorTable* table = getColorTable()) {
        // The slots name the palette's colours as they are, unless the description gives the
        // meter a base name.
        if (getAttrString("color").isEmpty())
            table->setBaseName(CString());
        // Slots 2, 4 and 6 are halos that slotColour derives from slots 1, 3 and 5, so slot 2
        // keeps its name unchanged.
        const char* names[] = { "/Action", "PeakRed", nullptr, "Zone1", "Zone2", "Zone2", "Zone3" };
        for (std::int32_t j = 0; j < 7; ++j) {
            if (names[j])
                table->setSlotName(j, CString(names[j]));
        }
    }

    // The most urgent rows: the overload lamp on top, or the deepest reduction at the bottom.
    lampSlots.assign(std::size_t(rows), 3);
    // Defaults are lamp slot 3 and halo slot 4; haloSlots always holds the lamp slot plus one, the
    // pairing updateHaloColour relies on.
    haloSlots.assign(std::size_t(rows), 4);
    const std::int32_t urgent = gainReduction ? rows - 1 : 0;
    const std::int32_t warning = gainReduction ? rows - 2 : 1;
    // The bounds checks cover one-row meters, where the warning index falls to −1 or past the end.
    // The urgent row is written last so its slots win.
    if (warning >= 0 && warning < rows) {
        lampSlots[std::size_t(warning)] = 5;
        haloSlots[std::size_t(warning)] = 6;
    }
    if (urgent >= 0 && urgent < rows) {
        lampSlots[std::size_t(urgent)] = 1;
        haloSlots[std::size_t(urgent)] = 2;
    }
    return nullptr;
}

// Runs after the label children exist, so layoutLamps can size them.
CError* CLevelMeterSimple::initChilds()
{
    if (CError* error = CLevelMeterBase::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = layoutLamps())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// A new size or scale changes the pixel pitches, so the lamps are laid out again.
CError* CLevelMeterSimple::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = layoutLamps())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CLevelMeterSimple::layoutLamps()
{
    // Without an area there is no scale; the layout waits for updateArea.
    if (!area)
        return nullptr;
    const double s = area->getScale().totalScale;
    const CImageRange back = findImageSetRange(CString("Back"));
    std::int32_t w = 0;
    std::int32_t h = 0;
    getImageSetFrameSize(back.first, false, w, h, true);
    const CLayoutRect& total = getLastTotal();
    const double labelWidth = getAttrDouble("label-width") * s;
    // A cell is the largest of the three frames, so a halo wider than the back still gets
    // invalidated whole. The pitches, however, follow the Back frame alone.
    cellWidth = cellHeight = 0;
    for (const char* name : { "Back", "Halo", "Lamp" }) {
        std::int32_t frameWidth = 0;
        std::int32_t frameHeight = 0;
        getImageSetFrameSize(findImageSetRange(CString(name)).first, false, frameWidth, frameHeight, true);
        cellWidth = std::max(cellWidth, frameWidth);
        cellHeight = std::max(cellHeight, frameHeight);
    }
    // Column 1 starts one back width plus the label width to the right, leaving the label column
    // between the two lamp columns.
    cellPitchX = w + labelWidth;
    rowPitch = getAttrDouble("lamp-distance-y") * h;
    originX = total.x + area->getSpreadLeft();
    // Centres the back frame in its row: h 10 and lamp-distance-y 1.6 give a row pitch of 16 and
    // an offset of 3.
    originY = total.y + area->getSpreadTop() + (rowPitch - h) / 2.0;

    const auto rows = std::int32_t(thresholds.size());
    // Compact sizes are stored unscaled (divided by s), as are the label sizes below.
    if (CError* error = setAttrDouble(CString("compact-width"), (2 * w + labelWidth) / s, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setAttrDouble(CString("compact-height"), rowPitch * rows / s, true))
        return addError(error, ZEL_HERE, getFullName());

    const double labelHeight = rowPitch / s;
    const double labelWidthUnits = (total.width - area->getSpreadLeft() - area->getSpreadRight()) / s;
    // At small sizes a label's text is taller than its row or wider than its column: a label
    // whose ink would run into the lamps or into the label drawn above it is left out (made
    // transparent, which moves nothing), so that every label drawn stays legible. The top one
    // stands whenever it fits its column.
    double drawnBottom = -1.0e9;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        CObject* label = labels[k];
        // The row top in layout units, held at four decimals: k 2, row pitch 16 and s 2 give 16,
        // stored as 160000.
        const auto top = std::int64_t(roundToWhole(double(k) * 10000.0 * rowPitch / s));
        const CString border = CString::concat("T", CString::fromFixed(top, 4));
        bool shown = true;
        double inkTop = 0.0;
        double inkBottom = 0.0;
        double inkWidth = 0.0;
        auto* caption = dynamic_cast<CCaption*>(label);
        // Labels that are not captions or cannot measure their ink stay shown and do not advance
        // drawnBottom.
        if (caption && caption->measureInk(rowPitch, inkTop, inkBottom, inkWidth)) {
            const double rowTop = std::round(double(k) * rowPitch);
            // Both ink and label width are in pixels. The start at −1e9 means only the width test
            // can hide the first measured label.
            shown = inkWidth <= labelWidth && rowTop + inkTop - drawnBottom >= kLabelGapRows;
            if (shown)
                drawnBottom = rowTop + inkBottom;
        }
        // A label that refuses its place only draws out of line.
        for (CError* error : { label->setAttrString(CString("outer-border"), border, true),
                               label->setAttrDouble(CString("height"), labelHeight, true),
                               label->setAttrDouble(CString("width"), labelWidthUnits, true),
                               label->setAttrDouble(CString("opacity"), shown ? 1.0 : 0.0, true) })
            destroyError(error);
    }
    return nullptr;
}

// Values above channel 1 are ignored but still trigger the invalidation pass. A negative channel
// or an unknown listener clears both columns to the floor.
void CLevelMeterSimple::onChannelData(double, std::int32_t listenerIndex, std::int32_t channel)
{
    const bool known = listenerIndex >= 0 && listenerIndex < std::int32_t(meterListeners.size());
    const CLevelMeterListener* listener = known ? meterListeners[std::size_t(listenerIndex)] : nullptr;
    if (channel < 0 || !listener) {
        levels[0] = levels[1] = peaks[0] = peaks[1] = -300.0;
    } else if (channel < 2) {
        if (!listener->getChannelValue(channel, false, levels[channel]))
            levels[channel] = -300.0;
        if (!listener->getChannelValue(channel, true, peaks[channel]))
            peaks[channel] = -300.0;
    }
    invalidateChangedLamps();
}

// Absolute pixel coordinates; callers subtract the area's or window's origin.
std::int32_t CLevelMeterSimple::cellX(std::int32_t channel) const { return roundToInt(cellPitchX * channel + originX); }

std::int32_t CLevelMeterSimple::cellY(std::int32_t row) const { return roundToInt(rowPitch * row + originY); }

// The meters update at the frame rate while most of their lamps stay as they were: only the
// cells that change are drawn again.
void CLevelMeterSimple::invalidateChangedLamps()
{
    // Runs per data update; without an area there is nothing to invalidate.
    if (!area)
        return;
    const CLayoutRect& total = area->getDeliveredTotal();
    const std::int32_t rows = getRowCount();
    for (std::int32_t c = 0; c < 2; ++c) {
        for (std::int32_t k = 0; k < rows; ++k) {
            double& shown = shownFractions[std::size_t(c * rows + k)];
            const double f = lampFraction(c, k);
            // Exact comparison is deliberate: a cell is redrawn only when its fraction, and so its
            // drawing, differs.
            if (f == shown)
                continue;
            shown = f;
            invalidateRect(cellX(c) - total.x, cellY(k) - total.y, cellWidth, cellHeight);
        }
    }
}

// The result is 0..1, the lit share that prepare turns into lamp and halo opacities.
double CLevelMeterSimple::lampFraction(std::int32_t c, std::int32_t k) const
{
    if (!gainReduction) {
        // The top row is a peak-hold overload lamp: fully on or off, lit only when the peak
        // exceeds the first threshold.
        if (k == 0)
            return thresholds[0] < peaks[c] ? 1.0 : 0.0;
        return zoneFraction(levels[c], thresholds[std::size_t(k)], thresholds[std::size_t(k - 1)], false);
    }
    // In gain-reduction mode the top row is always lit. Other rows read the first listener's
    // non-peak value live, not levels[], and stay unlit when that listener has too few channels.
    if (k == 0)
        return 1.0;
    double reduction = 0.0;
    if (!meterListeners.empty() && c < meterListeners.front()->getChannelCount()) {
        double value = 0.0;
        if (meterListeners.front()->getChannelValue(c, false, value))
            reduction = -value;
    }
    return zoneFraction(reduction, thresholds[std::size_t(k - 1)], thresholds[std::size_t(k)], true);
}

// Halo slots 2, 4 and 6 map to haloColours 0, 1 and 2, each rebuilt from the odd slot just below
// it. Other slots come from the colour table and may be null.
const CColor* CLevelMeterSimple::slotColour(std::int32_t slot)
{
    if (slot == 2 || slot == 4 || slot == 6) {
        updateHaloColour(slot - 1);
        return &haloColours[(slot - 2) / 2];
    }
    CViewColorTable* table = getColorTable();
    return table ? table->getSlotColor(slot) : nullptr;
}

void CLevelMeterSimple::updateHaloColour(std::int32_t slot)
{
    CViewColorTable* table = getColorTable();
    const CColor* colour = table ? table->getSlotColor(slot) : nullptr;
    if (!colour)
        return;
    const std::uint8_t white[4] = { 255, 255, 255, 255 };
    // The ramp's brightest entry stands for the colour; a colour without a ramp counts as white.
    const std::uint8_t* full = colour->getRamp() ? colour->getEntry(255) : white;
    // Brightens towards an orange base: full red (255, 0, 0) gives (1, 120/255, 0), a ramp of 255,
    // 120, 0.
    const double rgb[3] = { std::min(1.0, full[0] / 510.0 + 0.5), std::min(1.0, full[1] / 510.0 + 120.0 / 255.0),
                            std::min(1.0, full[2] / 510.0) };
    double* stored = haloSources[(slot - 1) / 2];
    bool same = true;
    for (int i = 0; i < 3; ++i)
        same = same && std::fabs(rgb[i] - stored[i]) <= 1e-9 * std::max(std::fabs(rgb[i]), std::fabs(stored[i]));
    // The ramp is rebuilt only when the source changed or none was built yet.
    if (same && haloColours[(slot - 1) / 2].getRamp())
        return;
    std::copy(rgb, rgb + 3, stored);
    haloColours[(slot - 1) / 2].buildLinearRamp(roundToInt(255 * rgb[0]), roundToInt(255 * rgb[1]),
                                                roundToInt(255 * rgb[2]));
}

// Appends one placement; a frame with no layers adds nothing. The tint may come from a null
// colour.
void CLevelMeterSimple::place(const CImage* const (&frames)[3], std::int32_t kind, std::int32_t x, std::int32_t y,
                              std::int32_t colourSlot, double opacity)
{
    const CImage* frame = frames[kind];
    if (!frame || frame->layers.count() == 0)
        return;
    CPlacement placement { x, y, kind, opacity, nullptr };
    getTintedImage(placement.image, frame->layers[0], slotColour(colourSlot), false, false, opacity);
    placements.push_back(placement);
}

bool CLevelMeterSimple::prepare()
{
    const bool ready = CView::prepare();
    // Placements are rebuilt from scratch on every prepare, so draw shows only the current state.
    placements.clear();
    // Every cell draws from the same three frames.
    const CImage* frames[3] = {};
    for (std::int32_t kind : { kBack, kHalo, kLamp }) {
        static const char* const ranges[] = { "Back", "Halo", "Lamp" };
        const CImageRange range = findImageSetRange(CString(ranges[kind]));
        frames[kind] = range.first >= 0 ? findImageSetFrame(range.first, false) : nullptr;
    }
    // A paint that redraws a few lamps prepares only their cells.
    const CTileRenderer* sectors = getRootViewOfTree() ? getRootViewOfTree()->getSectorMap() : nullptr;
    const CPixelRect* painted = sectors ? sectors->getPaintBounds() : nullptr;
    for (std::int32_t c = 0; c < 2; ++c) {
        for (std::int32_t k = 0; k < getRowCount(); ++k) {
            const std::int32_t x = cellX(c);
            const std::int32_t y = cellY(k);
            // Cells outside the paint bounds get no placements, and draw never touches them.
            if (painted && painted->intersect({ x, y, cellWidth, cellHeight }).isEmpty())
                continue;
            // Every prepared cell gets its back in slot 0 at full opacity, even when unlit.
            place(frames, kBack, x, y, 0, 1.0);
            const double f = lampFraction(c, k);
            if (f == 0.0)
                continue;
            const auto row = std::size_t(k);
            // The first half of the fraction fades the lamp in; the second fades the halo in under
            // a full lamp. For example, f 0.75 gives halo 0.5 and lamp 1.
            if (f < 0.5) {
                place(frames, kLamp, x, y, lampSlots[row], 2.0 * f);
            } else {
                place(frames, kHalo, x, y, haloSlots[row], 2.0 * f - 1.0);
                place(frames, kLamp, x, y, lampSlots[row], 1.0);
            }
        }
    }
    return ready;
}

void CLevelMeterSimple::draw(CDrawContext& context)
{
    // Placements are in absolute pixels and shifted into the window. A placement whose tint
    // produced no image is skipped.
    for (const CPlacement& placement : placements) {
        if (placement.image)
            context.target->drawLayer(placement.image->draw, placement.x - context.windowRect.x,
                                      placement.y - context.windowRect.y, context.clip);
    }
}

} // namespace zel
