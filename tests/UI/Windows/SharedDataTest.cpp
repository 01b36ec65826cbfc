// The window shared data: hover chains, modal blocking, keyboard focus, hints, the view
// under the mouse, counted cursor hiding and the frame clock.

#include "WindowTestSupport.h"

#include "UI/Windows/KeyFocusHolder.h"

namespace zel::test {

namespace {

using Journal = std::vector<std::string>;

// A window "main" whose root view R holds P, which holds the siblings A and B.
class SharedDataTest : public CWindowTest {
protected:
    // The window is the child of its root view, so getParent gives R, with P, A and B hung below
    // it. The journal is cleared last, so each test starts from only the events it causes itself.
    void SetUp() override
    {
        CWindowTest::SetUp();
        makeUi();
        window = addWindow("R");
        R = static_cast<CTestView*>(window->getParent());
        P = addView(*R, "P");
        A = addView(*P, "A");
        B = addView(*P, "B");
        windowJournal().clear();
    }
    void TearDown() override
    {
        // Gives up the keyboard only if this window holds it, since a release for another window
        // changes nothing (see the last test), so no holder outlives the fixture's window.
        CKeyFocusHolder::release(window);
        CWindowTest::TearDown();
    }

    // Clears the journal, runs one hover update to view and returns the events it raised, in
    // order. A null view empties the chain, and an update error fails the test here.
    Journal hover(CViewLink* view)
    {
        windowJournal().clear();
        EXPECT_EQ(shared().updateMouseHover(view), nullptr);
        return windowJournal();
    }
    // Blocking shows on the window's root view as its is-blocked attribute, and any nonzero value
    // counts.
    bool isBlocked(CTestWindow* w) const { return w->getParent()->getAttrInt("is-blocked") != 0; }

