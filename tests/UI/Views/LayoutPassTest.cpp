// The layout pass: list order, repetition until nothing is left, errors, the cap on rounds,
// and a whole editor-like tree that follows a change of scale.
#include "LayoutTestSupport.h"

#include "support/LogCapture.h"

#include <map>
#include <string>
#include <vector>

namespace zel::test {
namespace {

using A = CViewArea;

// Records, in order, each delivery and content update of the views it is told to watch.
struct LayoutPassTest : CLayoutFixture {
    std::vector<std::string> calls;

    // Records deliveries and content updates of the view by name.
    void record(CViewArea& area)
    {
        CFakeView& view = viewOf(area);
        // Both callbacks return null, so recording never fails the pass.
        view.onDelivery = [this, &view] {
            calls.push_back("deliver " + std::string(view.name.text()));
            return nullptr;
        };
        view.onContent = [this, &view] {
            calls.push_back("measure " + std::string(view.name.text()));
            return nullptr;
        };
    }
};

TEST_F(LayoutPassTest, AnUnchangedTreeCostsNothing)
{
    add(root, A::PlaceFull, 10, 10);
    layOut(root);
    const std::uint64_t allocations = root.getEngine().allocationCount();
    // The area is watched only after the first pass, so its initial delivery is not counted; the
    // second pass must call nothing and allocate nothing.
    record(tree.area(1));
    layOut(root);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(root.getEngine().allocationCount(), allocations);
}

TEST_F(LayoutPassTest, GeometryIsDeliveredFirstQueuedFirstAndContentLastQueuedFirst)
{
    CViewArea& a = add(root, A::PlaceTop, 10, 10, "a");
    CViewArea& b = add(root, A::PlaceTop, 10, 10, "b");
    CViewArea& c = add(root, A::PlaceTop, 10, 10, "c");
    layOut(root);
    for (CViewArea* area : { &a, &b, &c })
        record(*area);
    // Requests are queued in the order c, a, b. All deliveries come first, in that order, and then
    // content updates run in reverse.
    for (CViewArea* area : { &c, &a, &b }) {
        area->requestGeometryDelivery();
        area->requestContentUpdate();
    }
    layOut(root);
    const std::vector<std::string> expected {
        "deliver c", "deliver a", "deliver b", "measure b", "measure a", "measure c",
    };
    EXPECT_EQ(calls, expected);
}

// A rebuild queues the children it places for delivery, so the delivery order shows the
// rebuild order: the last queued parent first.
TEST_F(LayoutPassTest, RebuildsRunLastQueuedFirst)
{
    CViewArea& first = add(root, A::PlaceTop, 100, 20, "first");
    CViewArea& second = add(root, A::PlaceTop, 100, 20, "second");
    CViewArea& a = add(first, A::PlaceInline, 10, 10, "a");
    CViewArea& b = add(second, A::PlaceInline, 10, 10, "b");
    layOut(root);
    record(a);
    record(b);
    // Changing both parents' inline alignment queues each for a rebuild. Second was queued last,
    // so b is delivered first.
    first.setInlineAlignmentH(-1);
    second.setInlineAlignmentH(-1);
    layOut(root);
    const std::vector<std::string> expected { "deliver b", "deliver a" };
    EXPECT_EQ(calls, expected);
}

// A caption that measures its text when it is first shown, as text views do.
TEST_F(LayoutPassTest, ContentMeasuredDuringThePassIsLaidOutInTheSamePass)
{
    // Panel and caption start with width −1 and compact widths, so their widths come from what the
    // caption measures.
    CViewArea& panel = add(root, A::PlaceTop, -1, 20, "panel");
    panel.setWidthCompact();
    CViewArea& caption = add(panel, A::PlaceInline, -1, 20, "caption");
    caption.setWidthCompact();
    CFakeView& view = viewOf(caption);
    // The first delivery requests a content update, which sets the compact width to 80. The
    // caption is then laid out again in the same pass, giving two deliveries and one update.
    view.onDelivery = [&] {
        if (view.deliveries == 1)
            caption.requestContentUpdate();
        return nullptr;
    };
    view.onContent = [&] {
        caption.setCompactWidth(80.0);
        return nullptr;
    };
    layOut(root);
    EXPECT_EQ(view.contentUpdates, 1);
    EXPECT_EQ(view.deliveries, 2);
    expectRect(view.total, 160, 0, 80, 20);
    // The panel's clip follows the measured width within the same layOut.
    EXPECT_EQ(panel.value(A::ClipWidth), 80.0);
}

// A view whose measured size never settles must not keep the pass going for ever.
TEST_F(LayoutPassTest, AContentSizeThatNeverSettlesStopsAfter64Rounds)
{
    // Captures log lines so the two messages of a stopped pass can be checked.
    CLogCapture log;
    viewOf(root).name = "ui.root";
    CViewArea& wobbly = add(root, A::PlaceFull, -1, 10, "wobbly");
    wobbly.setWidthCompact();
    CFakeView& view = viewOf(wobbly);
    // Each update alternates the width between 10 and 20 and requests another update, so the queue
    // never empties.
    view.onContent = [&] {
        wobbly.setCompactWidth(view.contentUpdates % 2 ? 10.0 : 20.0);
        wobbly.requestContentUpdate();
        return nullptr;
    };
    wobbly.requestContentUpdate();
    log.clear();
    layOut(root);
    // The pass gives up after 64 content updates and logs two lines: one for the user and one
    // naming the root view.
    EXPECT_EQ(view.contentUpdates, 64);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "The editor's layout stopped before it settled: the sizes of its parts kept changing. Some "
                        "parts may be out of place.");
    EXPECT_EQ(lines[1], "Layout pass stopped after 64 rounds. // ui.root");
    // The work left waits for the next pass.
    layOut(root);
    // The next pass resumes the pending update and runs another 64 rounds, bringing the total to
    // 128.
    EXPECT_EQ(view.contentUpdates, 128);
}

TEST_F(LayoutPassTest, AFailingContentUpdateStopsThePass)
{
    CViewArea& a = add(root, A::PlaceTop, 10, 10, "a");
    CViewArea& b = add(root, A::PlaceTop, 10, 10, "b");
    layOut(root);
    // Only b fails. Content updates run last-queued first, so b's error stops the pass before a is
    // measured.
    viewOf(b).onContent = [] { return addError(nullptr, ZEL_HERE, "ui.b", "@zelstr_Test_Measure Cannot measure."); };
    a.requestContentUpdate();
    b.requestContentUpdate();
    CError* error = root.updateLayout();
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->getLines()[0].text(), "Cannot measure.");
    // Each level that passes the error up adds a line, so at least four lines arrive.
    EXPECT_GE(error->getLines().count(), 4); // the view, the content step, the pass, updateLayout
    destroyError(error);
    EXPECT_EQ(viewOf(a).contentUpdates, 0);
    viewOf(b).onContent = nullptr;
    layOut(root);
    // Once b no longer fails, a's pending update runs on the next pass.
    EXPECT_EQ(viewOf(a).contentUpdates, 1);
}

