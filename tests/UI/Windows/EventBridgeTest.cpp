// Events posted to the user interface from other threads run on its thread, in posting
// order, each once.

#include "WindowTestSupport.h"

#include <thread>

namespace zel::test {

namespace {

class EventBridgeTest : public CWindowTest {
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        makeUi();
        target = addView(*ui, "target");
    }
    CTestView* target = nullptr;
};

TEST_F(EventBridgeTest, EventsPostedFromAnotherThreadRunOnTheUserInterfaceThreadInPostingOrder)
{
    constexpr int kEvents = 50;
    const CString targetName = target->getFullName();
    std::thread poster([&] {
        for (int n = 0; n < kEvents; ++n) {
            CAttrMap params;
            params.getOrAdd("n").setInt(n);
            target->postBridgedEvent(targetName, CString("ping"), params);
        } // the map is gone before delivery: the bridge copied it
    });
    poster.join();
    EXPECT_TRUE(windowJournal().empty()); // nothing runs before the loop is pumped

    platform.runOnce();
    ASSERT_EQ(windowJournal().size(), std::size_t(kEvents));
    for (int n = 0; n < kEvents; ++n)
        EXPECT_EQ(windowJournal()[std::size_t(n)], "target.ping " + std::to_string(n));
    EXPECT_TRUE(pthread_equal(target->lastThread, pthread_self()));
    platform.runOnce();
    EXPECT_EQ(windowJournal().size(), std::size_t(kEvents));
}

TEST_F(EventBridgeTest, ReleasingTheBridgeDropsWhatIsPendingSilently)
{
    CAttrMap params;
    params.getOrAdd("n").setInt(1);
    target->postBridgedEvent(target->getFullName(), CString("ping"), params);
    ui->release();
    log.clear();
    platform.runOnce();
    EXPECT_TRUE(windowJournal().empty());
    EXPECT_TRUE(log.lines().empty());
}

} // namespace

} // namespace zel::test