    CTestWindow* window = nullptr;
    CTestView* R = nullptr;
    CTestView* P = nullptr;
    CTestView* A = nullptr;
    CTestView* B = nullptr;
};

// Entries run from the new innermost view outward, and only for views newly in the chain. Each
// view around the new top then gets mouse-top-exit, followed by mouse-exit-top for the old top and
// mouse-enter-top for the new one. Hovering A again raises nothing, and going from B to P lets
// only B leave, so R alone gets mouse-top-exit.
TEST_F(SharedDataTest, HoverChainsRaiseEntriesExitsAndTopChanges)
{
    EXPECT_TRUE(hover(nullptr).empty());
    EXPECT_EQ(hover(A), (Journal { "A.mouse-enter", "P.mouse-enter", "R.mouse-enter", "P.mouse-top-exit",
                                   "R.mouse-top-exit", "A.mouse-enter-top" }));
    EXPECT_TRUE(hover(A).empty());
    EXPECT_EQ(hover(B), (Journal { "A.mouse-exit", "B.mouse-enter", "P.mouse-top-exit", "R.mouse-top-exit",
                                   "A.mouse-exit-top", "B.mouse-enter-top" }));
    EXPECT_EQ(hover(P), (Journal { "B.mouse-exit", "R.mouse-top-exit", "B.mouse-exit-top", "P.mouse-enter-top" }));
    EXPECT_EQ(hover(A), (Journal { "A.mouse-enter", "P.mouse-top-exit", "R.mouse-top-exit", "P.mouse-exit-top",
                                   "A.mouse-enter-top" }));
    EXPECT_EQ(hover(nullptr), (Journal { "A.mouse-exit", "P.mouse-exit", "R.mouse-exit", "A.mouse-exit-top" }));
    EXPECT_EQ(shared().getHoverChain().count(), 0);
}

TEST_F(SharedDataTest, ADisabledViewJoinsTheChainWithoutAnEntry)
{
    CTestView* C = addView(*P, "C");
    // With P disabled, neither P nor C inside it gets mouse-enter, yet both stay in the chain,
    // which holds C, P and R (3 views). C still becomes top and P still gets mouse-top-exit.
    ASSERT_EQ(P->setAttrInt(CString("disabled"), 1, true), nullptr);
    EXPECT_EQ(hover(C), (Journal { "R.mouse-enter", "P.mouse-top-exit", "R.mouse-top-exit", "C.mouse-enter-top" }));
    EXPECT_EQ(shared().getHoverChain().count(), 3);
}

TEST_F(SharedDataTest, AHoverRequestFromAnEntryIsAppliedAfterwardsAndOnlyTheLastOne)
{
    // The handler asks for two hovers while an update runs, and neither returns an error nor runs
    // now. Once the update for A ends, only P, the last request, is applied as one more update
    // from A to P, and B raises nothing.
    A->actions["mouse-enter"] = [this](CTestView&) -> CError* {
        EXPECT_EQ(shared().updateMouseHover(B), nullptr);
        return shared().updateMouseHover(P);
    };
    const Journal events = hover(A);
    EXPECT_EQ(events, (Journal { "A.mouse-enter", "P.mouse-enter", "R.mouse-enter", "P.mouse-top-exit",
                                 "R.mouse-top-exit", "A.mouse-enter-top", "A.mouse-exit", "R.mouse-top-exit",
                                 "A.mouse-exit-top", "P.mouse-enter-top" }));
    EXPECT_EQ(shared().getHoverChain()[0], P->getFullName());
}

TEST_F(SharedDataTest, AnEventErrorStopsTheHoverUpdate)
{
    // P's mouse-enter fails, so the update stops right after it: R gets no entry and no top events
    // follow.
    P->actions["mouse-enter"] = [](CTestView& view) { return addError(nullptr, ZEL_HERE, view.getFullName(), "no"); };
    windowJournal().clear();
    CError* error = shared().updateMouseHover(A);
    ASSERT_NE(error, nullptr);
    destroyError(error);
    EXPECT_EQ(windowJournal(), (Journal { "A.mouse-enter", "P.mouse-enter" }));
    // Not busy any more: the next update runs.
    P->actions.clear();
    // A stayed in the chain from the stopped update, so the next update starts by letting A exit.
    EXPECT_EQ(hover(B).front(), "A.mouse-exit");
}

TEST_F(SharedDataTest, AHoveredViewThatWasReleasedGetsNoExit)
{
    hover(A);
    // Once released, A gets neither mouse-exit nor mouse-exit-top when the hover moves on.
    A->release();
    EXPECT_EQ(hover(B), (Journal { "B.mouse-enter", "P.mouse-top-exit", "R.mouse-top-exit", "B.mouse-enter-top" }));
}

TEST_F(SharedDataTest, OnlyTheLastModalWindowAndWhatLiesInsideItStayUnblocked)
{
    // The second argument makes settings modal. The popup is not modal but is opened inside the
    // root view of settings, so it stays unblocked with it while the main window is blocked.
    CTestWindow* settings = addWindow("settings", true);
    CTestWindow* popup = addWindow("popup", false, settings->getParent());
    EXPECT_TRUE(isBlocked(window));
    EXPECT_FALSE(isBlocked(settings));
    EXPECT_FALSE(isBlocked(popup));

    // Removing both lifts the block from the main window.
    ASSERT_EQ(shared().removeWindow(popup), nullptr);
    ASSERT_EQ(shared().removeWindow(settings), nullptr);
    EXPECT_FALSE(isBlocked(window));

    // With two modal windows open, only the later one stays unblocked, and the earlier modal is
    // blocked like the main window.
    CTestWindow* first = addWindow("first", true);
    CTestWindow* second = addWindow("second", true);
    EXPECT_TRUE(isBlocked(window));
    EXPECT_TRUE(isBlocked(first));
    EXPECT_FALSE(isBlocked(second));
}

TEST_F(SharedDataTest, AModalWindowClearsTheHoverChain)
{
    hover(A);
    windowJournal().clear();
    // Opening a modal window empties the chain as a hover to nothing would: exits run innermost
    // outward, then A gets mouse-exit-top.
    addWindow("settings", true);
    EXPECT_EQ(windowJournal(), (Journal { "A.mouse-exit", "P.mouse-exit", "R.mouse-exit", "A.mouse-exit-top" }));
}

TEST_F(SharedDataTest, AListedWindowThatIsGoneIsAnError)
{
    CTestWindow* gone = addWindow("gone");
    // Releasing the root view leaves the window listed in shared data, so the block update fails
    // with an error naming the window's path ui.gone.window.
    gone->getParent()->release();
    CError* error = shared().updateBlockedWindows();
    ASSERT_NE(error, nullptr);
    EXPECT_NE(narrow(joinErrors(*error)).find("ui.gone.window"), std::string::npos);
    destroyError(error);
}

TEST_F(SharedDataTest, ClosingTheMainWindowEndsOnlyAStandAloneProgram)
{
    // While embedded is not cleared, removing the main window only forgets it. Once embedded is
    // set to false, the same removal terminates the platform.
    shared().setMainWindow(window);
    ASSERT_EQ(shared().removeWindow(window), nullptr);
    EXPECT_FALSE(platform.isTerminated());
    EXPECT_EQ(shared().getMainWindow(), nullptr);

    CTestWindow* standAlone = addWindow("app");
    standAlone->embedded = false;
    shared().setMainWindow(standAlone);
    ASSERT_EQ(shared().removeWindow(standAlone), nullptr);
    EXPECT_TRUE(platform.isTerminated());
}

TEST_F(SharedDataTest, KeyFocusMovesBetweenFocusableViewsAndTakesTheKeyboard)
{
    ASSERT_EQ(A->setAttrInt(CString("is-focusable"), 1, true), nullptr);
    ASSERT_EQ(B->setAttrInt(CString("is-focusable"), 1, true), nullptr);

    // The second argument arrives in the focus event as is-tab (1 here, 0 below). Taking focus
    // also makes this window the key focus holder and records its name.
    ASSERT_EQ(shared().setKeyFocus(A, true), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "A.focus" }));
    EXPECT_EQ(A->lastParams.get("is-tab")->getInt(), 1);
    EXPECT_EQ(CKeyFocusHolder::holder(), window);
    EXPECT_EQ(shared().getKeyFocusWindowName(), window->getFullName());

