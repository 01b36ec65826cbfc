// CView's own attributes and events: gradient animation, palette updates, state events,
// close replies, roots without a window, detaching.

#include "ViewTestSupport.h"

#include "UI/Views/TileRenderer.h"
#include "UI/Views/ViewColorTable.h"

#include <cmath>

namespace zel::test {

namespace {

// Each test starts from the full ViewTest.xml tree, loaded after the base SetUp has built the
// fixture and emptied the journal.
class ViewEventsTest : public CViewTest {
protected:
    void SetUp() override
    {
        CViewTest::SetUp();
        loadTree();
    }
};

} // namespace

TEST_F(ViewEventsTest, GradientAnimationFollowsTheFrameClock)
{
    CView& toolbar = view("ui.main.toolbar");
    CView& button = view("ui.main.toolbar.button");
    // The clock is at 2.0 when the attribute turns on, so the tick at 2.25 sees 0.25 s of
    // animation.
    tickAt(2.0);
    ASSERT_EQ(toolbar.setAttrString(CString("is-gradient-animated"), CString("true"), true), nullptr);
    EXPECT_TRUE(button.gradientAnimated); // handed down to every descendant view
    tickAt(2.25);
    // The level follows 0.5 + 0.5 * sin(elapsed * rate - pi/2), with the rate constant as written;
    // at elapsed 0 this gives 0.5 - 0.5 = 0, so the level starts at zero and is sampled here at
    // elapsed 0.25.
    const double expected = 0.5 + 0.5 * std::sin(0.25 * 6.366197723675814 - 3.14159265358979323846 / 2.0);
    EXPECT_NEAR(toolbar.getColorTable()->getLevel(), expected, 1e-12);
    // The button got the flag from its ancestor and shows the same level at the same tick.
    EXPECT_NEAR(button.getColorTable()->getLevel(), expected, 1e-12);
    // Switched off: the next tick resets the level and ends the subscription.
    ASSERT_EQ(toolbar.setAttrString(CString("is-gradient-animated"), CString("false"), true), nullptr);
    tickAt(2.5);
    // The first tick after switching off writes 0.0.
    EXPECT_EQ(toolbar.getColorTable()->getLevel(), 0.0);
    // A level set by hand survives the following tick, so nothing drives the level any more.
    toolbar.getColorTable()->setLevel(0.3);
    tickAt(2.75);
    EXPECT_EQ(toolbar.getColorTable()->getLevel(), 0.3);
}

TEST_F(ViewEventsTest, PaletteUpdatesMarkTheRootTableChanged)
{
    CViewColorTable& table = *view("ui.main").getColorTable();
    // update() clears the dirty mark first, so the later true can only come from the broadcast.
    table.update();
    ASSERT_FALSE(table.isDirty());
    // The event is broadcast from the palette object, not from the view, yet it marks the table of
    // the root view ui.main.
    ASSERT_EQ(root->findObjectByPath(CString("ui.palette"))->broadcastEvent(CString("dynamic-palette-updated"), false),
              nullptr);
    EXPECT_TRUE(table.isDirty());
}

TEST_F(ViewEventsTest, StateEventsTakeTheStateParameter)
{
    CView& button = view("ui.main.toolbar.button");
    CAttrMap params;
    // Both events read the state name from the same "state" parameter, so one map serves for
    // setting and unsetting.
    params.getOrAdd("state").setString(CString("active"));
    ASSERT_EQ(button.runEvent(CString("set-state"), params), nullptr);
    EXPECT_TRUE(button.isStateActive(CString("active")));
    ASSERT_EQ(button.runEvent(CString("unset-state"), params), nullptr);
    EXPECT_FALSE(button.isStateActive(CString("active")));
}

TEST_F(ViewEventsTest, CloseRepliesGoToTheCloser)
{
    CView& main = view("ui.main");
    CAttrMap params;
    params.getOrAdd("queue-id").setInt(7);
    params.getOrAdd("window-closer").setString(CString("ui.probe"));
    viewJournal().clear();
    // The view replies by running confirm-close-window on the object named by window-closer, here
    // the probe, passing the queue id on and giving its own full name as window.
    ASSERT_EQ(main.runEvent(CString("pre-close-window"), params), nullptr);
    ASSERT_EQ(viewJournal().size(), 1u);
    EXPECT_EQ(viewJournal()[0], "probe.confirm-close-window queue-id=7 window=ui.main");
    // A window-closer path that does not exist makes the event itself return the lookup error,
    // which names the view.
    params.getOrAdd("window-closer").setString(CString("ui.gone"));
    EXPECT_EQ(takeMessage(main.runEvent(CString("pre-close-window"), params)),
              "Unable to find object 'ui.gone' ('ui.gone') at ui.main.");
}

TEST_F(ViewEventsTest, ARootWithoutAWindowStillBecomesReady)
{
    // A root view placed directly under ui has no window above it, yet its passes must still
    // finish, and shared-color does not make it share ui.main's table.
    CView* lonely = addView(*root->findObjectByPath(CString("ui")), "lonely",
                            { { "is-root-view", "true" }, { "width", "30" }, { "height", "10" }, { "shared-color", "ui.main" } });
    ASSERT_NE(lonely, nullptr);
    EXPECT_EQ(lonely->getWindow(), nullptr);
    EXPECT_NE(lonely->getColorTable(), view("ui.main").getColorTable()); // a root keeps its own table
    // The area takes the width attribute, 30, and a sector map is created even without a window.
    EXPECT_EQ(lonely->getArea(0)->current.width, 30);
    EXPECT_NE(lonely->getSectorMap(), nullptr);
    // Focus loss must not need a window either.
    ASSERT_EQ(lonely->focusLost(), nullptr);
}

TEST_F(ViewEventsTest, InitErrors)
{
    // A ui:view under the probe, which is not a view, fails its passes because no parent view
    // exists.
    CObject* orphan = add(*root->findObjectByPath(CString("ui.probe")), "ui:view", "orphan");
    EXPECT_EQ(takeMessage(runPasses(*orphan)), "Unable to locate parent view.");
    // A tree without "ui.window-shared-data".
    CObject* bare = nullptr;
    // initRootObject builds a separate tree without the shared window data, so a root view in it
    // fails its lookup; the test releases this tree itself at the end.
    ASSERT_EQ(CApplication::initRootObject(bare, CString("")), nullptr);
    CObject* stray = add(*bare, "ui:view", "stray");
    ASSERT_EQ(stray->setAttrString(CString("is-root-view"), CString("true"), false), nullptr);
    EXPECT_EQ(takeMessage(runPasses(*stray)),
              "Unable to find object 'ui.window-shared-data' ('.ui.window-shared-data') at stray.");
    bare->release();
}

TEST_F(ViewEventsTest, DetachingRepaintsWhatTheViewCovered)
{
    // Taking the dirty bounds once empties them, so what is read after the release comes only from
    // detaching the label.
    CTileRenderer& sectors = *view("ui.main").getSectorMap();
    sectors.takeDirtyBounds();
    view("ui.main.toolbar.label").release();
    const CLayoutRect dirty = sectors.takeDirtyBounds();
    // The bounds match the label's laid-out area: x 45, width 150, height 20.
    EXPECT_DOUBLE_EQ(dirty.x, 45.0);
    EXPECT_DOUBLE_EQ(dirty.width, 150.0);
    EXPECT_DOUBLE_EQ(dirty.height, 20.0);
}

} // namespace zel::test
