// The product's two lamp meters fed through the exchange with replies written by the test:
// the summary texts, the lamps lit for a level and for a gain reduction, retirement after
// silence, configuration errors, packets that name impossible channels or bands, and a
// picture of both meters.

#include "UI/Meters/MeterTestSupport.h"
#include "support/LogCapture.h"

#include "Audio/AudioVizData.h"
#include "Core/AppData.h"
#include "Other/Color.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/ViewArea.h"
#include "UI/Windows/WindowSharedData.h"

#include <cmath>
#include <map>

namespace zel::test {

namespace {

// Turns decibels into a linear amplitude, 10^(dB/20): -6.0206 dB gives 0.5, 0 dB gives 1.0 and
// -12.0412 dB gives 0.25.
double linear(double db) { return std::pow(10.0, db / 20.0); }

// Each test gets a fresh linked instance and a product editor tree over it; tests reach both
// meters, the exchange and the clock through the editor, and feed() stamps each reply with a later
// time.
class LevelMeterTest : public ::testing::Test {
protected:
    // Every test dereferences both meter pointers, so the fixture stops before the test body if
    // either is missing.
    void SetUp() override { ASSERT_TRUE(editor.outMeter && editor.clipperMeter); }

    // One reply with a packet per channel, levels and peaks in dB.
    void feed(const char* source, std::vector<std::pair<double, double>> levelPeakDb)
    {
        // Packet i becomes channel i, so a list of two pairs feeds channels 0 and 1; each pair is
        // (level, peak) in dB, converted to linear before it goes into the packet.
        std::vector<CMeterPacket> packets;
        for (std::size_t c = 0; c < levelPeakDb.size(); ++c)
            packets.push_back({ .channel = std::int32_t(c), .level = linear(levelPeakDb[c].first),
                                .peak = linear(levelPeakDb[c].second), .time = replyTime });
        // The feed returns an empty text on success; a failed ASSERT here returns only from this
        // helper, and the calling test goes on.
        ASSERT_EQ(CVizReply(replyTime).add(source, packets).feed(*editor.exchange), "");
        // Each reply is stamped 25 ms after the one before, so successive replies never share a
        // time.
        replyTime += 0.025;
    }

    // The kinds and opacities drawn in each cell, by column and row of the cells' corners.
    using Cell = std::vector<std::pair<std::int32_t, double>>;
    // Call prepare() first so the placements reflect the levels fed so far. Because std::map
    // orders its keys, distinct x values become column indices left to right and distinct y values
    // become row indices top down; x values {10, 32} become columns 0 and 1.
    std::map<std::pair<int, int>, Cell> cells(CLevelMeterSimple& meter)
    {
        meter.prepare();
        std::map<std::int32_t, int> columns, rows;
        for (const auto& p : meter.getPlacements()) {
            columns[p.x] = 0;
            rows[p.y] = 0;
        }
        int i = 0;
        for (auto& column : columns)
            column.second = i++;
        i = 0;
        for (auto& row : rows)
            row.second = i++;
        std::map<std::pair<int, int>, Cell> out;
        // Opacities to 1e-9; a halo of no opacity is no halo.
        for (const auto& p : meter.getPlacements()) {
            // Rounding lets EXPECT_EQ match computed opacities such as 2 * 6 / 48 = 0.25 exactly,
            // without floating-point noise getting in the way.
            const double opacity = std::round(p.opacity * 1e9) / 1e9;
            // Background sockets never count, so a cell whose entries all have zero opacity is
            // absent from the map, and a count of 0 means the lamp is dark.
            if (p.kind != CLevelMeterSimple::kBack && opacity > 0.0)
                out[{ columns[p.x], rows[p.y] }].push_back({ p.kind, opacity });
        }
        // Two columns means one per channel, and every row of the meter must have at least one
        // placement.
        EXPECT_EQ(columns.size(), 2u);
        EXPECT_EQ(rows.size(), std::size_t(meter.getRowCount()));
        return out;
    }

    // The brightest pixel (sum of the channels) of each lamp's socket in a painted sector, by
    // channel and row.
    static std::map<std::pair<int, int>, int> cellShine(CLevelMeterSimple& meter, const CPaintedSector& sector)
    {
        std::map<std::int32_t, int> columns, rows;
        for (const auto& p : meter.getPlacements())
            if (p.kind == CLevelMeterSimple::kBack) {
                columns[p.x] = 0;
                rows[p.y] = 0;
            }
        int i = 0;
        for (auto& column : columns) // left to right
            column.second = i++;
        i = 0;
        for (auto& row : rows) // top down
            row.second = i++;
        std::map<std::pair<int, int>, int> out;
        for (const auto& p : meter.getPlacements()) {
            // Only sockets that have an image can be measured; the others are left out of the
            // result.
            if (p.kind != CLevelMeterSimple::kBack || !p.image)
                continue;
            const CLayerDrawInfo& socket = p.image->draw;
            int most = 0;
            for (std::int32_t y = 0; y < socket.height; ++y)
                for (std::int32_t x = 0; x < socket.width; ++x) {
                    // Placement coordinates are in window pixels, and the sector's bitmap starts
                    // at its window rect, so subtracting that origin gives bitmap coordinates.
                    const std::uint8_t* pixel = sector.bitmap.pixelAt(p.x + socket.x + x - sector.context.windowRect.x,
                                                                      p.y + socket.y + y - sector.context.windowRect.y);
                    // Shine is R + G + B of the brightest pixel, from 0 for black up to 765 for
                    // white.
                    most = std::max(most, pixel[0] + pixel[1] + pixel[2]);
                }
            out[{ columns[p.x], rows[p.y] }] = most;
        }
        return out;
    }