    windowJournal().clear();
    // Focusing the view that already has focus raises nothing.
    ASSERT_EQ(shared().setKeyFocus(A, false), nullptr);
    EXPECT_TRUE(windowJournal().empty());

    ASSERT_EQ(shared().setKeyFocus(B, false), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "A.blur", "B.focus" }));
    EXPECT_EQ(B->lastParams.get("is-tab")->getInt(), 0);

    // A view that takes no focus clears it.
    windowJournal().clear();
    // Besides B's blur, the focus view name empties and the window gives the keyboard back.
    ASSERT_EQ(shared().setKeyFocus(P, false), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "B.blur" }));
    EXPECT_TRUE(shared().getKeyFocusViewName().isEmpty());
    EXPECT_EQ(CKeyFocusHolder::holder(), nullptr);
}

TEST_F(SharedDataTest, ADisabledViewTakesNoFocusAndIsNotBlurred)
{
    ASSERT_EQ(A->setAttrInt(CString("is-focusable"), 1, true), nullptr);
    ASSERT_EQ(B->setAttrInt(CString("is-focusable"), 1, true), nullptr);
    ASSERT_EQ(shared().setKeyFocus(A, false), nullptr);
    ASSERT_EQ(A->setAttrInt(CString("disabled"), 1, true), nullptr);
    ASSERT_EQ(B->setAttrInt(CString("disabled"), 1, true), nullptr);
    windowJournal().clear();
    // With A and B both disabled, the request focuses nothing and A gets no blur, yet the focus
    // view name comes out empty.
    ASSERT_EQ(shared().setKeyFocus(B, false), nullptr);
    EXPECT_TRUE(windowJournal().empty());
    EXPECT_TRUE(shared().getKeyFocusViewName().isEmpty());
}

TEST_F(SharedDataTest, TheHintOfTheNearestViewGoesToTheWindowStatus)
{
    CObject* status = add(*R, "core:object", "status");
    // The status object sits under R and is found through R's window-status-path, a name relative
    // to R.
    ASSERT_EQ(R->setAttrString(CString("window-status-path"), CString("status"), true), nullptr);
    ASSERT_EQ(P->setAttrString(CString("hint"), CString("Drag to change"), true), nullptr);

    // A has no hint of its own, so the nearest view above it that has one, P, supplies the text.
    ASSERT_EQ(shared().setHintSource(A, nullptr), nullptr);
    EXPECT_EQ(narrow(status->getAttrString("title")), "Drag to change");
    ASSERT_EQ(shared().setHintSource(nullptr, nullptr), nullptr); // the recorded window
    EXPECT_EQ(narrow(status->getAttrString("title")), "");

    ASSERT_EQ(R->setAttrString(CString("window-status-path"), CString("nowhere"), true), nullptr);
    CError* error = shared().setHintSource(B, window);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(takeMessage(error), "Unable to find window status object.");
}

