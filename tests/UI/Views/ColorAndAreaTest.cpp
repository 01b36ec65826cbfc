// The colour table, the view's drawing areas and its window services.

#include "ViewTestSupport.h"

#include "Core/ProblemLedger.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Views/LayoutFormulaEngine.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "support/LargeBlockLimit.h"

#include <algorithm>
#include <cstdio>

namespace zel::test {

namespace {

// Every test loads the view tree and takes the palette at "ui.palette", cast to the dynamic
// palette without a check.
class ColorAndAreaTest : public CViewTest {
protected:
    void SetUp() override
    {
        CViewTest::SetUp();
        loadTree();
        palette = static_cast<CDynamicPalette*>(root->findObjectByPath(CString("ui.palette")));
    }

    // Colour names the palette was asked for since the log was cleared, each the first time:
    // the palette names a colour it lacks once.
    std::vector<std::string> lookups() const
    {
        std::vector<std::string> names;
        for (const std::string& line : log.lines()) {
            const std::string prefix = "Color not found: '";
            // rfind at position 0 tests for the prefix only. The name is the text up to the next
            // quote.
            if (line.rfind(prefix, 0) == 0)
                names.push_back(line.substr(prefix.size(), line.find('\'', prefix.size()) - prefix.size()));
        }
        return names;
    }