    // Members are initialised in declaration order, so the instance exists before the editor is
    // built from its product root.
    CLinkedInstance instance;
    CProductEditorTree editor { &instance.product.root, &instance };
    // Starts at 1.0 and grows by 0.025 with each feed().
    double replyTime = 1.0;
};

// Short names for the placement kinds, used in the expected cells.
constexpr std::int32_t kHalo = CLevelMeterSimple::kHalo;
constexpr std::int32_t kLamp = CLevelMeterSimple::kLamp;

TEST_F(LevelMeterTest, TheSummaryCombinesTheChannels)
{
    CLevelMeterSimple& meter = *editor.outMeter;
    // Before any reply, both values of the summary read "-inf".
    EXPECT_EQ(summaryOf(meter), "-inf -inf") << "no channel has data yet";

    // Peaks 0.5 and 0.25 (-6.02 and -12.04 dB), levels 0.5 and 0.25.
    struct Case {
        std::int32_t mode, peakMode;
        const char* summary;
    } cases[] = {
        { CLevelMeterListenerOwner::kComboSum, CLevelMeterListenerOwner::kComboMax, "-6.02 -8.52" }, // the mean 0.375
        { CLevelMeterListenerOwner::kComboRms, CLevelMeterListenerOwner::kComboMin, "-12.04 -8.06" }, // sqrt(0.15625)
    };
    // The summary gives the peak combination first and the level combination second. With sum/max,
    // the mean level 0.375 is -8.52 dB and the max peak 0.5 is -6.02. With rms/min, sqrt((0.25 +
    // 0.0625) / 2) is -8.06 dB and the min peak 0.25 is -12.04.
    for (const Case& c : cases) {
        meter.comboMode = c.mode;
        meter.comboModePeak = c.peakMode;
        feed(kOutMeterSource, { { -6.0206, -6.0206 }, { -12.0412, -12.0412 } });
        EXPECT_EQ(summaryOf(meter), c.summary);
    }

    struct Format {
        double db;
        const char* text;
    } formats[] = { { -6.0206, "-6.02" }, { -0.001, "0.00" }, { -250.0, "-inf" }, { -222.0, "-222.00" },
                    { 3.5, "3.50" } };
    for (const Format& f : formats)
        EXPECT_EQ(str(meter.formatDb(f.db)), f.text) << f.db;
    // Written without printf, the texts round as printf's do, halfway cases included.
    for (const double db : { 0.005, 0.015, 0.025, 1.005, 2.675, -2.675, -9.995, -0.0051, 12.345, -199.9951 }) {
        char printed[32];
        std::snprintf(printed, sizeof printed, "%1.2f", db);
        EXPECT_EQ(str(meter.formatDb(db)), printed) << db;
    }
}

TEST_F(LevelMeterTest, TheOutputMeterLightsItsZonesForTheLevel)
{
    CLevelMeterSimple& meter = *editor.outMeter;
    std::vector<std::string> titles;
    for (const CObject* label : meter.getLabels())
        titles.push_back(str(label->getAttrString("title")));
    // The labels come top down: the overload row, then the zone thresholds from 0 to -48.
    EXPECT_EQ(titles, (std::vector<std::string> { "OL", "0", "-6", "-12", "-24", "-48" }));

    // -9 dB: the zone -6 .. 0 dark, -12 .. -6 half lit, the rows below fully with their halo.
    feed(kOutMeterSource, { { -9.0, -9.0 }, { -9.0, -9.0 } });
    // At -9 dB in both channels, row 2 has its lamp without a halo and rows 3 to 5 have both.
    auto lit = cells(meter);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(lit.count({ c, 0 }), 0u) << "the overload lamp stays dark";
        EXPECT_EQ(lit.count({ c, 1 }), 0u);
        EXPECT_EQ((lit[{ c, 2 }]), (Cell { { kLamp, 1.0 } }));
        for (int k = 3; k < 6; ++k)
            EXPECT_EQ((lit[{ c, k }]), (Cell { { kHalo, 1.0 }, { kLamp, 1.0 } })) << "row " << k;
    }

