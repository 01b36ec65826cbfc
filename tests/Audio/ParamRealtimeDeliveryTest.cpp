// Try-lock holds never deliver: host notifications and deferred tasks left pending when such
// a hold is the last one go to the collector's delivery worker, in order, while cancellation
// and destruction keep their guarantees.

#include "GatedReceiver.h"
#include "ParamHarness.h"
#include "support/HeapHooks.h"
#include "support/WaitProbe.h"
#include "support/Waiting.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

// Queues a deferred task on every change of its parameter, as a shared parameter does.
class CTaskOnChange final : public CUpdateListener {
public:
    CTaskOnChange(CAudioParamCollector& owner, CAudioParam& param, CAudioParamDeferredTask& queued)
        : collector(owner), task(queued)
    {
        setNotifier(&owner, CAudioParamUpdate::keyOf(param));
    }
    ~CTaskOnChange() override { setNotifier(nullptr); }
    void update(const CUpdateMessage*) override { collector.queueDeferredTask(&task); }

private:
    CAudioParamCollector& collector;
    CAudioParamDeferredTask& task;
};

// A write the way the plug-in instance applies host automation on the audio thread.
bool writeWithoutWaiting(CAudioParam& param, double value)
{
    CAudioParamLock lock;
    if (!lock.tryAcquire(param))
        return false;
    param.setValue(0, nullptr, &lock, value);
    return true;
}

class ParamRealtimeDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        instance = std::make_unique<CParamInstance>();
        const CAudioParamInfo* info = realDef("0");
        ASSERT_NE(info, nullptr);
        a = &instance->param("plugin.a", info);
        instance->setProcessing(true);
    }

    CAudioParamCollector& collector() { return *instance->collector; }

    // Declared before the instance: the worker may still call them while it goes.
    CGatedReceiver receiver;
    CGatedReceiver task;
    CGatedReceiver sentinel;
    std::unique_ptr<CParamInstance> instance;
    CAudioParam* a = nullptr;
};

TEST_F(ParamRealtimeDeliveryTest, AudioThreadHandsPendingWorkToTheWorker)
{
    CTaskOnChange onChange(collector(), *a, task);
    // A blocking write delivers on its own thread, and fills the pools on the way.
    a->setValue(0, nullptr, nullptr, 0.5);
    ASSERT_EQ(task.finishedCount(), 1);
    collector().drainQueuedChanges();

    receiver.close();
    task.close();
    collector().queueExtParamChange(&receiver, 7, 0.25);
    std::thread::id audioThread;
    bool wrote = false;
    long allocations = -1;
    std::thread audio([&] {
        audioThread = std::this_thread::get_id();
        heaphooks::startCounting();
        wrote = writeWithoutWaiting(*a, 1.0);
        allocations = heaphooks::stopCounting();
    });
    audio.join();
    receiver.open();
    task.open();

    ASSERT_TRUE(wrote);
    EXPECT_EQ(groupOf(a->getValues(), 0), Values { 1.0 });
    if (heaphooks::available()) {
        EXPECT_EQ(allocations, 0) << "the audio thread took memory from the system heap";
    }
    ASSERT_TRUE(receiver.waitFinished(1));
    ASSERT_TRUE(task.waitFinished(2));
    const auto notified = receiver.calls();
    const auto ran = task.calls();
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].index, 7u);
    EXPECT_EQ(notified[0].value, 0.25);
    const std::thread::id worker = notified[0].thread;
    EXPECT_NE(worker, audioThread);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(ran[1].thread, worker) << "the task queued by the audio thread's change runs on the worker too";
}

// Every hand-off is answered and nothing overtakes: an audio thread that queues a
// notification under each of many try-lock holds sees all of them delivered in order.
TEST_F(ParamRealtimeDeliveryTest, HandOffsKeepOrderAndLoseNothing)
{
    CRecordingBridge bridge;
    constexpr int kWrites = 3000;
    std::thread::id audioThread;
    std::thread audio([&] {
        audioThread = std::this_thread::get_id();
        for (int i = 0; i < kWrites; ++i) {
            CAudioParamLock lock;
            while (!lock.tryAcquire(*a))
                std::this_thread::yield();
            collector().queueExtParamChange(&bridge, 0, double(i));
        }
    });
    audio.join();
    ASSERT_TRUE(pollUntil("every write delivered", [&] { return bridge.calls().size() >= std::size_t(kWrites); }));
    const auto calls = bridge.calls();
    ASSERT_EQ(calls.size(), std::size_t(kWrites));
    for (int i = 0; i < kWrites; ++i)
        ASSERT_EQ(calls[std::size_t(i)].second, double(i)) << "at " << i;
    for (const std::thread::id thread : bridge.threads())
        ASSERT_NE(thread, audioThread);
}

