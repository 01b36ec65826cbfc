// Starting an instance applies the registries' initial programs, which lock parameters; a
// thread that holds a parameter lock and looks another parameter up meanwhile must not wait
// for the start-up.

#include "RegistryTestSupport.h"
#include "support/Waiting.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace zel::test {

namespace {

// Holds the first change of its parameter where it is told, on the changing thread, with the
// parameter's lock held, until the test lets it go on.
class CPausingListener final : public CUpdateListener {
public:
    CPausingListener(CAudioParamCollector& collector, CAudioParam& param)
    {
        setNotifier(&collector, CAudioParamUpdate::keyOf(param));
    }
    ~CPausingListener() override { setNotifier(nullptr); }

    void update(const CUpdateMessage*) override
    {
        std::unique_lock<std::mutex> hold(mutex);
        if (paused)
            return;
        paused = true;
        changed.notify_all();
        changed.wait_for(hold, kWaitDeadline, [&] { return released; });
    }
    // Until the first change is held; false on timeout.
    bool waitPaused()
    {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, kWaitDeadline, [&] { return paused; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            released = true;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    bool released = false;
};

} // namespace

TEST(StartUpLockOrderTest, ALookupUnderAParameterLockDoesNotWaitForTheInitialPrograms)
{
    CProductInstance instance(false);
    // Outside every registry, so that no program sets it: a start-up that wrongly holds up the
    // lookup still ends once let go.
    CAudioParam& locked = instance.collector->getParam(CString("test.unregistered"));
    CPausingListener pause(*instance.collector, instance.param("modPlinkar.hardness"));
    std::future<void> started = std::async(std::launch::async, [&] { instance.start(); });
    // The start-up stands inside an initial program, with the hardness locked.
    ASSERT_TRUE(pause.waitPaused()) << "the initial program did not set the hardness";

    std::future<void> lookup = std::async(std::launch::async, [&] {
        CAudioParamLock lock(locked, nullptr);
        instance.param("modPlinkar.ingain");
    });
    EXPECT_EQ(lookup.wait_for(kWaitDeadline), std::future_status::ready) << "the lookup waited for the start-up";
    pause.release();
    EXPECT_EQ(started.wait_for(kWaitDeadline), std::future_status::ready);
    EXPECT_FALSE(instance.values("modPlinkar.hardness").empty());
}

} // namespace zel::test