    // A quiet left channel lights its lamp faintly; a peak above 0 dB lights the overload.
    feed(kOutMeterSource, { { -90.0, 0.5 }, { -3.0, -3.0 } });
    lit = cells(meter);
    // A peak of 0.5 dB is above 0 dB, so the left overload lamp lights with its halo even though
    // its level is -90 dB.
    EXPECT_EQ((lit[{ 0, 0 }]), (Cell { { kHalo, 1.0 }, { kLamp, 1.0 } }));
    // The left level of -90 dB lies below the bottom zone, so that lamp fades: 2 * (-90 + 96) / 48
    // = 0.25 opacity, with no halo.
    EXPECT_EQ((lit[{ 0, 5 }]), (Cell { { kLamp, 2.0 * (-90.0 + 96.0) / 48.0 } }));
    // Row 4 is dark because only the bottom row's lamp glows at -90 dB.
    EXPECT_EQ(lit.count({ 0, 4 }), 0u);
    EXPECT_EQ(lit.count({ 1, 0 }), 0u);
    // The right channel at -3 dB lights the 0 .. -6 zone as a lamp without a halo, and its
    // overload lamp stays dark.
    EXPECT_EQ((lit[{ 1, 1 }]), (Cell { { kLamp, 1.0 } }));

    // The lamps stand in two columns a lamp and a label column apart, rows 0.87 lamps apart.
    const auto& placements = meter.getPlacements();
    const auto& first = placements.front();
    const auto& second = placements[1];
    // The largest x among all placements is the right column's x.
    std::int32_t secondColumnX = first.x;
    for (const auto& p : placements)
        secondColumnX = std::max(secondColumnX, p.x);
    const double labelColumn = meter.getAttrDouble("label-width");
    // 14 is a lamp's width, the same as the width of the dirty rects in the next test, so the
    // columns stand one lamp plus the label column apart.
    EXPECT_EQ(secondColumnX - first.x, 14 + labelColumn);
    EXPECT_EQ(second.x, first.x);
    std::int32_t nextRowY = 0;
    for (const auto& p : placements) {
        // Finds the smallest y below the first placement within its own column, which is the next
        // row's y.
        if (p.x == first.x && p.y > first.y && (nextRowY == 0 || p.y < nextRowY))
            nextRowY = p.y;
    }
    // 0.87 * 11 = 9.57 pixels, where 11 is a lamp's height; the 0.5 tolerance allows for rounding
    // to whole pixels.
    EXPECT_NEAR(nextRowY - first.y, 0.87 * 11, 0.5);
    // Compact size is two lamp columns plus the label column wide, and six rows of 9.57 = 57.42
    // tall.
    EXPECT_DOUBLE_EQ(meter.getAttrDouble("compact-width"), 2 * 14 + labelColumn);
    EXPECT_NEAR(meter.getAttrDouble("compact-height"), 6 * 0.87 * 11, 1e-9);
}

// The meters update at the frame rate: a frame redraws only the lamps that changed, and
// nothing when none did.
TEST_F(LevelMeterTest, OnlyTheLampsThatChangeAreRedrawn)
{
    CLevelMeterSimple& meter = *editor.outMeter;
    // Reports a whole-view redraw as the corner (-1, -1), plus the corner of each dirty rect,
    // which must be exactly one lamp. It then clears both so that the next call sees only new
    // changes.
    const auto redrawn = [&] {
        std::vector<std::pair<int, int>> corners;
        if (meter.wholeViewDirty)
            corners.push_back({ -1, -1 });
        for (std::int32_t i = 0; i < meter.dirtyRectCount; ++i) {
            const CLayoutRect& r = meter.dirtyRects[i];
            EXPECT_EQ(r.width, 14.0);
            EXPECT_EQ(r.height, 11.0);
            corners.push_back({ int(r.x), int(r.y) });
        }
        meter.wholeViewDirty = 0;
        meter.dirtyRectCount = 0;
        return corners;
    };
    feed(kOutMeterSource, { { -9.0, -9.0 }, { -9.0, -9.0 } });
    // The first frame's redraws are discarded; only changes after it are tested.
    redrawn();
    feed(kOutMeterSource, { { -9.0, -9.0 }, { -9.0, -9.0 } });
    EXPECT_TRUE(redrawn().empty()) << "the same levels again";

    // The left channel from -9 to -3 dB: its zones -6 .. 0 and -12 .. -6 change, the rest stays.
    meter.prepare();
    std::map<int, int> columns, rows;
    for (const auto& p : meter.getPlacements()) {
        columns[p.x] = 0;
        rows[p.y] = 0;
    }
    ASSERT_EQ(columns.size(), 2u);
    ASSERT_EQ(rows.size(), 6u);
    const int left = columns.begin()->first;
    std::vector<int> rowY;
    for (const auto& row : rows)
        rowY.push_back(row.first);
    feed(kOutMeterSource, { { -3.0, -3.0 }, { -9.0, -9.0 } });
    // Only the left lamps of rows 1 (0 .. -6) and 2 (-6 .. -12) change, listed in that order. Any
    // whole-view redraw would add (-1, -1) and fail the comparison.
    EXPECT_EQ(redrawn(), (std::vector<std::pair<int, int>> { { left, rowY[1] }, { left, rowY[2] } }));
}

// A paint that redraws a few lamps prepares only their cells, and shows what a paint of the
// whole window shows.
TEST_F(LevelMeterTest, APaintOfAFewLampsShowsWhatAWholePaintShows)
{
    auto& window = *editor.find<CView>("ui.main-window");
    CTileRenderer& sectors = *window.getSectorMap();
    // Sets a 480 by 192 window at scale 1.0; the whole-window invalidation below uses the same
    // size.
    sectors.resize(&window, 480, 192, 1.0);
    std::int32_t paintNumber = 0;
    // One frame: lay out, collect the queued redraws into dirty tiles under a new paint number,
    // prepare the layers, render, and clear the dirty bounds. It then concatenates every tile's
    // rows, 4 bytes per pixel, in row-major tile order.
    const auto paint = [&]() -> std::vector<std::uint8_t> {
        CWindowSharedData& shared = *editor.find<CWindowSharedData>("ui.window-shared-data");
        editor.layOut();
        sectors.collectQueuedRedraws(window.area->getEngine());
        sectors.prepareDirtyTiles(++paintNumber);
        shared.prepareLayers(0);
        EXPECT_EQ(messageOf(sectors.renderQueued(0)), "");
        sectors.clearDirtyBounds();
        std::vector<std::uint8_t> pixels;
        for (std::int32_t r = 0; r < sectors.getRows(); ++r)
            for (std::int32_t c = 0; c < sectors.getColumns(); ++c) {
                const CLinearBitmap& tile = sectors.getTile(c, r)->getBitmap();
                for (std::int32_t y = 0; y < tile.getHeight(); ++y)
                    pixels.insert(pixels.end(), tile.pixelAt(0, y), tile.pixelAt(0, y) + tile.getWidth() * 4);
            }
        return pixels;
    };
    feed(kOutMeterSource, { { -9.0, -9.0 }, { -9.0, -9.0 } });
    paint();
    feed(kOutMeterSource, { { -3.0, -3.0 }, { -9.0, -9.0 } });
    const std::vector<std::uint8_t> partly = paint();
    // The placement count after the partial paint shows how many cells it prepared.
    const std::size_t prepared = editor.outMeter->getPlacements().size();
    sectors.invalidateRect({ 0, 0, 480, 192 }, nullptr);
    // After the whole window is invalidated, a full paint must match the partial one byte for byte
    // and must prepare more placements.
    EXPECT_TRUE(paint() == partly);
    EXPECT_LT(prepared, editor.outMeter->getPlacements().size());
}

TEST_F(LevelMeterTest, TheGainReductionMeterCountsDecibelsDown)
{
    CLevelMeterSimple& meter = *editor.clipperMeter;
    std::vector<std::string> titles;
    for (const CObject* label : meter.getLabels())
        titles.push_back(str(label->getAttrString("title")));
    // The gain-reduction labels run from 0 down to -5 in steps of 1 dB.
    EXPECT_EQ(titles, (std::vector<std::string> { "0", "-1", "-2", "-3", "-4", "-5" }));

    // Without data the top row alone is lit: no reduction.
    auto lit = cells(meter);
    // The size is checked before lit[] is used, because operator[] inserts empty cells and would
    // inflate the count.
    EXPECT_EQ(lit.size(), 2u);
    EXPECT_EQ((lit[{ 1, 0 }]), (Cell { { kHalo, 1.0 }, { kLamp, 1.0 } }));

    // The clipper's meter posts its gain: 2.5 dB of reduction.
    feed(kClipperMeterSource, { { -2.5, -2.5 }, { -2.5, -2.5 } });
    EXPECT_EQ(summaryOf(meter), "-2.50 -2.50");
    lit = cells(meter);
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ((lit[{ c, k }]), (Cell { { kHalo, 1.0 }, { kLamp, 1.0 } })) << "row " << k;
        EXPECT_EQ((lit[{ c, 3 }]), (Cell { { kLamp, 1.0 } }));
        EXPECT_EQ(lit.count({ c, 4 }), 0u);
        EXPECT_EQ(lit.count({ c, 5 }), 0u);
    }