    CDynamicPalette* palette = nullptr;
};

} // namespace

TEST_F(ColorAndAreaTest, NamesRowsAndSlots)
{
    CViewColorTable rootTable(CString("root"));
    rootTable.setRoot(&rootTable);
    rootTable.setPalette(palette);
    rootTable.setBaseName(CString("Button"));
    // Naming index 3 gives the table four names, 0 to 3.
    rootTable.setColorName(3, CString("Text"));
    rootTable.setSlotName(1, CString("/PanelBorder"));
    EXPECT_EQ(rootTable.getColorNameCount(), 4);
    // Row 0 is the default, so the first row added is 1.
    EXPECT_EQ(rootTable.findOrAddRow(CString("Error")), 1);
    log.clear();
    EXPECT_NE(rootTable.getColor(0), nullptr);
    // One getColor resolves every name of every row: the base name, the base joined to each colour
    // name, then the same with the row's "_" suffix. A slot name starting with "/" is used without
    // the base and without the slash. The disabled names come last.
    EXPECT_EQ(lookups(), (std::vector<std::string> { "Button", "ButtonText", "Button_Error", "ButtonText_Error",
                                                      "PanelBorder", "PanelBorder_Error", "Disabled", "DisabledText" }));
    // Nothing changed: nothing is resolved again.
    rootTable.selectRow(CString("Error"));
    // Selecting a row that already exists leaves the table clean.
    EXPECT_FALSE(rootTable.isDirty());

    CColor raw;
    // A raw colour replaces index 1 in every row, including the default row selected again by the
    // empty name.
    rootTable.setRawColor(1, &raw);
    EXPECT_EQ(rootTable.getColor(1), &raw);
    rootTable.selectRow(CString());
    EXPECT_EQ(rootTable.getColor(1), &raw);

    log.clear();
    // An out-of-range slot or index is logged and answered with the fallback colour.
    rootTable.getSlotColor(5);
    EXPECT_TRUE(log.contains("A colour slot 5 (state 0) lies outside the colour table; the fallback colour is used."));
    rootTable.getColor(4);
    EXPECT_TRUE(log.contains("A colour index 4 lies outside the colour table; the fallback colour is used."));
}

// Painting asks a table for its colours at every frame: an index beyond its names is written
// once for the window whose ledger the tables share, whichever view meets it; another window
// writes it once more.
TEST_F(ColorAndAreaTest, AnIndexBeyondTheTableIsWrittenOnceForTheWindow)
{
    CProblemLedger window;
    CProblemLedger otherWindow;
    CViewColorTable first(CString("first"));
    CViewColorTable second(CString("second"));
    CViewColorTable elsewhere(CString("elsewhere"));
    for (CViewColorTable* table : { &first, &second, &elsewhere }) {
        table->setRoot(&first);
        // All three tables share one root. "second" writes to the same ledger as "first", and
        // "elsewhere" has a ledger of its own.
        table->setProblems(table == &elsewhere ? &otherWindow : &window);
    }
    first.setPalette(palette);
    log.clear();
    for (int frame = 0; frame < 3; ++frame) {
        for (CViewColorTable* table : { &first, &second, &elsewhere }) {
            table->getSlotColor(1);
            table->getColor(2);
        }
    }
    std::vector<std::string> outside;
    for (const std::string& line : log.lines())
        if (line.find("lies outside") != std::string::npos)
            outside.push_back(line);
    // Three frames give only four lines. Each ledger writes each problem once, tagged with the
    // first table that met it, so "second" writes nothing.
    EXPECT_EQ(outside, (std::vector<std::string> {
                               "A colour slot 1 (state 0) lies outside the colour table; the fallback colour is used. // first",
                               "A colour index 2 lies outside the colour table; the fallback colour is used. // first",
                               "A colour slot 1 (state 0) lies outside the colour table; the fallback colour is used. // elsewhere",
                               "A colour index 2 lies outside the colour table; the fallback colour is used. // elsewhere",
                           }));
}

// The views of two windows meet the same problems at every frame, through the ledger their
// window keeps (nothing is handed in): each window writes each problem once, for the first of
// its views that met it.
TEST_F(ColorAndAreaTest, EachWindowWritesItsOwnProblemsOnce)
{
    // A second root view acts as a second window. Each window gets views "a" and "b".
    CView* second = addView(*root->findObjectByPath(CString("ui")), "second",
                            { { "is-root-view", "true" }, { "width", "50" }, { "height", "50" } });
    ASSERT_NE(second, nullptr);
    std::vector<CView*> views;
    for (CView* window : { &view("ui.main"), second }) {
        for (const char* name : { "a", "b" }) {
            views.push_back(addView(*window, name, { { "width", "10" }, { "height", "10" } }));
            ASSERT_NE(views.back(), nullptr);
        }
    }
    log.clear();
    for (int frame = 0; frame < 3; ++frame) {
        for (CView* v : views) {
            v->getColorTable()->getColor(40);
            double l, t, r, b;
            // "5L" is refused as a border in every frame and in every view.
            v->parseBorder(CString("5L"), l, t, r, b, false, false);
        }
    }
    std::vector<std::string> written;
    for (const std::string& line : log.lines())
        if (line.find("lies outside") != std::string::npos || line.find("Invalid border") != std::string::npos)
            written.push_back(line);
    const std::vector<std::string> expected {
        "A colour index 40 lies outside the colour table; the fallback colour is used. // ui.main.a",
        "Invalid border syntax: '5L'; the rest of it is left out. // ui.main.a",
        "A colour index 40 lies outside the colour table; the fallback colour is used. // ui.second.a",
        "Invalid border syntax: '5L'; the rest of it is left out. // ui.second.a",
    };
    // The lines actually written are joined into the failure message so a mismatch shows them.
    std::string said;
    for (const std::string& line : written)
        said += "\n  " + line;
    EXPECT_EQ(written, expected) << "each window was to write each problem once, for its first view; written:" << said;
}

// Memory runs short as the layouts of two windows grow, for a long formula and for constants in
// each: one shortage, which the user reads of once for the editor, with what ran short first.
TEST_F(ColorAndAreaTest, ALayoutShortOfMemoryInSeveralWindowsIsSaidOnce)
{
    CView* second = addView(*root->findObjectByPath(CString("ui")), "second",
                            { { "is-root-view", "true" }, { "width", "50" }, { "height", "50" } });
    ASSERT_NE(second, nullptr);
    log.clear();
    {
        // Large blocks are capped at 4096 bytes only inside this scope, so the checks below run
        // with no cap.
        CLargeBlockLimit limit(4096);
        for (CView* window : { &view("ui.main"), second }) {
            CLayoutFormulaEngine& engine = window->area->getEngine();
            CLayoutFormula longSum;
            longSum.pushVar(0);
            for (int i = 0; i < 600; ++i)
                longSum.pushVar(0).op(ELayoutOp::Add);
            // A sum of 601 variables, set at index -1, is the long formula. The 600 constants that
            // follow are the second way to run short.
            engine.setFormula(-1, longSum);
            for (int i = 0; i < 600; ++i)
                engine.addConstant(1000.0 + i);
        }
    }
    // The four shortages give one line for the user and one engine line. No other engine line is
    // written.
    EXPECT_EQ(log.count("Parts of the editor keep their last place and size: memory ran out as they were laid out."), 1);
    EXPECT_EQ(log.count("Layout engine: no memory for formula."), 1);
    EXPECT_EQ(log.count("Layout engine:"), 1);
}

TEST_F(ColorAndAreaTest, TablesThatCannotGrowFallBack)
{
    CViewColorTable table(CString("big"));
    table.setRoot(&table);
    table.setPalette(palette);
    // Naming index 599 makes 600 names before the cap is set.
    table.setColorName(599, CString("Text")); // the names alone take a large block
    // The colour for an empty name serves as the fallback that failed lookups must return.
    CColor* fallback = palette->getColor(CString(), 0.0);
    const std::string shortOf = "A part of the editor is drawn in fallback colours: memory ran out for its colour table (";
    CLargeBlockLimit limit(4096);
    log.clear();
    // The resolved colours of 600 names do not fit: every colour falls back.
    EXPECT_EQ(table.getColor(599), fallback);
    EXPECT_TRUE(log.contains(shortOf + "colour table entries 600). // big"));
    EXPECT_TRUE(log.contains("A colour index 599 lies outside the colour table"));
    // Names and raw colours beyond what can be had are dropped, said once each.
    log.clear();
    table.setColorName(2000, CString("Far"));
    CColor raw;
    table.setRawColor(2000, &raw);
    // Index 2000 cannot be reached, so the name count stays below 2001 and the name and the raw
    // colour are each logged once.
    EXPECT_LT(table.getColorNameCount(), 2001);
    EXPECT_TRUE(log.contains(shortOf + "name 2000). // big"));
    EXPECT_TRUE(log.contains(shortOf + "raw colour 2000). // big"));
}

TEST_F(ColorAndAreaTest, MissingRootOrPalette)
{
    CViewColorTable table(CString("lonely"));
    log.clear();
    // Without a root, getColor answers null and logs it.
    EXPECT_EQ(table.getColor(0), nullptr);
    EXPECT_TRUE(log.contains("RootColors IS NULL"));

    table.setRoot(&table);
    log.clear();
    table.getColor(0);
    table.getColor(0);
    const std::vector<std::string> lines = log.lines();
    // With a root but no palette, two calls log the missing palette once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "PALETTE IS NULL"), 1);
}

TEST_F(ColorAndAreaTest, PreparationPicksTheRowsPaintingReads)
{
    CView& button = view("ui.main.toolbar.button");
    CViewColorTable& table = *button.getColorTable();
    tickAt(0.0);
    // mouse-enter starts a colour crossfade, so painting needs both the current row and the next
    // row.
    ASSERT_EQ(button.runEvent(CString("mouse-enter")), nullptr); // a crossfade to "Hover" starts
    ASSERT_TRUE(button.getStateTable()->colorMorphActive);
    // prepare resolves both rows in advance, so the reads below look up no names and change no
    // table state.
    EXPECT_TRUE(button.prepare());
    const std::int32_t rows = table.getRowCount();
    EXPECT_NE(button.getCurrentLookRow(), button.getNextLookRow());
    EXPECT_FALSE(table.isDirty());
    // Painting reads the rows it was handed, in any order, and changes nothing.
    log.clear();
    const std::int32_t currentBefore = table.getCurrentRow();
    CColor* hover = table.slotColorInRow(button.getNextLookRow(), 1);
    CColor* plain = table.slotColorInRow(button.getCurrentLookRow(), 1);
    EXPECT_NE(hover, nullptr);
    EXPECT_NE(plain, nullptr);
    EXPECT_TRUE(lookups().empty());
    EXPECT_EQ(table.getRowCount(), rows);
    EXPECT_EQ(table.getCurrentRow(), currentBefore);
    EXPECT_FALSE(table.isDirty());
}

TEST_F(ColorAndAreaTest, ColourAttributesOfViews)
{
    CView& content = view("ui.main.content");
    // "^" shares the parent's colour table, so the "color" set on the sharing view leaves the
    // shared base name as it was.
    CView& shared = *addView(content, "shared", { { "shared-color", "^" }, { "disabled-color", "Grey" } });
    EXPECT_EQ(shared.getColorTable(), content.getColorTable());
    EXPECT_EQ(content.getColorTable()->getBaseName(), CString("Panel"));
    ASSERT_EQ(shared.setAttrString(CString("color"), CString("Ignored"), true), nullptr);
    EXPECT_EQ(content.getColorTable()->getBaseName(), CString("Panel"));

    // The "|"-separated list gives four slots. Both an empty entry and "." give an empty slot
    // name.
    CView& slots = *addView(content, "slots", { { "color-slots", "A||.|D" } });
    ASSERT_EQ(slots.getColorTable()->getSlotCount(), 4);
    EXPECT_EQ(slots.getColorTable()->getSlotName(1), CString());
    EXPECT_EQ(slots.getColorTable()->getSlotName(2), CString());
    EXPECT_EQ(slots.getColorTable()->getSlotName(3), CString("D"));

    CObject* bad = add(content, "ui:view", "bad");
    // An unknown shared colour is accepted when set and fails only when the passes run.
    ASSERT_EQ(bad->setAttrString(CString("shared-color"), CString("^nothing"), false), nullptr);
    EXPECT_EQ(takeMessage(runPasses(*bad)), "Unable to find shared color.");
}

TEST_F(ColorAndAreaTest, PixelRectangles)
{
    // Each edge is rounded on its own and the size comes from the rounded edges. For 10.4 + 5.2 =
    // 15.6, the edges 10 and 16 give a width of 6. For -0.5 + 1, the edges -1 and 1 give a height
    // of 2.
    struct Case {
        CLayoutRect in;
        CPixelRect out;
    } const cases[] = {
        { { 10.49609375, 0, 5, 5 }, { 11, 0, 5, 5 } },
        { { 10.4, 2.5, 5.2, 1 }, { 10, 3, 6, 1 } },
        { { -2.5, -0.5, 1, 1 }, { -3, -1, 1, 2 } },
    };
    for (const Case& c : cases) {
        const CPixelRect r = CView::toPixelRect(c.in);
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y);
        EXPECT_EQ(r.width, c.out.width);
        EXPECT_EQ(r.height, c.out.height);
    }
}

