#include "Audio/VST/EditorRunLoop.h"

#include "Platform/Platform.h"
#include "Platform/RunLoop.h"

#include <new>

namespace zel {

namespace {

// What the editors attached on a thread share: the loop made for the thread when it had
// none, and how many editors use it.
struct CThreadShare {
    CRunLoop* madeLoop = nullptr;
    int users = 0;
};

thread_local CThreadShare threadShare;

// The thread's loop: the one it runs itself (a test's or a program's, which is left alone),
// else one made for its editors. Null when out of memory.
CRunLoop* joinThreadShare() noexcept
{
    CRunLoop* loop = CRunLoop::current();
    if (!loop) {
        loop = threadShare.madeLoop = new (std::nothrow) CRunLoop();
        if (!loop)
            return nullptr;
    }
    ++threadShare.users;
    return loop;
}

void leaveThreadShare() noexcept
{
    if (--threadShare.users > 0)
        return;
    delete threadShare.madeLoop;
    threadShare.madeLoop = nullptr;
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