    // At 6 dB every row is lit, the deepest in the peak colour (e04040), the others in the
    // zone colours (4f9fd8 for the upper rows).
    feed(kClipperMeterSource, { { -6.0, -6.0 }, { -6.0, -6.0 } });
    meter.prepare();
    const CColor* deepest = nullptr;
    const CColor* deepestHalo = nullptr;
    const CColor* upper = nullptr;
    std::int32_t lowestY = -1;
    // Starts above any real y, so the first lamp always becomes the highest one.
    std::int32_t highestY = 1 << 30;
    for (const auto& p : meter.getPlacements()) {
        if (p.kind == CLevelMeterSimple::kBack || !p.image)
            continue;
        // Placements at or below the lowest y seen so far replace the remembered colour for their
        // kind, so the last lamp and halo in the deepest row are the ones kept.
        if (p.y >= lowestY) {
            lowestY = p.y;
            (p.kind == kLamp ? deepest : deepestHalo) = p.image->requestedColor;
        }
        if (p.kind == kLamp && p.y < highestY) {
            highestY = p.y;
            upper = p.image->requestedColor;
        }
    }
    // Both colours must be ramps, because their top entry (255) is read below.
    ASSERT_TRUE(deepest && deepest->getRamp() && upper && upper->getRamp());
    const std::uint8_t* red = deepest->getEntry(255);
    // The deepest lamp's full-brightness colour must fall within 24 of each byte of e04040.
    EXPECT_NEAR(red[0], 0xe0, 24);
    EXPECT_NEAR(red[1], 0x40, 24);
    EXPECT_NEAR(red[2], 0x40, 24);
    const std::uint8_t* blue = upper->getEntry(255);
    // For an upper-row lamp, blue must exceed red.
    EXPECT_GT(blue[2], blue[0]);
    // Its halo glows warmer: (R / 510 + 0.5, G / 510 + 120 / 255, B / 510) of the lamp's colour,
    // a straight ramp from black.
    ASSERT_TRUE(deepestHalo && deepestHalo->getRamp());
    // The halo is half the lamp plus (127.5, 120, 0) in byte terms, capped at 255. A lamp of (224,
    // 64, 64) gives 224 / 2 + 127.5 = 239.5, which rounds to 240, then 32 + 120 = 152, and 32.
    const double expected[3] = { std::min(1.0, red[0] / 510.0 + 0.5), std::min(1.0, red[1] / 510.0 + 120.0 / 255.0),
                                 std::min(1.0, red[2] / 510.0) };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(deepestHalo->getEntry(255)[i], std::lround(255.0 * expected[i])) << i;
        // Entry 0 must be black, which shows the halo ramp starts from black.
        EXPECT_EQ(deepestHalo->getEntry(0)[i], 0) << i;
    }
}

