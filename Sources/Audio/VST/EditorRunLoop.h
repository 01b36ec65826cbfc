#pragma once

// The run loop of an attached editor on the host's user-interface thread, driven by the
// host's Linux run loop: the editor's object tree installs its timers and posts its calls on
// the thread's CRunLoop, which the host's timer pumps; the platform's native events are read
// when its descriptor becomes readable.

#include "Audio/VST/VstHostRunLoop.h"

namespace zel {

class CRunLoop;

class CEditorRunLoop final : private vst::CHostRunLoopClient {
public:
    // The host timer's period: timers of the tree fire at most this late.
    static constexpr vst::linux_host::TimerInterval kTimerMilliseconds = 10;

    // The owner's own periodic work, after each pump.
    using Tick = void (*)(void* context);

    CEditorRunLoop() noexcept = default;
    ~CEditorRunLoop() { stop(); }
    CEditorRunLoop(const CEditorRunLoop&) = delete;
    CEditorRunLoop& operator=(const CEditorRunLoop&) = delete;

    // On the user-interface thread: takes the thread's CRunLoop (made when the thread has
    // none) and the platform's back end (the X11 one on $DISPLAY when none is installed;
    // the editors attached on a thread share both) and registers the back end's descriptor
    // and a timer with the host. False, with nothing held, when running already, and after a
    // log line without a display or when the host refuses.
    bool start(vst::linux_host::IRunLoop& hostLoop, Tick tick, void* context);
    // On the same thread, after the editor's tree is gone: unregisters and lets go of the
    // thread's loop and back end (the thread's last editor destroys what was made for them).
    void stop() noexcept;
    bool isRunning() const noexcept { return loop != nullptr; }

private:
    void onHostTimer() override;
    void onHostDescriptor(vst::linux_host::FileDescriptor fd) override;

    vst::CHostRunLoopLink link;
    CRunLoop* loop = nullptr; // the thread's, while running
    Tick tick = nullptr;
    void* tickContext = nullptr;
};

} // namespace zel
