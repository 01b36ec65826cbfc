// The parameter lock protocol: value and collector holds, and host notifications delivered
// by the thread that drops the last hold, after every lock is released.

#include "ParamHarness.h"

#include <atomic>
#include <condition_variable>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

using Calls = std::vector<std::pair<std::uint32_t, double>>;

class ParamLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const CAudioParamInfo* info = realDef("0");
        ASSERT_NE(info, nullptr);
        a = &instance.param("plugin.a", info);
        b = &instance.param("plugin.b", info);
    }

    CParamInstance instance;
    CRecordingBridge bridge;
    CAudioParam* a = nullptr;
    CAudioParam* b = nullptr;
};

TEST_F(ParamLockTest, OnlyTheOwningLockDelivers)
{
    CAudioParamLock owning(*a, nullptr);
    instance.collector->queueExtParamChange(&bridge, 1, 0.5);
    {
        CAudioParamLock nested(*a, &owning);
        EXPECT_TRUE(nested.isNested());
        CAudioParamLock nestedTwice(*a, &nested);
    }
    EXPECT_TRUE(bridge.calls().empty());
    owning.release();
    EXPECT_EQ(bridge.calls(), (Calls { { 1, 0.5 } }));
}

TEST_F(ParamLockTest, LastHoldDeliversInQueueOrderIncludingWhatReceiversQueue)
{
    // Thread A holds a's lock and queues; thread B takes and releases b's lock and queues:
    // B delivers nothing, A delivers both, and what the receiver queues meanwhile too.
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    const auto waitFor = [&](int s) {
        std::unique_lock<std::mutex> guard(m);
        cv.wait(guard, [&] { return stage >= s; });
    };
    const auto advance = [&](int s) {
        {
            std::lock_guard<std::mutex> guard(m);
            stage = s;
        }
        cv.notify_all();
    };
    bridge.duringDelivery = [&] { instance.collector->queueExtParamChange(&bridge, 3, 3.0); };

    std::thread threadA([&] {
        CAudioParamLock lock(*a, nullptr);
        instance.collector->queueExtParamChange(&bridge, 1, 1.0);
        advance(1);
        waitFor(2);
    });
    std::thread threadB([&] {
        waitFor(1);
        {
            CAudioParamLock lock(*b, nullptr);
            instance.collector->queueExtParamChange(&bridge, 2, 2.0);
        }
        EXPECT_TRUE(bridge.calls().empty());
        advance(2);
    });
    const std::thread::id idA = threadA.get_id();
    threadB.join();
    threadA.join();
    EXPECT_EQ(bridge.calls(), (Calls { { 1, 1.0 }, { 2, 2.0 }, { 3, 3.0 } }));
    for (std::thread::id id : bridge.threads())
        EXPECT_EQ(id, idA);

    // The counts are back at 0: the next release delivers at once.
    {
        CAudioParamLock lock(*b, nullptr);
        instance.collector->queueExtParamChange(&bridge, 4, 4.0);
    }
    EXPECT_EQ(bridge.calls().size(), 4u);
}

TEST_F(ParamLockTest, CollectorHoldDefersUntilReleased)
{
    instance.collector->addCollectorHold();
    for (std::uint32_t i = 0; i < 3; ++i) {
        a->setValue(0, nullptr, nullptr, double(i));
        instance.collector->queueExtParamChange(&bridge, i, double(i));
    }
    EXPECT_TRUE(bridge.calls().empty());
    instance.collector->flushNotifications(1);
    EXPECT_EQ(bridge.calls(), (Calls { { 0, 0.0 }, { 1, 1.0 }, { 2, 2.0 } }));
}

TEST_F(ParamLockTest, NotificationsNeverArriveUnderAParameterMutex)
{
    // The receiver takes the parameter's lock from another thread: it would wait forever if
    // the delivering thread still held the mutex.
    bridge.duringDelivery = [&] {
        std::thread other([&] { CAudioParamLock lock(*a, nullptr); });
        other.join();
    };
    {
        CAudioParamLock lock(*a, nullptr);
        instance.collector->queueExtParamChange(&bridge, 7, 1.0);
    }
    EXPECT_EQ(bridge.calls().size(), 1u);
}

TEST_F(ParamLockTest, ManyWritersEachNotificationDeliveredOnce)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            CAudioParam& p = t % 2 ? *a : *b;
            for (int i = 0; i < kPerThread; ++i) {
                CAudioParamLock lock(p, nullptr);
                p.setValue(0, nullptr, &lock, double(i));
                instance.collector->queueExtParamChange(&bridge, std::uint32_t(t), double(i));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    const Calls calls = bridge.calls();
    ASSERT_EQ(calls.size(), std::size_t(kThreads * kPerThread));
    // Per writer, in the order queued.
    std::vector<double> last(kThreads, -1.0);
    for (const auto& [index, value] : calls) {
        EXPECT_GT(value, last[index]);
        last[index] = value;
    }
}

} // namespace