TEST_F(LayoutPassTest, DestroyingAreasDuringThePassIsSafe)
{
    CViewArea& parent = add(root, A::PlaceFull, 100, 100, "parent");
    CViewArea& other = add(parent, A::PlaceInline, 10, 10, "other");
    CViewArea& doomed = add(parent, A::PlaceInline, 10, 10, "doomed");
    bool removed = false;
    // Other's delivery removes doomed while doomed still waits in the same geometry batch. The
    // flag limits the removal to once.
    viewOf(other).onDelivery = [&] {
        if (!removed)
            tree.remove(doomed); // still waiting in the geometry batch
        removed = true;
        return nullptr;
    };
    layOut(root);
    EXPECT_TRUE(removed);
    EXPECT_EQ(parent.getChildCount(), 1);
    // Other keeps its rectangle, so removing an area queued in the batch leaves the rest of the
    // delivery intact.
    expectRect(viewOf(other).total, 195, 145, 10, 10);
}

// --- The demonstration: an editor-like tree at visual scale 1.5 and pixel scale 2.

struct EditorTree : LayoutPassTest {
    std::map<std::string, CViewArea*> areas;

    // Sizes are given in units and multiplied by the current total scale; a negative size leaves
    // that dimension unset. Each area is stored by name for the checks.
    CViewArea& view(const char* name, CViewArea& parent, std::int32_t placement, double widthUnits,
                    double heightUnits, bool scrolling = false)
    {
        CViewArea& a = tree.add(name, &parent, scrolling);
        a.setPlacement(placement);
        const double s = root.getScale().totalScale;
        if (widthUnits >= 0)
            a.setWidth(widthUnits * s);
        if (heightUnits >= 0)
            a.setHeight(heightUnits * s);
        areas[name] = &a;
        return a;
    }

    // Keeps the window scale and its inverses consistent, then passes the total and pixel scales
    // to the root's variables. Visual 1.5 with pixel 2 gives total scale 3.
    void setScale(double visual, double pixel)
    {
        CWindowScale& scale = root.getScale();
        scale.pixelScale = pixel;
        scale.invPixelScale = 1.0 / pixel;
        scale.totalScale = visual * pixel;
        scale.invTotalScale = 1.0 / scale.totalScale;
        root.setScaleVariables(scale.totalScale, pixel);
    }

