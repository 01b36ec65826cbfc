// Update timers tick in groups of one period in ascending "order-asc"; interval timers tick
// with the renders of their window at most once per interval.

#include "WindowTestSupport.h"

namespace zel::test {

namespace {

// Timers are made under ui, and the listener view beside them journals their ticks.
class TimersTest : public CWindowTest {
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        makeUi();
        listener = addView(*ui, "listener");
    }

    CUpdateTimer* addTimer(const char* name, std::int32_t order, const char* attr, const char* value)
    {
        auto* timer = static_cast<CUpdateTimer*>(add(*ui, "ui:update-timer", name));
        // order-asc and the period attribute are set with false before init, initPost and
        // initChilds run in that order, so the timer starts with both in place.
        EXPECT_EQ(timer->setAttrInt(CString("order-asc"), order, false), nullptr);
        EXPECT_EQ(timer->setAttrString(CString(attr), CString(value), false), nullptr);
        EXPECT_EQ(timer->init(), nullptr);
        EXPECT_EQ(timer->initPost(), nullptr);
        EXPECT_EQ(timer->initChilds(), nullptr);
        listener->listenObject(timer->getFullName(), CString("tick"), CString("tick"));
        return timer;
    }
    // The listener journals "listener.tick" for every tick; this names the timer instead.
    void nameTicksBy(CUpdateTimer* timer)
    {
        // The general listener stops hearing this timer, so each tick is journaled once, by a view
        // named after the timer, such as render-ticks.
        listener->unlistenObject(timer->getFullName(), CString("tick"));
        const CString name = CString::concat(timer->getShortName(), "-ticks");
        CTestView* own = addView(*ui, name.toNarrow().text());
        own->listenObject(timer->getFullName(), CString("tick"), CString("tick"));
    }
    std::int32_t groupCount() const
    {
        std::int32_t count = 0;
        // Groups are children of shared data with the tag ui:update-timer-group, and other
        // children are not counted.
        for (std::int32_t i = 0; i < sharedData->getChildCount(); ++i)
            count += sharedData->getChild(i)->getTag() == "ui:update-timer-group" ? 1 : 0;
        return count;
    }

    CTestView* listener = nullptr;
};

TEST_F(TimersTest, FramesPerSecondAndIntervalsBecomeWholeMilliseconds)
{
    struct Case {
        const char* attr;
        const char* value;
        std::int32_t ms;
    };
    // fps gives 1000 / fps ms rounded, so 40 gives 25 and 30 gives 33.3, hence 33. interval is in
    // seconds, so 0.0025 gives 2.5, hence 3. Results stay between 1 and 2147483647 ms, and fps 0
    // or text that is no number gives 1000000.
    const Case cases[] = {
        { "fps", "40", 25 },           { "fps", "30", 33 },        { "fps", "0", 1000000 },
        { "fps", "5000", 1 },          { "fps", "not a number", 1000000 },
        { "interval", "0.0004", 1 },   { "interval", "0.3", 300 }, { "interval", "0.0025", 3 },
        { "interval", "-2", 1 },       { "interval", "1e300", 2147483647 },
    };
    int index = 0;
    for (const Case& c : cases) {
        const CString name = CString::concat("t", CString::fromInt(index++));
        CUpdateTimer* timer = addTimer(name.toNarrow().text(), 0, c.attr, c.value);
        EXPECT_EQ(timer->getInterval(), c.ms) << c.attr << " " << c.value;
    }
    EXPECT_EQ(groupCount(), 7); // 25, 33, 1000000, 1, 300, 3 and 2^31 - 1 ms, one group each
}

TEST_F(TimersTest, TimersOfOnePeriodTickInAscendingOrderTheEarliestAddedFirst)
{
    // render is added first but has the highest order, so it ticks last among the 25 ms timers.
    // first and second share order 0 and tick in the order they were added.
    CUpdateTimer* render = addTimer("render", 1000, "fps", "40");
    CUpdateTimer* first = addTimer("first", 0, "fps", "40");
    CUpdateTimer* second = addTimer("second", 0, "fps", "40");
    CUpdateTimer* late30 = addTimer("late30", 5, "fps", "30");
    CUpdateTimer* early30 = addTimer("early30", -1, "fps", "30");
    for (CUpdateTimer* timer : { render, first, second, late30, early30 })
        nameTicksBy(timer);
    // Two periods, 25 and 33 ms, give two groups for five timers.
    EXPECT_EQ(groupCount(), 2);

    // Setting the period again changes nothing, not even the place among equals.
    EXPECT_EQ(first->setAttrString(CString("fps"), CString("40"), true), nullptr);

    // advance moves the clock on from where it stands, so the steps land at 25, 33 and 50 ms.
    advance(0.025);
    EXPECT_EQ(windowJournal(), (std::vector<std::string> { "first-ticks.tick", "second-ticks.tick", "render-ticks.tick" }));
    windowJournal().clear();
    advance(0.008); // 33 ms
    EXPECT_EQ(windowJournal(), (std::vector<std::string> { "early30-ticks.tick", "late30-ticks.tick" }));
    windowJournal().clear();
    advance(0.017); // 50 ms: the 25 ms group again
    EXPECT_EQ(windowJournal().size(), 3u);
}

TEST_F(TimersTest, ATimerReleasedDuringThePassDoesNotTickInIt)
{
    CUpdateTimer* first = addTimer("first", 0, "fps", "40");
    addTimer("doomed", 1, "fps", "40");
    nameTicksBy(first);
    CTestView* firstTicks = static_cast<CTestView*>(ui->findChild(CString("first-ticks")));
    // first ticks before doomed (order 0 before 1) and releases it. doomed's tick would reach the
    // listener, so a listener.tick line would show it.
    firstTicks->actions["tick"] = [this](CTestView&) {
        ui->findChild(CString("doomed"))->release();
        return nullptr;
    };
    advance(0.025);
    EXPECT_EQ(windowJournal(), (std::vector<std::string> { "first-ticks.tick" }));
}

TEST_F(TimersTest, TheLastTimerOfAGroupMayReleaseItselfFromItsTick)
{
    addTimer("only", 0, "fps", "40");
    listener->actions["tick"] = [this](CTestView&) {
        ui->findChild(CString("only"))->release();
        return nullptr;
    };
    advance(0.025);
    EXPECT_EQ(windowJournal(), (std::vector<std::string> { "listener.tick" }));
    // The group outlives the pass that emptied it and is removed by the platform's next run.
    platform.runOnce(); // the group goes once its pass is over
    EXPECT_EQ(groupCount(), 0);
    advance(0.025);
    // The journal was not cleared, so one line means nothing ticked at 50 ms.
    EXPECT_EQ(windowJournal().size(), 1u);
}

TEST_F(TimersTest, ATickErrorStopsThePassAndTheNextPassStartsAfresh)
{
    addTimer("a", 0, "fps", "40");
    CUpdateTimer* b = addTimer("b", 1, "fps", "40");
    nameTicksBy(b);
    int failures = 1;
    // The listener hears a (order 0) and fails only its first tick, which stops that pass before b
    // ticks.
    listener->actions["tick"] = [&failures](CTestView& view) -> CError* {
        return failures-- > 0 ? addError(nullptr, ZEL_HERE, view.getFullName(), "tick failed") : nullptr;
    };
    advance(0.025);
    EXPECT_EQ(windowJournal(), (std::vector<std::string> { "listener.tick" }));
    windowJournal().clear();
    advance(0.025);
    // The next pass runs from the start: a, then b.
    EXPECT_EQ(windowJournal(), (std::vector<std::string> { "listener.tick", "b-ticks.tick" }));
}

// --- Interval timers

class IntervalTimerTest : public CWindowTest {
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        makeUi();
        window = addWindow("main");
    }

