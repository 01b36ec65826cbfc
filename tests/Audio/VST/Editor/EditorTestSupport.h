#pragma once

// A host's side of the editor view: a run loop that fires the plug-in's timers and watched
// descriptors, and a frame that offers it (or not); and the log lines a clean start writes.

#include "Audio/VST/VstControllerInterfaces.h"
#include "Audio/VST/VstObject.h"
#include "Audio/VST/VstViewInterfaces.h"

#include <chrono>
#include <string>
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

// The host's run loop: the plug-in's timers and watched descriptors, fired in one round when
// the test says so (fire) or run with poll() for a while (run).
class CTestRunLoop final : public CTestOwned<linux_host::IRunLoop> {
public:
    ~CTestRunLoop();

    tresult registerEventHandler(linux_host::IEventHandler* handler, linux_host::FileDescriptor fd) override;
    tresult unregisterEventHandler(linux_host::IEventHandler* handler) override;
    tresult registerTimer(linux_host::ITimerHandler* handler, linux_host::TimerInterval milliseconds) override;
    tresult unregisterTimer(linux_host::ITimerHandler* handler) override;

    // One round: every timer, then every descriptor handler.
    void fire();
    // Calls the handlers whose descriptors are readable and the timers that are due until
    // the time is up.
    void run(std::chrono::milliseconds duration);

    struct CTimer {
        linux_host::ITimerHandler* handler;
        linux_host::TimerInterval milliseconds;
        std::chrono::steady_clock::time_point due;
    };
    struct CWatch {
        linux_host::IEventHandler* handler;
        linux_host::FileDescriptor fd;
    };

    std::vector<CTimer> timers;
    std::vector<CWatch> watches;
    bool refuseTimers = false;
    bool refuseEventHandlers = false;
    int descriptorCalls = 0;
    // The rounds of run(): a descriptor that stays readable is called in every one.
    int rounds = 0;

private:
    // Handlers may unregister themselves or others while they run: each call looks its
    // handler up again.
    void callTimer(linux_host::ITimerHandler* handler);
    void callWatch(linux_host::IEventHandler* handler, linux_host::FileDescriptor fd);
};

// A host's component handler that takes every edit and restart, and keeps the restarts' flags.
class CAcceptingComponentHandler final : public CTestOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32 flags) override
    {
        restarts.push_back(flags);
        return kResultOk;
    }

    std::vector<int32> restarts; // in the order they came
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

// Whether a log line is one that a clean start of the editor or of one of its windows writes:
// the start-up's timing and progress lines, and the note the view system makes whenever a view
// aligns a picture in its clip area, as the picture buttons (the residue check box, the A/B
// pill, a list's scroll arrows) do.
bool isExpectedStartLine(const std::string& line);

} // namespace zel::test