    // Builds the tree at total scale 3: a 480 × 192 unit root holding a top bar, a left panel with
    // four inline controls in two rows, a right column with a scrolling list, a centred view and
    // an overlay status bar.
    void build()
    {
        setScale(1.5, 2.0);
        const double s = root.getScale().totalScale;
        root.setWidth(480 * s);
        root.setHeight(192 * s);
        view("top-bar", root, A::PlaceTop, -1, 24).setWidthFullSimple();
        CViewArea& left = view("left", root, A::PlaceLeft, 160, -1);
        left.setHeightFullSimple();
        for (auto border : { &A::setInnerBorderLeft, &A::setInnerBorderTop, &A::setInnerBorderRight,
                             &A::setInnerBorderBottom })
            (left.*border)(4.0);
        left.setInlineAlignmentV(-1);
        view("knob-1", left, A::PlaceInline, 40, 40);
        view("knob-2", left, A::PlaceInline, 40, 40);
        view("readout-1", left, A::PlaceInline, 40, 10).setNewInlineRow(true);
        view("readout-2", left, A::PlaceInline, 40, 10);
        CViewArea& right = view("right", root, A::PlaceRight, 120, -1);
        right.setHeightFullSimple();
        CViewArea& list = view("list", right, A::PlaceFull, 120, 168, true);
        // Eight units of scroller at scale 3 give the 24-pixel list-bar and narrow the list from
        // 360 to 336.
        list.setScrollerWidth(8 * s);
        // The list is twice its visible height and scrolled a quarter down. Its total therefore
        // starts 0.25 × 1008 = 252 pixels above the column's top: 72 − 252 = −180.
        list.setRatioY(0.5);
        list.setOffsetY(0.25);
        view("list-content", list, A::PlaceTop, -1, 100).setWidthFullSimple();
        view("list-bar", list, A::PlaceScrollerV, 8, -1).setHeightFullSimple();
        view("centre", root, A::PlaceFull, 100, 50);
        CViewArea& status = view("status", root, A::PlaceOverlay, 200, 20);
        // Outer borders of 10 and 170 units put the status overlay at pixels (30, 510).
        status.setOuterBorderLeft(10 * s);
        status.setOuterBorderTop(170 * s);
    }
};

struct Expected {
    const char* name;
    CLayoutRect total;
    CLayoutRect clip;
};

// Window pixels at total scale 3, worked out by hand from the placement rules.
const Expected kAtScale3[] = {
    { "top-bar", { 0, 0, 1440, 72 }, { 0, 0, 1440, 72 } },
    { "left", { 0, 72, 480, 504 }, { 0, 72, 480, 504 } },
    { "knob-1", { 120, 84, 120, 120 }, { 120, 84, 120, 120 } },
    { "knob-2", { 240, 84, 120, 120 }, { 240, 84, 120, 120 } },
    { "readout-1", { 120, 204, 120, 30 }, { 120, 204, 120, 30 } },
    { "readout-2", { 240, 204, 120, 30 }, { 240, 204, 120, 30 } },
    { "right", { 1080, 72, 360, 504 }, { 1080, 72, 360, 504 } },
    { "list", { 1080, -180, 336, 1008 }, { 1080, 72, 336, 504 } },
    { "list-content", { 1080, -180, 336, 300 }, { 1080, 72, 336, 48 } },
    { "list-bar", { 1416, 72, 24, 504 }, { 1416, 72, 24, 504 } },
    { "centre", { 630, 249, 300, 150 }, { 630, 249, 300, 150 } },
    { "status", { 30, 510, 600, 60 }, { 30, 510, 600, 60 } },
};

TEST_F(EditorTree, EveryRectangleIsDeliveredAndFollowsTheScaleWithoutARebuild)
{
    build();
    layOut(root);
    expectRect(viewOf(root).total, 0, 0, 1440, 576, "root");
    for (const Expected& e : kAtScale3) {
        const CFakeView& v = viewOf(*areas[e.name]);
        expectRect(v.total, e.total.x, e.total.y, e.total.width, e.total.height, std::string(e.name) + " total");
        expectRect(v.clip, e.clip.x, e.clip.y, e.clip.width, e.clip.height, std::string(e.name) + " clip");
    }

    // Visual scale 1: total scale 2. Nothing is rebuilt; the engine moves everything.
    setScale(1.0, 2.0);
    // A scale change alone must not queue any rebuild. The list may not exist yet, so null counts
    // as empty.
    const CPendingAreaList* rebuild = root.getEngine().pendingList(CLayoutFormulaEngine::RebuildList);
    EXPECT_TRUE(!rebuild || !rebuild->hasMembers());
    layOut(root);
    expectRect(viewOf(root).total, 0, 0, 960, 384, "root at scale 2");
    // Going from total scale 3 to 2 scales every rectangle by 2/3; for example, the left panel's
    // width of 480 becomes 320.
    const double f = 2.0 / 3.0;
    for (const Expected& e : kAtScale3) {
        const CFakeView& v = viewOf(*areas[e.name]);
        expectRect(v.total, e.total.x * f, e.total.y * f, e.total.width * f, e.total.height * f,
                   std::string(e.name) + " total at scale 2");
        expectRect(v.clip, e.clip.x * f, e.clip.y * f, e.clip.width * f, e.clip.height * f,
                   std::string(e.name) + " clip at scale 2");
    }
}

TEST_F(EditorTree, EvaluationAllocatesNothing)
{
    build();
    layOut(root);
    setScale(1.0, 2.0);
    layOut(root);
    // Counting starts after both scales have been laid out once, so the loop measures only
    // repeated evaluation.
    const std::uint64_t before = root.getEngine().allocationCount();
    for (double visual : { 1.5, 1.25, 1.0 }) {
        setScale(visual, 2.0);
        layOut(root);
    }
    EXPECT_EQ(root.getEngine().allocationCount(), before);
}

} // namespace
} // namespace zel::test
