#pragma once

// The run loop of an attached editor on the host's user-interface thread, driven by the
// host's Linux run loop: the editor's object tree installs its timers and posts its calls on
// the thread's CRunLoop, which also watches the platform's connection; the host watches the
// loop's wake descriptor and calls the editor only when a timer is due, a call was posted or
// a native event came. A slow timer of the host's looks after what has no deadline.
//
// The editors on one thread share the loop and the platform's connection, so the loop's
// descriptor is registered once per host run loop (hosts may refuse a descriptor that is
// watched already), with one timer beside it, and each call of either serves every editor
// of that loop.

#include "Audio/VST/VstHostRunLoop.h"

namespace zel {

class CRunLoop;

// What an editor run loop serves.
class CEditorRunLoopOwner {
public:
    // Around each call of the host's run loop, for every editor on the thread: native events
    // of one editor's windows may reach another's tree. The owner stays alive until the call's
    // end, and may put off what cannot happen meanwhile: the host may close the editor from
    // inside a call the editor makes into it.
    virtual void enterHostCall() noexcept = 0;
    // The last thing each call does: it may destroy the owner and the loop.
    virtual void leaveHostCall() noexcept = 0;
    // The owner's own work at every call of its host loop, after the loop's timers, events
    // and calls and before the windows are drawn: what they asked of the host reaches it
    // before the frame that shows it.
    virtual void onRunLoopTick() = 0;

protected:
    ~CEditorRunLoopOwner() = default;
};

class CEditorRunLoop final {
public:
    // The host timer's period while a host loop of the thread watches the loop's descriptor,
    // which brings the loop's timers, calls and events: the timer only looks after what has
    // no deadline (the host window's size, calls for the host queued by other threads) while
    // the editor's own timers are still.
    static constexpr vst::linux_host::TimerInterval kTimerMilliseconds = 250;
    // Its period while none watches the descriptor: then the timer pumps the loop.
    static constexpr vst::linux_host::TimerInterval kPollMilliseconds = 10;

    CEditorRunLoop() noexcept = default;
    ~CEditorRunLoop() { stop(); }
    CEditorRunLoop(const CEditorRunLoop&) = delete;
    CEditorRunLoop& operator=(const CEditorRunLoop&) = delete;

    // On the user-interface thread: takes the thread's CRunLoop (made when the thread has
    // none) and the platform's back end (the X11 one on $DISPLAY when none is installed;
    // the editors attached on a thread share both, and the loop watches the back end's
    // descriptor) and joins the editors of this host loop, registering a timer and the loop's
    // descriptor with it when they are the first. False, with nothing held, when running
    // already, and after a log line without a display or when the host refuses. A host loop
    // that refuses the descriptor while another loop of the thread watches it is served by
    // that watch and its own timer. Once the display's connection breaks, its descriptor is
    // no longer watched.
    bool start(vst::linux_host::IRunLoop& hostLoop, CEditorRunLoopOwner& owner);
    // On the same thread, after the editor's tree is gone: leaves the host loop's editors
    // (the last one unregisters) and lets go of the thread's loop and back end (the thread's
    // last editor destroys what was made for them).
    void stop() noexcept;
    bool isRunning() const noexcept { return hostShare != nullptr; }

private:
    class CHostShare;
    struct CThreadShare;
    static thread_local CThreadShare threadShare;

    CHostShare* hostShare = nullptr;      // while running
    CEditorRunLoopOwner* owner = nullptr; // while running
    CEditorRunLoop* nextOnThread = nullptr;
};

} // namespace zel
