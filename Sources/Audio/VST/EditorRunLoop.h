#pragma once

// The run loop of an attached editor on the host's user-interface thread, driven by the
// host's Linux run loop: the editor's object tree installs its timers and posts its calls on
// the thread's CRunLoop, which the host's timer pumps; the platform's native events are read
// when its descriptor becomes readable.

#include "Audio/VST/VstHostRunLoop.h"

namespace zel {

class CRunLoop;

// What an editor run loop serves.
class CEditorRunLoopOwner {
public:
    // Around each call of the host's run loop. The owner stays alive until the call's end,
    // and may put off what cannot happen meanwhile: the host may close the editor from inside
    // a call the editor makes into it.
    virtual void enterHostCall() noexcept = 0;
    // The last thing each call does: it may destroy the owner and the loop.
    virtual void leaveHostCall() noexcept = 0;
    // The owner's own periodic work, after each pump.
    virtual void onRunLoopTick() = 0;

protected:
    ~CEditorRunLoopOwner() = default;
};

class CEditorRunLoop final : private vst::CHostRunLoopClient {
public:
    // The host timer's period: timers of the tree fire at most this late.
    static constexpr vst::linux_host::TimerInterval kTimerMilliseconds = 10;

    CEditorRunLoop() noexcept = default;
    ~CEditorRunLoop() { stop(); }
    CEditorRunLoop(const CEditorRunLoop&) = delete;
    CEditorRunLoop& operator=(const CEditorRunLoop&) = delete;

    // On the user-interface thread: takes the thread's CRunLoop (made when the thread has
    // none) and the platform's back end (the X11 one on $DISPLAY when none is installed;
    // the editors attached on a thread share both) and registers the back end's descriptor
    // and a timer with the host. False, with nothing held, when running already, and after a
    // log line without a display or when the host refuses. Once the display's connection
    // breaks, its descriptor is no longer watched.
    bool start(vst::linux_host::IRunLoop& hostLoop, CEditorRunLoopOwner& owner);
    // On the same thread, after the editor's tree is gone: unregisters and lets go of the
    // thread's loop and back end (the thread's last editor destroys what was made for them).
    void stop() noexcept;
    bool isRunning() const noexcept { return loop != nullptr; }

private:
    void onHostTimer() override;
    void onHostDescriptor(vst::linux_host::FileDescriptor fd) override;
    void forgetBrokenDescriptor() noexcept;

    vst::CHostRunLoopLink link;
    CRunLoop* loop = nullptr; // the thread's, while running
    CEditorRunLoopOwner* owner = nullptr; // while running
};

} // namespace zel