TEST_F(LevelMeterTest, SilentChannelsRetireAfterTheInactiveTimeout)
{
    CLevelMeterSimple& meter = *editor.outMeter;
    auto* listener
        = editor.find<CLevelMeterListener>("ui.main-window.out-panel.level-meter-simple.level-meter-listener");
    ASSERT_NE(listener, nullptr);
    feed(kOutMeterSource, { { -6.0206, -6.0206 }, { -6.0206, -6.0206 } });
    EXPECT_EQ(summaryOf(meter), "-6.02 -6.02");

    // 0.34 s after the reply the readings still hold; one update-timer run 0.011 s later retires
    // them, so the timeout lies between those two times.
    editor.clock.advance(0.34);
    ASSERT_EQ(messageOf(listener->runEvent(CString("update-timer"))), "");
    EXPECT_EQ(summaryOf(meter), "-6.02 -6.02");
    EXPECT_NEAR(meter.getLevel(0), -6.0206, 1e-4);

    editor.clock.advance(0.011);
    ASSERT_EQ(messageOf(listener->runEvent(CString("update-timer"))), "");
    EXPECT_EQ(summaryOf(meter), "-inf -inf");
    // A retired channel reads -300 dB, the value that the summary shows as "-inf".
    EXPECT_EQ(meter.getLevel(0), -300.0);
    EXPECT_EQ(meter.getPeak(1), -300.0);
    EXPECT_TRUE(cells(meter).empty()) << "every lamp dark";
}

TEST_F(LevelMeterTest, AFrozenMeterHoldsUntilTheGroupChanges)
{
    CLevelMeterSimple& meter = *editor.outMeter;
    auto* source = editor.find<CObject>("ui.groupsel");
    ASSERT_NE(source, nullptr);
    // Only channel 0 is fed, and the summary still shows two equal values.
    feed(kOutMeterSource, { { -6.0206, -6.0206 } });
    // The freeze event names the group selector as its source and carries state false; the source
    // is then made active.
    CAttrMap freeze;
    freeze.getOrAdd("source").setString(CString("ui.groupsel"));
    freeze.getOrAdd("state").setBool(false);
    ASSERT_EQ(messageOf(meter.runEvent(CString("freeze"), freeze)), "");
    ASSERT_EQ(messageOf(source->setAttrInt(CString("is-active"), 1, true)), "");
    feed(kOutMeterSource, { { -20.0, -20.0 } });
    // The -20 dB reply arrives while the meter is frozen, so the summary keeps the earlier -6.02.
    EXPECT_EQ(summaryOf(meter), "-6.02 -6.02") << "frozen";

    // A group change lets go of the source and unfreezes, which starts the meter afresh.
    ASSERT_EQ(messageOf(meter.runEvent(CString("group-change"))), "");
    // Letting go of the source resets its is-active back to 0.
    EXPECT_EQ(source->getAttrInt("is-active"), 0);
    EXPECT_EQ(summaryOf(meter), "-inf -inf");
    feed(kOutMeterSource, { { -20.0, -20.0 } });
    EXPECT_EQ(summaryOf(meter), "-20.00 -20.00");
}

