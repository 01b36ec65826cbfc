#include "Audio/VST/EditorRunLoop.h"

#include "Core/Log.h"
#include "Platform/RunLoop.h"
#include "Platform/X11/X11Platform.h"

#include <memory>
#include <new>

namespace zel {

namespace {

// What the editors attached on a thread share: the loop made for the thread when it had
// none, the X11 back end opened for them when the process had no back end installed, and
// how many editors use them.
struct CThreadShare {
    CRunLoop* madeLoop = nullptr;
    std::unique_ptr<CX11Platform> display;
    int users = 0;
};

thread_local CThreadShare threadShare;

void leaveThreadShare() noexcept
{
    if (--threadShare.users > 0)
        return;
    // The windows of the editors are gone: the back end and then the loop can go.
    threadShare.display.reset();
    delete threadShare.madeLoop;
    threadShare.madeLoop = nullptr;
}

// The thread's loop: the one it runs itself (a test's or a program's, which is left alone),
// else one made for its editors. Null, after a log line, when out of memory or when no back
// end is installed and the X display cannot be opened.
CRunLoop* joinThreadShare() noexcept
{
    CRunLoop* loop = CRunLoop::current();
    if (!loop) {
        loop = threadShare.madeLoop = new (std::nothrow) CRunLoop();
        if (!loop) {
            logLine("No memory for the editor's run loop.", true);
            return nullptr;
        }
    }
    ++threadShare.users;
    if (!CPlatform::isInstalled()) {
        threadShare.display = CX11Platform::open(nullptr);
        if (!threadShare.display) {
            logLine("The editor cannot open: no X display.", true);
            leaveThreadShare();
            return nullptr;
        }
        CPlatform::install(threadShare.display.get());
    }
    return loop;
}

} // namespace

bool CEditorRunLoop::start(vst::linux_host::IRunLoop& hostLoop, Tick tick_, void* context)
{
    if (loop)
        return false;
    loop = joinThreadShare();
    if (!loop)
        return false;
    tick = tick_;
    tickContext = context;
    if (!link.start(hostLoop, *this, kTimerMilliseconds, CPlatform::get().fileDescriptor())) {
        logLine("The host's run loop refused the editor's timer or event handler.", true);
        stop();
        return false;
    }
    return true;
}

void CEditorRunLoop::stop() noexcept
{
    link.stop();
    if (loop)
        leaveThreadShare();
    loop = nullptr;
    tick = nullptr;
    tickContext = nullptr;
}

void CEditorRunLoop::onHostTimer()
{
    loop->pump();
    // Events read off the connection while the timers ran wait in the queue: the descriptor
    // does not tell of them.
    CPlatform& platform = CPlatform::get();
    platform.dispatchPending();
    platform.displayIfNeeded();
    // The owner may stop this loop.
    if (tick)
        tick(tickContext);
}

void CEditorRunLoop::onHostDescriptor(vst::linux_host::FileDescriptor)
{
    CPlatform::get().dispatchPending();
}

} // namespace zel