TEST_F(ColorAndAreaTest, UpdateAreaFillsDrawingAreasAndAnnounces)
{
    CView& v = *addView(view("ui.main.content"), "probe-view", { { "opaque-border", "1" } });
    // This event makes the view keep its drawing areas up to date in updateArea.
    ASSERT_EQ(v.runEvent(CString("request-view-area-updates")), nullptr);
    // updateArea takes the total rectangle and then the clip. Area 1 takes the clip, and the
    // opaque border makes it opaque over the same width.
    ASSERT_EQ(v.updateArea({ 0, 0, 50, 40 }, { 10, 10, 20, 20 }), nullptr);
    EXPECT_EQ(v.getArea(1)->current.x, 10);
    EXPECT_EQ(v.getArea(1)->current.width, 20);
    EXPECT_TRUE(v.getArea(1)->opaque);
    EXPECT_EQ(v.getArea(1)->opaqueRect.width, 20);
    // A total rectangle outside the clip gives area 1 no size.
    ASSERT_EQ(v.updateArea({ 100, 100, 5, 5 }, { 10, 10, 20, 20 }), nullptr);
    // A total outside the clip leaves area 1 with zero width and height.
    EXPECT_EQ(v.getArea(1)->current.width, 0);
    EXPECT_EQ(v.getArea(1)->current.height, 0);

    // The root tells its window on every delivery, changed or not.
    viewJournal().clear();
    CView& main = view("ui.main");
    ASSERT_EQ(main.updateArea(main.getLastTotal(), main.getLastClip()), nullptr);
    ASSERT_EQ(main.updateArea(main.getLastTotal(), main.getLastClip()), nullptr);
    // Two identical deliveries give two announcements, because the root does not compare them with
    // the last one.
    EXPECT_EQ(std::count(viewJournal().begin(), viewJournal().end(), "window.update-window-bounds"), 2);
}

