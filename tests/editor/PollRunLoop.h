#pragma once

// A host's run loop for the editor: the plug-in's timers and watched descriptors, run with
// poll() for as long as the test says.

#include "EditorTestSupport.h"

#include <chrono>
#include <vector>

namespace zel::test {

class CPollRunLoop final : public CTestOwned<linux_host::IRunLoop> {
public:
    ~CPollRunLoop();

    tresult registerEventHandler(linux_host::IEventHandler* handler, linux_host::FileDescriptor fd) override;
    tresult unregisterEventHandler(linux_host::IEventHandler* handler) override;
    tresult registerTimer(linux_host::ITimerHandler* handler, linux_host::TimerInterval milliseconds) override;
    tresult unregisterTimer(linux_host::ITimerHandler* handler) override;

    // Calls the handlers whose descriptors are readable and the timers that are due until
    // the time is up.
    void run(std::chrono::milliseconds duration);

    std::size_t timerCount() const noexcept { return timers.size(); }
    std::size_t watchCount() const noexcept { return watches.size(); }
    int timerCalls = 0;
    int descriptorCalls = 0;

private:
    using Clock = std::chrono::steady_clock;
    struct CTimer {
        linux_host::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    struct CWatch {
        linux_host::IEventHandler* handler;
        int fd;
    };

    std::vector<CTimer> timers;
    std::vector<CWatch> watches;
};

} // namespace zel::test