// A task cancelled while the worker delivers the notifications ahead of it never runs.
TEST_F(ParamRealtimeDeliveryTest, TaskCancelledBeforeTheWorkerReachesItNeverRuns)
{
    receiver.close();
    collector().queueExtParamChange(&receiver, 1, 1.0);
    collector().queueDeferredTask(&task);
    ASSERT_TRUE(writeWithoutWaiting(*a, 1.0));
    ASSERT_TRUE(receiver.waitEntered(1));

    collector().cancelDeferredTask(&task);
    collector().queueDeferredTask(&sentinel);
    receiver.open();
    ASSERT_TRUE(sentinel.waitFinished(1));
    EXPECT_TRUE(task.calls().empty());
}

// Cancelling a task that the worker is running waits until it has finished.
TEST_F(ParamRealtimeDeliveryTest, CancelWaitsForTheTaskTheWorkerRuns)
{
    task.close();
    collector().queueDeferredTask(&task);
    ASSERT_TRUE(writeWithoutWaiting(*a, 1.0));
    ASSERT_TRUE(task.waitEntered(1));

    CWaitProbe probe;
    std::atomic<bool> returned { false };
    int finishedAtReturn = -1;
    std::thread canceller([&] {
        probe.watchThisThread();
        collector().cancelDeferredTask(&task);
        finishedAtReturn = task.finishedCount();
        returned = true;
    });
    // The cancel spins only while the task it cancels runs.
    EXPECT_TRUE(probe.waitForWait(CWaitKind::kYield)) << "the cancel did not wait for the running task";
    EXPECT_FALSE(returned);
    task.open();
    canceller.join();
    EXPECT_EQ(finishedAtReturn, 1);
}

// Without a worker, handed-off work waits for a release that may block; the destruction
// drops what is still pending.
TEST_F(ParamRealtimeDeliveryTest, StoppedWorkerLeavesWorkToBlockingReleasesAndDestructionDropsIt)
{
    collector().stopDeliveryWorker();
    collector().queueDeferredTask(&task);
    ASSERT_TRUE(writeWithoutWaiting(*a, 1.0));
    EXPECT_EQ(task.finishedCount(), 0);
    {
        CAudioParamLock blocking(*a, nullptr);
    }
    ASSERT_EQ(task.finishedCount(), 1);
    EXPECT_EQ(task.calls()[0].thread, std::this_thread::get_id());

    collector().queueExtParamChange(&receiver, 2, 2.0);
    collector().queueDeferredTask(&sentinel);
    ASSERT_TRUE(writeWithoutWaiting(*a, 0.0));
    instance.reset();
    EXPECT_TRUE(receiver.calls().empty());
    EXPECT_TRUE(sentinel.calls().empty());
}

// The destruction waits for a delivery in progress before it goes on.
TEST_F(ParamRealtimeDeliveryTest, DestructionWaitsForTheWorkerToFinish)
{
    receiver.close();
    collector().queueExtParamChange(&receiver, 1, 1.0);
    ASSERT_TRUE(writeWithoutWaiting(*a, 1.0));
    ASSERT_TRUE(receiver.waitEntered(1));

    CWaitProbe probe;
    std::atomic<bool> destroyed { false };
    int finishedAtReturn = -1;
    std::thread destroyer([&] {
        probe.watchThisThread();
        instance.reset();
        finishedAtReturn = receiver.finishedCount();
        destroyed = true;
    });
    // The delivery worker is the one thread the destruction joins.
    EXPECT_TRUE(probe.waitForWait(CWaitKind::kJoin)) << "the destruction did not join the delivery worker";
    EXPECT_FALSE(destroyed);
    receiver.open();
    destroyer.join();
    EXPECT_EQ(finishedAtReturn, 1);
}

} // namespace