// A window without a status line (a list, a message) shows its hints in the status line of the
// window it was opened from, as written, and leaves its own attributes alone.
TEST_F(SharedDataTest, AWindowWithoutStatusLineShowsItsHintsInItsOpenersOne)
{
    CObject* status = add(*R, "core:object", "status");
    ASSERT_EQ(R->setAttrString(CString("window-status-path"), CString("status"), true), nullptr);
    CTestWindow* popup = addWindow("Q");
    auto* Q = static_cast<CTestView*>(popup->getParent());
    CTestView* C = addView(*Q, "C");
    ASSERT_EQ(Q->setAttrString(CString("title"), CString("List"), true), nullptr);
    // The opener is a view of the main window. Q has no status path, so C's hint goes to the
    // status object found through R's path.
    ASSERT_EQ(Q->setAttrStringVerbatim(CString("opener"), A->getFullName(), true), nullptr);
    ASSERT_EQ(C->setAttrStringVerbatim(CString("hint"), CString("Pick {name} [B]"), true), nullptr);

    ASSERT_EQ(shared().setHintSource(C, nullptr), nullptr);
    EXPECT_EQ(narrow(status->getAttrString("title")), "Pick {name} [B]");
    EXPECT_EQ(narrow(Q->getAttrString("title")), "List");

    // Without an opener nobody shows the hint, and nothing is wrong.
    ASSERT_EQ(Q->setAttrString(CString("opener"), CString(), true), nullptr);
    // Clearing the source first makes the next call a fresh show of C's hint, now with no opener
    // to receive it.
    ASSERT_EQ(shared().setHintSource(nullptr, nullptr), nullptr);
    ASSERT_EQ(shared().setHintSource(C, nullptr), nullptr);
    EXPECT_EQ(narrow(Q->getAttrString("title")), "List");
}

// A hint whose view is gone, or whose window closed, leaves the status line that showed it:
// the pointer over a place without a hint empties the line, and a window that goes empties its
// opener's line at once. The line of the closing window itself is left alone.
TEST_F(SharedDataTest, AHintOfAViewOrWindowThatIsGoneLeavesTheStatusLine)
{
    CObject* status = add(*R, "core:object", "status");
    ASSERT_EQ(R->setAttrString(CString("window-status-path"), CString("status"), true), nullptr);
    ASSERT_EQ(A->setAttrString(CString("hint"), CString("Drag to change"), true), nullptr);
    ASSERT_EQ(shared().setHintSource(A, nullptr), nullptr);
    ASSERT_EQ(narrow(status->getAttrString("title")), "Drag to change");
    A->release();
    ASSERT_EQ(shared().setHintSource(nullptr, nullptr), nullptr);
    EXPECT_EQ(narrow(status->getAttrString("title")), "");

    CTestWindow* popup = addWindow("Q");
    auto* Q = static_cast<CTestView*>(popup->getParent());
    CTestView* C = addView(*Q, "C");
    ASSERT_EQ(Q->setAttrStringVerbatim(CString("opener"), B->getFullName(), true), nullptr);
    ASSERT_EQ(C->setAttrString(CString("hint"), CString("Copy the value"), true), nullptr);
    ASSERT_EQ(shared().setHintSource(C, nullptr), nullptr);
    ASSERT_EQ(narrow(status->getAttrString("title")), "Copy the value");
    ASSERT_EQ(shared().removeWindow(popup), nullptr);
    EXPECT_EQ(narrow(status->getAttrString("title")), "");

    CObject* own = add(*Q, "core:object", "status");
    ASSERT_EQ(Q->setAttrString(CString("window-status-path"), CString("status"), true), nullptr);
    // Q now has its own status line and is added back, so C's hint goes there rather than to the
    // opener's line.
    ASSERT_EQ(shared().addWindow(popup), nullptr);
    ASSERT_EQ(shared().setHintSource(C, nullptr), nullptr);
    ASSERT_EQ(narrow(own->getAttrString("title")), "Copy the value");
    ASSERT_EQ(shared().removeWindow(popup), nullptr);
    EXPECT_EQ(narrow(own->getAttrString("title")), "Copy the value");
}

