#pragma once

// Work that the audio thread must never do itself, for the tests of the delivery of pending
// host notifications and deferred tasks: a receiver that notes the thread it runs on, waits
// at a gate the test opens and then takes memory from the system heap, as a host call or a
// file write would.

#include "Audio/AudioHostBridge.h"
#include "Audio/AudioParamCollector.h"
#include "support/Waiting.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zel::test {

class CGatedReceiver final : public CAudioExtParamHostBridge, public CAudioParamDeferredTask {
public:
    static constexpr int kMaxCalls = 8;
    // Long enough for a loaded machine, short enough that a receiver run by the thread that
    // should open the gate fails its test instead of hanging it.
    static constexpr std::chrono::milliseconds kPatience = kWaitDeadline;

    struct CCall {
        std::thread::id thread;
        bool isTask = false;
        std::uint32_t index = 0;
        double value = 0.0;
    };

    void setHostParamValue(std::uint32_t index, double value) override { arrive({ {}, false, index, value }); }
    void runDeferred() override { arrive({ {}, true, 0, 0.0 }); }

    // Without the gate open, calls wait at it.
    void close()
    {
        std::lock_guard<std::mutex> guard(mutex);
        gateOpen = false;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            gateOpen = true;
        }
        changed.notify_all();
    }

    // Until n calls have begun (entered) or returned (finished); false on timeout.
    bool waitEntered(int n) { return waitFor([&] { return entered >= n; }); }
    bool waitFinished(int n) { return waitFor([&] { return finished >= n; }); }

    std::vector<CCall> calls()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return std::vector<CCall>(log.begin(), log.begin() + std::min(entered, kMaxCalls));
    }
    int finishedCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return finished;
    }

private:
    void arrive(CCall call)
    {
        std::unique_lock<std::mutex> guard(mutex);
        call.thread = std::this_thread::get_id();
        if (entered < kMaxCalls)
            log[std::size_t(entered)] = call;
        ++entered;
        changed.notify_all();
        changed.wait_for(guard, kPatience, [&] { return gateOpen; });
        work.emplace_back(256, 'w');
        ++finished;
        changed.notify_all();
    }

    template <typename Done>
    bool waitFor(Done done)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, kPatience, done);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool gateOpen = true;
    int entered = 0;
    int finished = 0;
    std::array<CCall, kMaxCalls> log {};
    std::vector<std::string> work;
};

} // namespace zel::test