// A meter of its own below the main window, from the product's templates.
class BuiltMeterTest : public LevelMeterTest {
protected:
    // Builds a level meter node named "probe" from defaults. Each extra attribute replaces every
    // default of the same name, or is appended when there is none, so a test can override
    // combo-mode without repeating the rest.
    static CNode meter(Attrs extra, std::vector<CNode> children)
    {
        Attrs attrs = {
            { "thresholds", "0;-6" },   { "label-tag", "ui:level-meter-simple-label" },
            { "combo-mode", "sum" },    { "combo-mode-peak", "max" },
            { "group-selector", "ui.groupsel" }, { "image-set", "shared::is.levelmetersimple" },
            { "lamp-distance-y", "1" }, { "label-width", "8" },
        };
        for (const auto& [name, value] : extra) {
            bool replaced = false;
            for (auto& attr : attrs) {
                // Names are compared as strings, not as pointers.
                if (std::string(attr.first) == name) {
                    attr.second = value;
                    replaced = true;
                }
            }
            if (!replaced)
                attrs.push_back({ name, value });
        }
        return { "ui:level-meter-simple", "probe", attrs, std::move(children) };
    }
    // The listener's inactive timeout is 0, and its viz name defaults to the one that the tests
    // feed.
    static CNode listener(const char* vizName = "probe-source")
    {
        return { "ui:level-meter-listener",
                 "level-meter-listener",
                 { { "viz-name", vizName }, { "inactive-timeout", "0" }, { "group-selector", "ui.groupsel" } },
                 {} };
    }
    // Builds the node under the main window and returns the error text, empty on success. probe is
    // null when nothing of the level meter type was made.
    std::string build(const CNode& node)
    {
        CObject* made = nullptr;
        const std::string error = messageOf(buildNode(*editor.find<CObject>("ui.main-window"), node, &made));
        probe = dynamic_cast<CLevelMeterSimple*>(made);
        return error;
    }

    CLevelMeterSimple* probe = nullptr;
};

TEST_F(BuiltMeterTest, ConfigurationErrorsStopTheMeter)
{
    struct Case {
        CNode node;
        const char* error;
    } cases[] = {
        { meter({}, {}), "At least one listener object is required." },
        { meter({ { "combo-mode", "Max" } }, { listener() }), "Invalid combo mode." },
        { meter({ { "combo-mode-peak", "peak" } }, { listener() }), "Invalid peak combo mode." },
        { meter({}, { listener("") }), "Visual object name is not defined." },
        { meter({ { "label-tag", "ui:no-such-label" } }, { listener() }),
          "Run-time template 'ui:no-such-label' does not exist." },
    };
    // Each case must stop the build with exactly its message: a meter with no listener, combo
    // names that are not accepted (the case of "Max" and "peak"), an empty viz name, and a label
    // template that does not exist.
    for (const Case& c : cases)
        EXPECT_EQ(build(c.node), c.error);

    // A description's format that is not one floating conversion falls back to two decimals,
    // and the log names the meter that had it.
    const std::string fallback = "The \"out-format\" takes one floating-point value";
    test::CLogCapture log;
    // "%s%n" is refused yet the build still succeeds, and formatDb then prints two decimals.
    ASSERT_EQ(build(meter({ { "out-format", "%s%n" } }, { listener() })), "");
    EXPECT_EQ(str(probe->formatDb(-1.234)), "-1.23");
    ASSERT_EQ(log.count(fallback), 1) << "the format that was refused is logged once";
    // The log line ends with the meter's full name.
    EXPECT_TRUE(log.contains(fallback + ": \"%1.2f\" is used instead. // ui.main-window.probe"));
    log.clear();
    // A format with a single floating conversion and extra text is used as given: 1.25 prints as
    // "+1.2 dB".
    ASSERT_EQ(build(meter({ { "out-format", "%+.1f dB" } }, { listener() })), "");
    EXPECT_EQ(str(probe->formatDb(1.25)), "+1.2 dB");
    EXPECT_EQ(log.count(fallback), 0) << "a good format is not logged";
}

// A meter takes the packets of the group that the selector shows, and follows the selector
// to another group.
TEST_F(BuiltMeterTest, TheMeterFollowsTheSelectedGroup)
{
    ASSERT_EQ(build(meter({}, { listener() })), "");
    auto& selector = *editor.find<CParamGroupSelector>("ui.groupsel");
    // Feeds one channel-0 packet tagged with a group and returns the level that the meter then
    // holds.
    const auto levelAfter = [&](std::int32_t group, double db) {
        const std::vector<CMeterPacket> packets { { .channel = 0, .level = linear(db), .peak = linear(db),
                                                   .time = replyTime, .group = group } };
        EXPECT_EQ(CVizReply(replyTime).add("probe-source", packets).feed(*editor.exchange), "");
        replyTime += 0.025;
        return probe->getLevel(0);
    };
    ASSERT_EQ(selector.getGroup(), 0);
    EXPECT_NEAR(levelAfter(0, -9.0), -9.0, 0.01);
    // While the selector shows group 0, a group-1 packet leaves the level at -9 dB.
    EXPECT_NEAR(levelAfter(1, -3.0), -9.0, 0.01) << "another group's packet";

    ASSERT_EQ(messageOf(selector.setGroup(1)), "");
    // The link is polled before the check, so that the selector's new group is in effect when
    // group 1 is read.
    editor.pollLink();
    ASSERT_EQ(selector.getGroup(), 1);
    EXPECT_NEAR(levelAfter(1, -3.0), -3.0, 0.01);
    EXPECT_NEAR(levelAfter(0, -12.0), -3.0, 0.01);
}

