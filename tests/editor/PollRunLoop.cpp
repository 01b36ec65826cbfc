/*
 * A poll()-based run loop for tests that holds a reference on each registered timer and descriptor
 * handler until it is unregistered or the loop is destroyed. run() repeats one pass until the
 * deadline: it finds the earliest of the deadline and any timer's due time, polls every watched
 * descriptor with that as the timeout, dispatches the ready descriptors and then fires the due
 * timers. Callbacks may change the registrations mid-pass, so dispatch walks copies and checks
 * each handler is still registered before calling it. timerCalls and descriptorCalls count every
 * callback made.
 */
#include "PollRunLoop.h"

#include <poll.h>

#include <algorithm>

namespace zel::test {

// Drops the reference taken at registration for each handler still registered.
CPollRunLoop::~CPollRunLoop()
{
    for (const CTimer& timer : timers)
        timer.handler->release();
    for (const CWatch& watch : watches)
        watch.handler->release();
}

tresult CPollRunLoop::registerEventHandler(linux_host::IEventHandler* handler, linux_host::FileDescriptor fd)
{
    // A null handler or negative descriptor is refused before addRef, so a failed call holds no
    // reference.
    if (!handler || fd < 0)
        return kInvalidArgument;
    handler->addRef();
    // Duplicates are kept. Each unregister call removes only the first entry for that handler.
    watches.push_back({ handler, fd });
    return kResultOk;
}

tresult CPollRunLoop::unregisterEventHandler(linux_host::IEventHandler* handler)
{
    // No match returns kResultFalse without a release, so only references this loop took are ever
    // dropped.
    const auto it = std::find_if(watches.begin(), watches.end(), [&](const CWatch& w) { return w.handler == handler; });
    if (it == watches.end())
        return kResultFalse;
    watches.erase(it);
    handler->release();
    return kResultOk;
}

tresult CPollRunLoop::registerTimer(linux_host::ITimerHandler* handler, linux_host::TimerInterval milliseconds)
{
    if (!handler || milliseconds == 0)
        return kInvalidArgument;
    handler->addRef();
    const std::chrono::milliseconds interval(milliseconds);
    // The first firing is one interval after registration, not at once.
    timers.push_back({ handler, interval, Clock::now() + interval });
    return kResultOk;
}

tresult CPollRunLoop::unregisterTimer(linux_host::ITimerHandler* handler)
{
    const auto it = std::find_if(timers.begin(), timers.end(), [&](const CTimer& t) { return t.handler == handler; });
    if (it == timers.end())
        return kResultFalse;
    timers.erase(it);
    handler->release();
    return kResultOk;
}

void CPollRunLoop::run(std::chrono::milliseconds duration)
{
    const Clock::time_point end = Clock::now() + duration;
    // A zero or negative duration runs no pass at all.
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        Clock::time_point wake = end;
        for (const CTimer& timer : timers)
            wake = std::min(wake, timer.due);
        std::vector<pollfd> fds;
        for (const CWatch& watch : watches)
            fds.push_back({ watch.fd, POLLIN, 0 });
        // duration_cast truncates, so a timer 15.7 ms away gives a 15 ms timeout and the loop
        // simply goes round again. An overdue timer gives a negative wait, clamped to 0 so poll
        // returns at once.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
        // With no watches, poll only sleeps. A result of 0 or -1 skips dispatch.
        if (::poll(fds.data(), fds.size(), int(std::max<long long>(wait, 0))) > 0) {
            // Handlers may unregister themselves or others: look each one up again.
            for (const pollfd& fd : fds) {
                // POLLHUP and POLLERR are reported without being requested, so a closed or failed
                // descriptor still reaches its handler.
                if (!(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // Iterating a copy keeps the loop valid while callbacks erase entries. The any_of
                // check skips a handler that an earlier callback in this pass unregistered.
                for (const CWatch& watch : std::vector<CWatch>(watches)) {
                    if (watch.fd == fd.fd && std::any_of(watches.begin(), watches.end(), [&](const CWatch& w) {
                            return w.handler == watch.handler;
                        })) {
                        ++descriptorCalls;
                        watch.handler->onFDIsSet(fd.fd);
                    }
                }
            }
        }
        // The clock is read again after poll and the callbacks, so due times are compared against
        // the time actually reached.
        now = Clock::now();
        for (const CTimer& timer : std::vector<CTimer>(timers)) {
            auto it = std::find_if(timers.begin(), timers.end(), [&](const CTimer& t) { return t.handler == timer.handler; });
            if (it == timers.end() || it->due > now)
                continue;
            // The next due time counts from now, not from the old due time: due at 100 ms with
            // interval 10, fired at 103, next due is 113. Each timer therefore fires at most once
            // per pass, with no catch-up bursts.
            it->due = now + it->interval;
            ++timerCalls;
            timer.handler->onTimer();
        }
    }
}

} // namespace zel::test