TEST_F(ColorAndAreaTest, AutoRatioOfScrollingViews)
{
    CView& v = *addView(view("ui.main.content"), "scroll",
                        { { "is-scrollable", "true" }, { "is-auto-ratio-x", "true" }, { "offset-x", "0.2" } });
    v.area->setCompactWidth(100.0);
    // A compact width of 100 against a clip of 99.5 leaves the auto ratio at 1 and resets the
    // offset from 0.2 to 0.
    ASSERT_EQ(v.updateArea({ 0, 0, 99.5, 10 }, { 0, 0, 99.5, 10 }), nullptr);
    EXPECT_DOUBLE_EQ(v.getAttrDouble("ratio-x"), 1.0);
    EXPECT_DOUBLE_EQ(v.getAttrDouble("offset-x"), 0.0);
}

TEST_F(ColorAndAreaTest, WindowServicesWithoutAndWithAWindow)
{
    CView& v = view("ui.main.toolbar.button");
    double x = 0, y = 0;
    // With the window closed, the call fails, x is set to -1 and the system scale reads 1.
    EXPECT_FALSE(v.getMousePosition(x, y, true, true)); // the window is not open
    EXPECT_EQ(x, -1.0);
    EXPECT_EQ(v.getSystemScale(), 1.0);
    EXPECT_EQ(v.getTopRootView(), &view("ui.main"));

    auto* window = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(CString("ui.main.window")));
    // Once the window is open at 100, 50, the mouse position is turned into view coordinates. The
    // point at x 145.02 is reported as outside the view.
    window->windowOpen = true;
    window->actualX = 100;
    window->actualY = 50;
    shared().getHIDState().x = 110;
    shared().getHIDState().y = 55;
    EXPECT_TRUE(v.getMousePosition(x, y, true, true));
    EXPECT_DOUBLE_EQ(x, 5.0);
    EXPECT_DOUBLE_EQ(y, 5.0);
    shared().getHIDState().x = 145.02;
    EXPECT_FALSE(v.getMousePosition(x, y, true, true));

    viewJournal().clear();
    // Moving the cursor first updates the window origin, then issues one move in window terms.
    v.moveMouseCursorInView(1, 2);
    ASSERT_EQ(viewJournal().size(), 2u);
    EXPECT_EQ(viewJournal()[0], "window.update-window-origin");
    EXPECT_EQ(viewJournal()[1], "window.move-mouse-cursor x=6.0000 y=2.0000");
}

} // namespace zel::test
