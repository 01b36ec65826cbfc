#pragma once

#include "Audio/VST/VstViewInterfaces.h"

#include <algorithm>
#include <vector>

namespace zel::test {

// The timer half of a host's run loop as test hosts keep it: timers fire when the test pumps
// the loop; descriptors are not watched.
template <typename Base>
class CPumpedRunLoop : public Base {
public:
    using ITimerHandler = vst::linux_host::ITimerHandler;

    vst::tresult registerEventHandler(vst::linux_host::IEventHandler*, vst::linux_host::FileDescriptor) override
    {
        return vst::kResultFalse;
    }
    vst::tresult unregisterEventHandler(vst::linux_host::IEventHandler*) override { return vst::kResultFalse; }
    vst::tresult registerTimer(ITimerHandler* handler, vst::linux_host::TimerInterval) override
    {
        timers.push_back(handler);
        return vst::kResultOk;
    }
    vst::tresult unregisterTimer(ITimerHandler* handler) override
    {
        timers.erase(std::remove(timers.begin(), timers.end(), handler), timers.end());
        return vst::kResultOk;
    }

    // Fires every timer once.
    void pump()
    {
        const std::vector<ITimerHandler*> due = timers;
        for (ITimerHandler* timer : due)
            timer->onTimer();
    }

    std::vector<ITimerHandler*> timers;
};

} // namespace zel::test