// While the view under the mouse is disabled, or one around it, the status line says why,
// where the disabled view has a reason; it follows their state while it shows their hint.
TEST_F(SharedDataTest, ADisabledViewsHintSaysWhyItIsDisabled)
{
    CObject* status = add(*R, "core:object", "status");
    ASSERT_EQ(R->setAttrString(CString("window-status-path"), CString("status"), true), nullptr);
    ASSERT_EQ(P->setAttrString(CString("hint"), CString("Undo the last change."), true), nullptr);
    ASSERT_EQ(P->setAttrString(CString("hint-disabled"), CString("Nothing to undo."), true), nullptr);
    ASSERT_EQ(R->setAttrString(CString("hint-disabled"), CString("The window waits."), true), nullptr);
    // The window covers the point (50, 50), where the mouse is put, and its sector view is A, so A
    // is found under the mouse.
    window->rect = { 0.0, 0.0, 100.0, 100.0 };
    window->sectorView = A->getFullName(); // under the mouse
    shared().getHIDState().x = shared().getHIDState().y = 50.0;
    ASSERT_EQ(shared().setHintSource(A, nullptr), nullptr);
    const auto shown = [&] { return narrow(status->getAttrString("title")); };
    EXPECT_EQ(shown(), "Undo the last change.");

    const struct {
        const char* step;
        CTestView* view;
        const char* disabled;
        const char* expected;
    } steps[] = {
        { "P disabled", P, "1", "Nothing to undo." },
        { "R disabled as well", R, "1", "Nothing to undo." },
        { "P enabled, inside a disabled R", P, "0", "The window waits." },
        { "R enabled", R, "0", "Undo the last change." },
    };
    // Each step changes one view's disabled state and refreshes that view. The nearest disabled
    // view with a reason wins, so P's reason shows while P is disabled, even inside a disabled R,
    // and R's reason shows once only R is disabled.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        ASSERT_EQ(step.view->setAttrString(CString("disabled"), CString(step.disabled), true), nullptr);
        ASSERT_EQ(shared().refreshHintOf(*step.view), nullptr);
        EXPECT_EQ(shown(), step.expected);
    }

    // A view without a reason shows its own hint while disabled; one that is not shown leaves
    // the status line alone.
    ASSERT_EQ(P->setAttrString(CString("hint-disabled"), CString(""), true), nullptr);
    ASSERT_EQ(P->setAttrString(CString("disabled"), CString("1"), true), nullptr);
    ASSERT_EQ(shared().refreshHintOf(*P), nullptr);
    EXPECT_EQ(shown(), "Undo the last change.");
    // The title is set by hand to see whether refreshing B, which is not the hint source, writes
    // to the line.
    ASSERT_EQ(status->setAttrString(CString("title"), CString("untouched"), true), nullptr);
    ASSERT_EQ(shared().refreshHintOf(*B), nullptr);
    EXPECT_EQ(shown(), "untouched");
}

TEST_F(SharedDataTest, FindViewAtLooksInsideTheBordersAndPrefersAPopupUnderTheMouse)
{
    // rect holds x, y, width and height in points, so at pixel scale 2 the window is 800 x 400
    // pixels with a 4 pixel border.
    window->rect = { 100.0, 100.0, 400.0, 200.0 };
    window->pixelScale = 2.0;
    window->border = { 4.0, 4.0, 4.0, 4.0 }; // 2 points each
    window->sectorView = A->getFullName();
    CHIDState& hid = shared().getHIDState();

    hid.x = 103.0;
    hid.y = 150.0;
    // The point (103, 150) lies 3 and 50 points into the window and is looked up in pixels as (6,
    // 100), with the border not taken off. The second argument shows as hint mode.
    EXPECT_EQ(shared().findViewAt(window, true, false), A);
    EXPECT_EQ(window->lastLookup.x, 6.0);
    EXPECT_EQ(window->lastLookup.y, 100.0);
    EXPECT_TRUE(window->lastHintMode);
    hid.x = 102.0; // on the border
    // x = 102 is 2 points, that is 4 pixels, in, which falls on the border, so no view is found.
    EXPECT_EQ(shared().findViewAt(window, false, false), nullptr);
    hid.x = 497.9;
    // (497.9 - 100) x 2 = 795.8 pixels, which is under the inner edge 800 - 4 = 796, so the point
    // is still inside.
    EXPECT_EQ(shared().findViewAt(window, false, false), A);
    EXPECT_EQ(shared().findViewAt(nullptr, false, false), nullptr);

    CTestWindow* popup = addWindow("popup");
    popup->rect = { 480.0, 140.0, 50.0, 20.0 };
    popup->sectorView = B->getFullName();
    // The mouse at (497.9, 150) lies inside the popup opened from A, whose sector view is B.
    shared().setPopupState(A, popup);
    ASSERT_EQ(window->setAttrInt(CString("is-blocked"), 1, true), nullptr);
    // Though the main window is blocked, the popup under the mouse is preferred and answers, and
    // the third argument reaches it as skip-click-through.
    EXPECT_EQ(shared().findViewAt(window, false, true), B);
    EXPECT_TRUE(popup->lastSkipClickThrough);
    hid.x = 120.0;
    // At x = 120 the mouse is outside the popup, and the blocked window yields no view.
    EXPECT_EQ(shared().findViewAt(window, false, false), nullptr); // blocked
}

