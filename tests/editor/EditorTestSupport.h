#pragma once

// A host's side of the editor view in memory: a run loop that fires its timers and watched
// descriptors when the test says so, and a frame that offers it (or not).

#include "Audio/VST/VstObject.h"
#include "Audio/VST/VstViewInterfaces.h"

#include <algorithm>
#include <map>
#include <vector>

namespace zel::test {

using namespace vst;

// Objects of the test that the plug-in may count references on; the test owns them.
template <typename... Interfaces>
class CTestOwned : public Interfaces... {
public:
    tresult queryInterface(const TUID iid, void** obj) override { return queryInterfaceIn<Interfaces...>(this, iid, obj); }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }

    // References the plug-in holds.
    int references = 1;
};

class CTestRunLoop final : public CTestOwned<linux_host::IRunLoop> {
public:
    tresult registerEventHandler(linux_host::IEventHandler* handler, linux_host::FileDescriptor fd) override
    {
        if (!handler || refuseEventHandlers)
            return kResultFalse;
        handler->addRef();
        events.emplace_back(handler, fd);
        return kResultOk;
    }
    tresult unregisterEventHandler(linux_host::IEventHandler* handler) override
    {
        return forget(events, handler) ? kResultOk : kResultFalse;
    }
    tresult registerTimer(linux_host::ITimerHandler* handler, linux_host::TimerInterval milliseconds) override
    {
        if (!handler || refuseTimers)
            return kResultFalse;
        handler->addRef();
        timers.emplace_back(handler, milliseconds);
        return kResultOk;
    }
    tresult unregisterTimer(linux_host::ITimerHandler* handler) override
    {
        return forget(timers, handler) ? kResultOk : kResultFalse;
    }

    // One round: every timer, then every descriptor handler (on a copy: handlers may change
    // the lists).
    void fire()
    {
        const auto timersNow = timers;
        for (auto& [handler, ms] : timersNow)
            if (isRegistered(timers, handler))
                handler->onTimer();
        const auto eventsNow = events;
        for (auto& [handler, fd] : eventsNow)
            if (isRegistered(events, handler))
                handler->onFDIsSet(fd);
    }

    std::vector<std::pair<linux_host::ITimerHandler*, linux_host::TimerInterval>> timers;
    std::vector<std::pair<linux_host::IEventHandler*, linux_host::FileDescriptor>> events;
    bool refuseTimers = false;
    bool refuseEventHandlers = false;

private:
    template <typename List, typename Handler>
    static bool isRegistered(const List& list, Handler* handler)
    {
        return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.first == handler; });
    }
    template <typename List, typename Handler>
    static bool forget(List& list, Handler* handler)
    {
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == handler; });
        if (it == list.end())
            return false;
        Handler* gone = it->first;
        list.erase(it);
        gone->release();
        return true;
    }
};

// A frame that offers the run loop when it has one.
class CTestFrame final : public CTestOwned<IPlugFrame> {
public:
    explicit CTestFrame(linux_host::IRunLoop* loop) : loop(loop) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (loop && obj && uidEquals(iid, linux_host::IRunLoop::iid)) {
            loop->addRef();
            *obj = loop;
            return kResultOk;
        }
        return CTestOwned<IPlugFrame>::queryInterface(iid, obj);
    }
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }

private:
    linux_host::IRunLoop* loop;
};

} // namespace zel::test