    CIntervalTimer* addIntervalTimer(CObject& parent, const char* interval)
    {
        // Each timer is named timer under parent, and a view named ticks under ui journals its
        // ticks.
        auto* timer = static_cast<CIntervalTimer*>(add(parent, "ui:interval-timer", "timer"));
        EXPECT_EQ(timer->setAttrString(CString("interval"), CString(interval), false), nullptr);
        EXPECT_EQ(timer->init(), nullptr);
        EXPECT_EQ(timer->initPost(), nullptr);
        EXPECT_EQ(timer->initChilds(), nullptr);
        ticks = addView(*ui, "ticks");
        ticks->listenObject(timer->getFullName(), CString("tick"), CString("tick"));
        return timer;
    }
    // Renders every 25 ms for `count` frames; the frame numbers (from 1) that ticked.
    std::vector<int> render(int count)
    {
        std::vector<int> ticked;
        for (int frame = 1; frame <= count; ++frame) {
            // Each frame moves the clock 25 ms and sends render to the window's views. A frame
            // counts as ticked when the journal gained any line.
            clock.advance(0.025);
            windowJournal().clear();
            EXPECT_EQ(window->broadcastEvent(CString("render"), false), nullptr);
            if (!windowJournal().empty())
                ticked.push_back(frame);
        }
        return ticked;
    }

    CTestWindow* window = nullptr;
    CTestView* ticks = nullptr;
};

TEST_F(IntervalTimerTest, TicksWithTheFirstRenderAtLeastOneIntervalAfterThePreviousTick)
{
    CIntervalTimer* timer = addIntervalTimer(*addView(*window->getParent(), "knob"), "1.0");
    EXPECT_EQ(timer->getInterval(), 1.0);
    // With frames 25 ms apart, 40 frames make the 1.0 s interval, so ticks fall on frames 40, 80
    // and 120 and not on the first render.
    EXPECT_EQ(render(120), (std::vector<int> { 40, 80, 120 }));
}

TEST_F(IntervalTimerTest, TextIntervalsAreReadAsNumbersAndNonNumbersTickEveryRender)
{
    addIntervalTimer(*window->getParent(), "0.2");
    // 0.2 s is 8 frames of 25 ms.
    EXPECT_EQ(render(16), (std::vector<int> { 8, 16 }));

    // Releasing the old listener view and timer frees both names for the next timer.
    ui->findChild(CString("ticks"))->release();
    window->getParent()->findChild(CString("timer"))->release();
    addIntervalTimer(*window->getParent(), "soon");
    // An interval that is no number lets the timer tick on every render.
    EXPECT_EQ(render(3), (std::vector<int> { 1, 2, 3 }));
}

TEST_F(IntervalTimerTest, WithoutAViewAboveItNeverTicksAndSaysNothing)
{
    CObject* opener = add(*ui, "core:object", "window-opener");
    // The parent is a plain object and not a view, so even a zero interval never ticks, and no log
    // line mentions an interval timer.
    addIntervalTimer(*opener, "0");
    EXPECT_TRUE(render(3).empty());
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("interval timer"), std::string::npos) << line;
}

TEST_F(IntervalTimerTest, AViewWithoutAWindowIsLoggedOnce)
{
    CTestView* loose = addView(*ui, "loose");
    // A view under ui has no window above it, so the timer logs this under its path
    // ui.loose.timer.
    addIntervalTimer(*loose, "0");
    EXPECT_TRUE(render(3).empty());
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(),
              "An interval timer has no view with a window above it; it never ticks. // ui.loose.timer");
}

} // namespace

} // namespace zel::test