TEST_F(SharedDataTest, CursorHidesAreCountedAndOnlyTheirEdgesReachTheSystem)
{
    // Each hide counts up and each show counts down, and the system sees a call only when the
    // count crosses between 0 and 1. Two hides and a show leave 1: hidden, after one system call.
    shared().showCursor(false);
    shared().showCursor(false);
    shared().showCursor(true);
    EXPECT_TRUE(platform.isCursorHidden());
    EXPECT_EQ(platform.cursorHideCalls(), 1);
    shared().showCursor(true);
    EXPECT_FALSE(platform.isCursorHidden());
    EXPECT_TRUE(log.lines().empty() || log.lines().back().find("shown more often") == std::string::npos);

    // A show at count 0 takes the count to -1 and logs a warning, so the next hide only brings it
    // back to 0.
    shared().showCursor(true);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "The pointer was shown more often than it was hidden; the later hides first make up "
                                  "for it. // ui.window-shared-data");
    EXPECT_EQ(shared().getHIDState().cursorHideCount, -1);
    shared().showCursor(false); // back to 0: still shown
    EXPECT_FALSE(platform.isCursorHidden());

    shared().showCursor(false);
    shared().showCursor(false);
    // The forced show sets the count from 2 to 0, shows the pointer and logs that it was still
    // hidden.
    shared().showCursorForced();
    EXPECT_FALSE(platform.isCursorHidden());
    EXPECT_EQ(shared().getHIDState().cursorHideCount, 0);
    EXPECT_EQ(log.lines().back(),
              "The pointer was still hidden where it must show; it is shown again. // ui.window-shared-data");
}

TEST_F(SharedDataTest, FrameTimeReadsTheClockAndModalPumpsRunTheLoop)
{
    clock.set(1.5);
    shared().updateFrameTime();
    EXPECT_DOUBLE_EQ(shared().getFrameTime(), 1.5);

    int ran = 0;
    loop.post([](void* count, std::uint64_t) { ++*static_cast<int*>(count); }, &ran);
    // The posted task runs inside the pump, which then reports true. With the queue empty, or with
    // the window's close pending, it reports false.
    EXPECT_TRUE(shared().runModalEvents(true, 3));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(shared().runModalEvents(true, 1)); // nothing left to wait for here
    window->closePending = true;
    EXPECT_FALSE(shared().runModalEvents(false, 1));
}

TEST_F(SharedDataTest, UpdateTimerGroupsComeAndGoWithTheirTimers)
{
    // A timer with an interval makes shared data hold a child group-timer whose interval follows
    // the timer's, 25 then 40 ms. Releasing the timer removes that child.
    auto* timer = static_cast<CUpdateTimer*>(add(*ui, "ui:update-timer", "timer"));
    ASSERT_EQ(timer->init(), nullptr);
    ASSERT_EQ(timer->setInterval(25), nullptr);
    ASSERT_NE(shared().findChild(CString("group-timer")), nullptr);
    EXPECT_EQ(shared().findChild(CString("group-timer"))->getAttrInt("interval"), 25);
    ASSERT_EQ(timer->setInterval(40), nullptr);
    EXPECT_EQ(shared().findChild(CString("group-timer"))->getAttrInt("interval"), 40);
    timer->release();
    EXPECT_EQ(shared().findChild(CString("group-timer")), nullptr);
}

TEST_F(SharedDataTest, TheKeyFocusHolderForgetsADestroyedWindow)
{
    CTestWindow* helper = addWindow("helper");
    CKeyFocusHolder::acquire(helper);
    // Releasing for a window that does not hold the keyboard leaves the holder alone.
    CKeyFocusHolder::release(window); // another window: nothing changes
    EXPECT_EQ(CKeyFocusHolder::holder(), helper);
    // Destroying the holding window's root view clears the holder without an explicit release.
    helper->getParent()->release();
    EXPECT_EQ(CKeyFocusHolder::holder(), nullptr);
}

} // namespace

} // namespace zel::test
