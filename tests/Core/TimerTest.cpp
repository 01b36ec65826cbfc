// The main-loop timer "core:timer": its period rules and its ticks, which reach listeners
// through the run loop only when the test pumps it.

#include "EventTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace zel::test {
namespace {

class TimerTest : public CEventTest {
protected:
    void SetUp() override
    {
        CEventTest::SetUp();
        ui = makeUi();
        timer = static_cast<CTimerQueued*>(add(*ui, "core:timer", "timer"));
        listener = addProbe(*ui, "listener");
        listener->listenObject("ui.timer", "tick", "ping");
    }

    void set(const char* name, const char* value) { EXPECT_EQ(timer->setAttrString(name, value, true), nullptr); }

    // Moves the clock and pumps; the number of ticks the listener received meanwhile.
    int ticksAfter(double seconds)
    {
        const std::size_t before = eventJournal().size();
        clock.advance(seconds);
        loop.pump();
        return int(eventJournal().size() - before);
    }

    CObject* ui = nullptr;
    CTimerQueued* timer = nullptr;
    CProbe* listener = nullptr;
};

struct PeriodCase {
    const char* attribute;
    const char* value;
    double period;
};

TEST_F(TimerTest, PeriodFollowsTheAttributeRules)
{
    const PeriodCase cases[] = {
        { "fps", "40", 0.025 },       { "fps", "5000", 0.001 },       { "fps", "0", 1000.0 },
        { "fps", "0.0005", 1000.0 },  { "fps", "-2", 1000.0 },        { "fps", "fast", 1000.0 },
        { "interval", "0.5", 0.5 },   { "interval", "0", 0.001 },     { "interval", "-3", 0.001 },
        { "interval", "3600", 3600.0 }, { "interval", "", 0.001 },
    };
    for (const PeriodCase& c : cases) {
        set("fps", "1"); // a different period first, so that every case changes it
        set(c.attribute, c.value);
        EXPECT_DOUBLE_EQ(timer->getPeriod(), c.period) << c.attribute << " " << c.value;
        EXPECT_TRUE(timer->isInstalled());
    }
    set("fps", "40");
    set("interval", "2");
    EXPECT_DOUBLE_EQ(timer->getPeriod(), 2.0) << "the last one set wins";
    set("is-high-precision", "true");
    EXPECT_DOUBLE_EQ(timer->getPeriod(), 2.0);
}

TEST_F(TimerTest, TicksReachListenersOnlyWhenTheLoopIsPumped)
{
    set("fps", "40");
    clock.advance(0.1);
    EXPECT_TRUE(eventJournal().empty());
    loop.pump();
    EXPECT_EQ(eventJournal(), (std::vector<std::string> { "listener.ping" })) << "one tick for the missed periods";
    EXPECT_EQ(listener->param("sender"), "ui.timer");
    EXPECT_EQ(listener->param("event-name"), "tick");
    EXPECT_EQ(listener->param("listener-proc"), "ping") << "delivered through the bridge";

    EXPECT_EQ(ticksAfter(0.01), 0);
    EXPECT_EQ(ticksAfter(0.02), 1);
    EXPECT_EQ(ticksAfter(0.025), 1);
}

TEST_F(TimerTest, TheSamePeriodKeepsTheInstalledTimer)
{
    set("fps", "40");
    clock.advance(0.02);
    set("fps", "40");
    set("interval", "0.025");
    // Reinstalling would have moved the next tick to 0.045.
    EXPECT_EQ(ticksAfter(0.006), 1);

    set("interval", "0.05");
    EXPECT_EQ(ticksAfter(0.025), 0) << "a new period starts counting at the change";
    EXPECT_EQ(ticksAfter(0.03), 1);
}

TEST_F(TimerTest, NoTickAfterTheTimerIsDetached)
{
    set("fps", "40");
    timer->release();
    EXPECT_EQ(ticksAfter(1.0), 0);
}

TEST_F(TimerTest, ThreadWithoutRunLoopCannotInstall)
{
    CError* error = nullptr;
    std::thread other([&] { error = timer->setAttrString("fps", "40", true); });
    other.join();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(takeMessage(error), "Timer creation error -3.");
    EXPECT_FALSE(timer->isInstalled());
}

} // namespace
} // namespace zel::test