TEST_F(BuiltMeterTest, PacketsOfImpossibleChannelsOrBandsAreDropped)
{
    ASSERT_EQ(build(meter({}, { listener() })), "");
    // The listener is the meter's last child.
    auto* listener = dynamic_cast<CLevelMeterListener*>(probe->getChild(probe->getChildCount() - 1));
    ASSERT_NE(listener, nullptr);

    // Without a channel list, channel 1 makes channels 0 and 1, channel 0 silent.
    const CMeterPacket second { .channel = 1, .level = 0.5, .peak = 0.5 };
    ASSERT_EQ(CVizReply(1.0).add("probe-source", { second }).feed(*editor.exchange), "");
    // The channel count grows to cover the highest channel seen, so channel 1 makes two channels.
    EXPECT_EQ(listener->getChannelCount(), 2);
    double value = 0.0;
    // Returns false for a channel without data and writes -300 dB into the value.
    EXPECT_FALSE(listener->getChannelValue(0, true, value));
    EXPECT_EQ(value, -300.0);
    EXPECT_TRUE(listener->getChannelValue(1, true, value));
    // A linear 0.5 is -6.0206 dB.
    EXPECT_NEAR(value, -6.0206, 1e-4);

    // Channel -1, band -1 and a channel far past any meter change nothing.
    const CMeterPacket wild[] = { { .channel = -1, .level = 1.0, .peak = 1.0 },
                                  { .channel = 0, .level = 1.0, .peak = 1.0, .band = -1 },
                                  { .channel = 0x7fffffff, .level = 1.0, .peak = 1.0 },
                                  { .channel = 0, .level = 1.0, .peak = 1.0, .band = 1 << 30 } };
    // After each bad packet, the counts, channel 0's lack of data and the summary must all be
    // unchanged.
    for (const CMeterPacket& packet : wild) {
        ASSERT_EQ(CVizReply(1.0).add("probe-source", { packet }).feed(*editor.exchange), "");
        EXPECT_EQ(listener->getChannelCount(), 2);
        EXPECT_EQ(listener->getBandCount(), 1);
        EXPECT_FALSE(listener->getChannelValue(0, true, value));
        EXPECT_EQ(summaryOf(*probe), "-6.02 -6.02");
    }

    // A packet of another kind on the meter's stream is no reading of channel 0.
    CAudioVizDataInfo info;
    listener->receiveVizData(listener->getVizName(), info);
    listener->endOfVizData();
    EXPECT_FALSE(listener->getChannelValue(0, true, value));
    EXPECT_EQ(summaryOf(*probe), "-6.02 -6.02");
}

TEST_F(LevelMeterTest, RowLabelsAreCaptionsThatFitBetweenTheLampColumns)
{
    for (CLevelMeterSimple* meter : { editor.outMeter, editor.clipperMeter }) {
        SCOPED_TRACE(str(meter->getFullName()));
        const double labelColumn = meter->getAttrDouble("label-width");
        for (CObject* label : meter->getLabels()) {
            auto* caption = dynamic_cast<CCaption*>(label);
            ASSERT_NE(caption, nullptr);
            SCOPED_TRACE(str(caption->getAttrString("title")));
            const CPixelRect& area = caption->getArea(1)->current;
            // The ratio of the laid-out height in pixels to the height attribute gives the pixel
            // scale, which converts the label column's width to pixels.
            const double scale = area.height / caption->getAttrDouble("height");
            double width = 0.0, height = 0.0;
            caption->measureText(width, height, true);
            EXPECT_GT(width, 0.0);
            EXPECT_LE(width, labelColumn * scale) << "the text reaches into a lamp column";
        }
    }
}

