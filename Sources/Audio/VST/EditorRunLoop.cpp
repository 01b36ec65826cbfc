#include "Audio/VST/EditorRunLoop.h"

#include "Core/Array.h"
#include "Core/Log.h"
#include "Core/RunLoop.h"
#include "Platform/X11/X11Platform.h"

#include <new>
#include <type_traits>
#include <utility>

namespace zel {

using vst::linux_host::FileDescriptor;
using vst::linux_host::IRunLoop;

// What the editors attached on a thread share: the thread's loop (made for them when the
// thread had none), the X11 back end opened for them when the process had no back end
// installed, the editors and their host loops. Nothing here is destroyed when the thread or
// the process ends: a host may exit, or unload the library, with an editor still attached,
// and then the windows the back end would walk are gone and its connection is closing.
struct CEditorRunLoop::CThreadShare {
    CRunLoop* loop = nullptr;
    CRunLoop* madeLoop = nullptr;
    CX11Platform* display = nullptr;
    CRunLoopWatchRef displayWatch = 0; // the back end's descriptor on the loop
    CEditorRunLoop* editors = nullptr;
    CHostShare* hostLoops = nullptr;
    int users = 0;

    // The loop and the back end for one more editor: see start().
    bool join() noexcept;
    // The last editor destroys what was made for the editors.
    void leave() noexcept;
    // The back end's native events, when its descriptor is readable.
    static void onDisplayReadable(int fd, void* context);
};

thread_local CEditorRunLoop::CThreadShare CEditorRunLoop::threadShare;

// One host run loop's timer and watch of the back end's descriptor, and the editors on it.
// Host loops are told apart by their interface pointer.
class CEditorRunLoop::CHostShare final : private vst::CHostRunLoopClient {
public:
    // The share of the host loop, made and registered when it has none; null after a log line
    // when the host refuses.
    static CHostShare* join(IRunLoop& hostLoop);
    // The last editor unregisters and destroys the share.
    void leave() noexcept;

private:
    // Every editor of the thread for the length of one call of a host loop.
    class CCallScope {
    public:
        CCallScope();
        ~CCallScope();
        CCallScope(const CCallScope&) = delete;
        CCallScope& operator=(const CCallScope&) = delete;

        // The editors and their owners as the call began (inline for a few: a call of the
        // host allocates nothing).
        CArray<CEditorRunLoop*> editors;
        CArray<CEditorRunLoopOwner*> owners;
        std::int32_t count = 0;
    };

    explicit CHostShare(IRunLoop& loop) noexcept : hostLoop(loop) {}

    void onHostTimer() override { serve(); }
    void onHostDescriptor(FileDescriptor) override { serve(); }
    // The loop's due timers, events and calls, the editors' own work, then their frames.
    void serve();
    static bool isDescriptorWatched() noexcept;
    static void forgetBrokenDescriptor() noexcept;

