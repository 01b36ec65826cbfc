// Starting an instance applies the registries' initial programs, which lock parameters; a
// thread that holds a parameter lock and looks another parameter up meanwhile must not wait
// for the start-up.

#include "RegistryTestSupport.h"

#include <chrono>
#include <future>
#include <thread>

namespace zel::test {

TEST(StartUpLockOrderTest, ALookupUnderAParameterLockDoesNotWaitForTheInitialPrograms)
{
    CProductInstance instance(false);
    CAudioParam& held = instance.param("modPlinkar.hardness");
    // Declared before the lock, so that a failed run releases the lock before it waits.
    std::future<void> started, lookup;
    {
        CAudioParamLock lock(held, nullptr);
        started = std::async(std::launch::async, [&] { instance.start(); });
        // Gives the start-up time to reach the parameter this thread holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lookup = std::async(std::launch::async, [&] { instance.param("modPlinkar.ingain"); });
        EXPECT_EQ(lookup.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
    EXPECT_EQ(started.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(instance.values("modPlinkar.hardness").empty());
}

} // namespace zel::test
