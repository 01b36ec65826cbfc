#include "Audio/VST/EditorRunLoop.h"

#include "Platform/Platform.h"
#include "Platform/RunLoop.h"

#include <new>

namespace zel {

namespace {

// The loop made for a thread that had none, and the editors that use it.
struct CThreadLoopShare {
    CRunLoop* loop = nullptr;
    int users = 0;
};

thread_local CThreadLoopShare threadShare;

// The thread's loop: its share when one was made, else the loop the thread runs itself (a
// test's or a program's, which is left alone), else a new share. Null when out of memory.
CRunLoop* takeThreadLoop(bool& shared) noexcept
{
    shared = false;
    if (!threadShare.loop) {
        if (CRunLoop* own = CRunLoop::current())
            return own;
        threadShare.loop = new (std::nothrow) CRunLoop();
        if (!threadShare.loop)
            return nullptr;
    }
    ++threadShare.users;
    shared = true;
    return threadShare.loop;
}

void dropThreadLoop() noexcept
{
    if (--threadShare.users > 0)
        return;
    delete threadShare.loop;
    threadShare.loop = nullptr;
}

} // namespace

bool CEditorRunLoop::start(vst::linux_host::IRunLoop& hostLoop, Tick tick_, void* context)
{
    if (loop)
        return false;
    loop = takeThreadLoop(sharesThreadLoop);
    if (!loop)
        return false;
    tick = tick_;
    tickContext = context;
    if (!link.start(hostLoop, *this, kTimerMilliseconds, CPlatform::get().eventDescriptor())) {
        stop();
        return false;
    }
    return true;
}

void CEditorRunLoop::stop() noexcept
{
    link.stop();
    if (sharesThreadLoop)
        dropThreadLoop();
    sharesThreadLoop = false;
    loop = nullptr;
    tick = nullptr;
    tickContext = nullptr;
}

void CEditorRunLoop::onHostTimer()
{
    loop->pump();
    CPlatform::get().displayIfNeeded();
    // The owner may stop this loop.
    if (tick)
        tick(tickContext);
}

void CEditorRunLoop::onHostDescriptor(vst::linux_host::FileDescriptor)
{
    CPlatform& platform = CPlatform::get();
    for (int n = 0; n < kMaxEventsPerWake && platform.dispatchNextEvent(false); ++n) {
    }
}

} // namespace zel
