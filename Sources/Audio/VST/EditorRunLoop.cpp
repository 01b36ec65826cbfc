#include "Audio/VST/EditorRunLoop.h"

#include "Core/Log.h"
#include "Core/RunLoop.h"
#include "Platform/X11/X11Platform.h"

#include <new>
#include <type_traits>

namespace zel {

namespace {

// What the editors attached on a thread share: the loop made for the thread when it had
// none, the X11 back end opened for them when the process had no back end installed, and
// how many editors use them. Nothing here is destroyed when the thread or the process ends:
// a host may exit, or unload the library, with an editor still attached, and then the
// windows the back end would walk are gone and its connection is closing.
struct CThreadShare {
    CRunLoop* madeLoop = nullptr;
    CX11Platform* display = nullptr;
    int users = 0;
};

thread_local CThreadShare threadShare;
static_assert(std::is_trivially_destructible_v<CThreadShare>);

void leaveThreadShare() noexcept
{
    if (--threadShare.users > 0)
        return;
    // The windows of the editors are gone: the back end and then the loop can go.
    delete threadShare.display;
    threadShare.display = nullptr;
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
        threadShare.display = CX11Platform::open(nullptr).release();
        if (!threadShare.display) {
            logLine("The editor cannot open: no X display.", true);
            leaveThreadShare();
            return nullptr;
        }
        CPlatform::install(threadShare.display);
    }
    return loop;
}

} // namespace

bool CEditorRunLoop::start(vst::linux_host::IRunLoop& hostLoop, CEditorRunLoopOwner& owner_)
{
    if (loop)
        return false;
    loop = joinThreadShare();
    if (!loop)
        return false;
    owner = &owner_;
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
    owner = nullptr;
}

// The owner stops this loop, and may destroy it, only in leaveHostCall(): nothing of it is
// used after that.
void CEditorRunLoop::onHostTimer()
{
    CEditorRunLoopOwner& caller = *owner;
    caller.enterHostCall();
    loop->pump();
    // Events read off the connection while the timers ran wait in the queue: the descriptor
    // does not tell of them.
    CPlatform& platform = CPlatform::get();
    platform.dispatchPending();
    platform.displayIfNeeded();
    forgetBrokenDescriptor();
    caller.onRunLoopTick();
    caller.leaveHostCall();
}

void CEditorRunLoop::onHostDescriptor(vst::linux_host::FileDescriptor)
{
    CEditorRunLoopOwner& caller = *owner;
    caller.enterHostCall();
    CPlatform::get().dispatchPending();
    forgetBrokenDescriptor();
    caller.leaveHostCall();
}

void CEditorRunLoop::forgetBrokenDescriptor() noexcept
{
    // A broken connection stays readable at its end: watched, it would call us without pause.
    if (CPlatform::get().fileDescriptor() < 0)
        link.stopWatchingDescriptor();
}

} // namespace zel