// At every size the editor offers, the row labels that are drawn stand apart: the ink of each
// keeps a blank pixel row from the next one's and a blank column from the lamps on either
// side. A label that would run into the lamps or the label above it is left out; the top one
// is drawn at every size, and from 100 % on all of them are.
TEST_F(LevelMeterTest, AtEverySizeTheDrawnRowLabelsStandApart)
{
    // The bounds of a label's inked pixels in window coordinates; -1 means no ink has been found
    // yet.
    struct CInk {
        std::int32_t top = -1, bottom = -1, left = -1, right = -1;
    };
    for (const double scale : { 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75 }) {
        SCOPED_TRACE(scale);
        // Written before the local editor is built, so that the editor lays out at this scale. The
        // local editor shadows the fixture's editor.
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(std::to_string(scale).c_str()), nullptr);
        CProductEditorTree editor(&instance.product.root, &instance);
        // Advancing the clock and pumping the loop lets pending work run before layout.
        editor.clock.advance(0.1);
        editor.loop.pump();
        editor.layOut();
        for (CLevelMeterSimple* meter : { editor.outMeter, editor.clipperMeter }) {
            SCOPED_TRACE(str(meter->getFullName()));
            const CPixelRect& box = meter->getArea(1)->current;
            // The lamp columns' sockets, in window pixels.
            meter->prepare();
            // Sockets left of the meter box's middle push leftLampEnd to their right edge; the
            // others pull rightLampStart to their left edge.
            std::int32_t leftLampEnd = box.x, rightLampStart = box.x + box.width;
            for (const auto& p : meter->getPlacements())
                if (p.kind == CLevelMeterSimple::kBack && p.image) {
                    const std::int32_t x = p.x + p.image->draw.x;
                    if (x < box.x + box.width / 2)
                        leftLampEnd = std::max(leftLampEnd, x + p.image->draw.width);
                    else
                        rightLampStart = std::min(rightLampStart, x);
                }
            std::vector<CInk> drawn;
            for (CObject* label : meter->getLabels()) {
                auto& caption = dynamic_cast<CCaption&>(*label);
                const std::string title = str(caption.getAttrString("title"));
                // A hidden or fully transparent label is allowed only below 100 %, and never for
                // the first label.
                if (!caption.area->isEffectivelyVisible() || caption.getAttrDouble("opacity") <= 0.0) {
                    EXPECT_LT(scale, 1.0) << title << " is left out";
                    EXPECT_NE(label, meter->getLabels().front()) << "the top label is left out";
                    continue;
                }
                // Each label alone, with room around the meter for ink that leaves its row.
                CPaintedSector sector(box.x - 16, box.y - 16, box.width + 32, box.height + 32);
                sector.paint(caption);
                CInk ink;
                for (std::int32_t y = 0; y < sector.bitmap.getHeight(); ++y)
                    for (std::int32_t x = 0; x < sector.bitmap.getWidth(); ++x) {
                        const std::uint8_t* pixel = sector.bitmap.pixelAt(x, y);
                        if (pixel[0] + pixel[1] + pixel[2] == 0)
                            continue;
                        // Rows are scanned top down, so the first inked y is the top and the last
                        // one is the bottom.
                        ink.top = ink.top < 0 ? box.y - 16 + y : ink.top;
                        ink.bottom = box.y - 16 + y;
                        ink.left = ink.left < 0 ? box.x - 16 + x : std::min(ink.left, box.x - 16 + x);
                        ink.right = std::max(ink.right, box.x - 16 + x);
                    }
                ASSERT_GE(ink.top, 0) << title << " is drawn without ink";
                // One blank column must separate the label from the left lamps; rightLampStart - 2
                // leaves one blank column before the right lamps.
                EXPECT_GE(ink.left, leftLampEnd + 1) << title << " runs into the left lamps";
                EXPECT_LE(ink.right, rightLampStart - 2) << title << " runs into the right lamps";
                if (!drawn.empty()) {
                    // Labels are drawn in order, so a difference of 2 leaves at least one blank
                    // pixel row below the previous label's ink.
                    EXPECT_GE(ink.top - drawn.back().bottom, 2) << title << " runs into the label above";
                }
                drawn.push_back(ink);
            }
        }
        // The picture at 80 % paints the three panels, from the clipper meter to the output meter,
        // with an 8-pixel margin.
        if (scale == 0.8) {
            const CPixelRect& from = editor.clipperMeter->getArea(1)->current;
            const CPixelRect& to = editor.outMeter->getArea(1)->current;
            CPaintedSector sector(from.x - 8, from.y - 8, to.x + to.width - from.x + 16, from.height + 16);
            for (const char* view : { "ui.main-window.panel", "ui.main-window.clipper-panel", "ui.main-window.out-panel" })
                sector.paintTree(*editor.find<CView>(view));
            sector.save("meters-80.png");
        }
    }
}

TEST_F(LevelMeterTest, BothMetersAsTheEditorShowsThem)
{
    feed(kOutMeterSource, { { -9.0, -4.0 }, { -20.0, -14.0 } });
    feed(kClipperMeterSource, { { -2.5, -2.5 }, { -3.2, -3.2 } });
    const CPixelRect& from = editor.clipperMeter->getArea(1)->current;
    const CPixelRect& to = editor.outMeter->getArea(1)->current;
    // The sector runs from the clipper meter's left edge to the output meter's right edge plus an
    // 8-pixel margin, with the clipper meter's height.
    CPaintedSector sector(from.x - 8, from.y - 8, to.x + to.width - from.x + 16, from.height + 16);
    // The panel is painted first as the background, then each meter's whole tree on top of it.
    sector.paint(*editor.find<CView>("ui.main-window.panel"));
    sector.paintTree(*editor.clipperMeter);
    sector.paintTree(*editor.outMeter);
    sector.save("meters.png");

    // Every fully lit lamp outshines every dark one, and each row label is inked.
    for (CLevelMeterSimple* meter : { editor.clipperMeter, editor.outMeter }) {
        SCOPED_TRACE(str(meter->getFullName()));
        int dimmestLit = 3 * 255, brightestDark = 0, lit = 0, dark = 0;
        for (const auto& [cell, shine] : cellShine(*meter, sector)) {
            // Only lamps that are fully lit (1.0) or fully dark (0.0) are compared; partly lit
            // lamps are skipped.
            const double f = meter->lampFraction(cell.first, cell.second);
            if (f == 1.0) {
                dimmestLit = std::min(dimmestLit, shine);
                ++lit;
            } else if (f == 0.0) {
                brightestDark = std::max(brightestDark, shine);
                ++dark;
            }
        }
        EXPECT_GT(lit, 0);
        EXPECT_GT(dark, 0);
        // The dimmest lit lamp must shine more than 60 above the brightest dark one, on a sum
        // scale that runs up to 765.
        EXPECT_GT(dimmestLit, brightestDark + 60);
        sector.expectCaptionsInked(*meter);
    }
}

} // namespace

} // namespace zel::test