    IRunLoop& hostLoop; // the link holds a reference
    vst::CHostRunLoopLink link;
    int users = 0;
    CHostShare* next = nullptr;
};

// --- The host loop's share

CEditorRunLoop::CHostShare* CEditorRunLoop::CHostShare::join(IRunLoop& hostLoop)
{
    CThreadShare& thread = threadShare;
    for (CHostShare* share = thread.hostLoops; share; share = share->next) {
        if (&share->hostLoop == &hostLoop) {
            ++share->users;
            return share;
        }
    }
    auto* share = new (std::nothrow) CHostShare(hostLoop);
    if (!share) {
        logProblem("The editor cannot open: no memory for its share of the host's run loop.");
        return nullptr;
    }
    const FileDescriptor fd = thread.loop->wakeFd();
    if (!share->link.start(hostLoop, *share, fd >= 0 ? kTimerMilliseconds : kPollMilliseconds)) {
        logProblem("The editor cannot open: the host's run loop refused its timer.");
        delete share;
        return nullptr;
    }
    // A loop that refuses the descriptor may still be served by another loop's watch of it;
    // else its timer pumps the loop, as for a loop that has no descriptor.
    if (fd >= 0 && !share->link.watchDescriptor(fd) && !isDescriptorWatched()
        && !share->link.setTimerInterval(kPollMilliseconds)) {
        logProblem("The editor cannot open: the host's run loop refused its timer.");
        delete share;
        return nullptr;
    }
    share->users = 1;
    share->next = thread.hostLoops;
    thread.hostLoops = share;
    return share;
}

void CEditorRunLoop::CHostShare::leave() noexcept
{
    if (--users > 0)
        return;
    CThreadShare& thread = threadShare;
    for (CHostShare** entry = &thread.hostLoops; *entry; entry = &(*entry)->next) {
        if (*entry == this) {
            *entry = next;
            break;
        }
    }
    const bool watched = link.watchesDescriptor();
    link.stop();
    delete this;
    // Another host loop takes over the watch, if one of them accepts it; else their timers
    // pump the loop.
    const FileDescriptor fd = watched ? thread.loop->wakeFd() : -1;
    for (CHostShare* share = thread.hostLoops; share && fd >= 0; share = share->next)
        if (share->link.watchesDescriptor() || share->link.watchDescriptor(fd))
            return;
    for (CHostShare* share = thread.hostLoops; share && fd >= 0; share = share->next)
        if (!share->link.setTimerInterval(kPollMilliseconds))
            logProblem("The host's run loop refused the editor's timer; the editor may answer late.");
}

bool CEditorRunLoop::CHostShare::isDescriptorWatched() noexcept
{
    for (const CHostShare* share = threadShare.hostLoops; share; share = share->next)
        if (share->link.watchesDescriptor())
            return true;
    return false;
}

void CEditorRunLoop::CHostShare::forgetBrokenDescriptor() noexcept
{
    // A broken connection stays readable at its end: watched, it would wake us without pause.
    CThreadShare& thread = threadShare;
    if (thread.displayWatch == 0 || CPlatform::get().fileDescriptor() >= 0)
        return;
    thread.loop->unwatchDescriptor(thread.displayWatch);
    thread.displayWatch = 0;
}

CEditorRunLoop::CHostShare::CCallScope::CCallScope()
{
    for (CEditorRunLoop* editor = threadShare.editors; editor; editor = editor->nextOnThread) {
        if (!editors.growToHold(count) || !owners.growToHold(count))
            throw std::bad_alloc();
        editors[count] = editor;
        owners[count++] = editor->owner;
    }
    for (std::int32_t i = 0; i < count; ++i)
        owners[i]->enterHostCall();
}

// An owner may stop its loop, and so destroy the share and the thread's back end, only here.
CEditorRunLoop::CHostShare::CCallScope::~CCallScope()
{
    for (std::int32_t i = 0; i < count; ++i)
        owners[i]->leaveHostCall();
}

// Nothing of the share is used once the call scope ends.
void CEditorRunLoop::CHostShare::serve()
{
    const CCallScope call;
    threadShare.loop->pump();
    // Events read off the connection while the timers ran wait in the queue: the descriptor
    // does not tell of them.
    CPlatform& platform = CPlatform::get();
    platform.dispatchQueued();
    forgetBrokenDescriptor();
    for (std::int32_t i = 0; i < call.count; ++i)
        if (call.editors[i]->hostShare == this)
            call.editors[i]->owner->onRunLoopTick();
    platform.displayIfNeeded();
}

// --- The thread's share

bool CEditorRunLoop::CThreadShare::join() noexcept
{
    if (users == 0) {
        loop = CRunLoop::current();
        if (!loop) {
            loop = madeLoop = new (std::nothrow) CRunLoop();
            if (!loop) {
                logProblem("The editor cannot open: no memory for its run loop.");
                return false;
            }
        }
    }
    ++users;
    if (!CPlatform::isInstalled()) {
        // Without a display the editor cannot open: the back end says so, and why.
        display = CX11Platform::open(nullptr).release();
        if (!display) {
            leave();
            return false;
        }
        CPlatform::install(display);
    }
    const int fd = CPlatform::get().fileDescriptor();
    if (displayWatch == 0 && fd >= 0)
        displayWatch = loop->watchDescriptor(fd, onDisplayReadable, nullptr);
    return true;
}

void CEditorRunLoop::CThreadShare::onDisplayReadable(int, void*) { CPlatform::get().dispatchPending(); }

void CEditorRunLoop::CThreadShare::leave() noexcept
{
    if (--users > 0)
        return;
    if (displayWatch != 0)
        loop->unwatchDescriptor(std::exchange(displayWatch, 0));
    // The windows of the editors are gone: the back end and then the loop can go.
    delete display;
    display = nullptr;
    delete madeLoop;
    madeLoop = nullptr;
    loop = nullptr;
}

// --- The editor's loop

bool CEditorRunLoop::start(IRunLoop& hostLoop, CEditorRunLoopOwner& owner_)
{
    static_assert(std::is_trivially_destructible_v<CThreadShare>);
    if (hostShare || !threadShare.join())
        return false;
    hostShare = CHostShare::join(hostLoop);
    if (!hostShare) {
        threadShare.leave();
        return false;
    }
    owner = &owner_;
    nextOnThread = threadShare.editors;
    threadShare.editors = this;
    return true;
}

void CEditorRunLoop::stop() noexcept
{
    if (!hostShare)
        return;
    for (CEditorRunLoop** link = &threadShare.editors; *link; link = &(*link)->nextOnThread) {
        if (*link == this) {
            *link = nextOnThread;
            break;
        }
    }
    nextOnThread = nullptr;
    owner = nullptr;
    std::exchange(hostShare, nullptr)->leave();
    threadShare.leave();
}

} // namespace zel
