#include "EditorTestSupport.h"

#include <poll.h>

#include <algorithm>

namespace zel::test {

namespace {

template <typename List, typename Handler>
auto findHandler(List& list, Handler* handler)
{
    return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.handler == handler; });
}

template <typename List, typename Handler>
tresult forgetHandler(List& list, Handler* handler)
{
    const auto it = findHandler(list, handler);
    if (it == list.end())
        return kResultFalse;
    list.erase(it);
    handler->release();
    return kResultOk;
}

} // namespace

CTestRunLoop::~CTestRunLoop()
{
    for (const CTimer& timer : timers)
        timer.handler->release();
    for (const CWatch& watch : watches)
        watch.handler->release();
}

tresult CTestRunLoop::registerEventHandler(linux_host::IEventHandler* handler, linux_host::FileDescriptor fd)
{
    if (!handler || fd < 0 || refuseEventHandlers)
        return kResultFalse;
    handler->addRef();
    watches.push_back({ handler, fd });
    return kResultOk;
}

tresult CTestRunLoop::unregisterEventHandler(linux_host::IEventHandler* handler)
{
    return forgetHandler(watches, handler);
}

tresult CTestRunLoop::registerTimer(linux_host::ITimerHandler* handler, linux_host::TimerInterval milliseconds)
{
    if (!handler || milliseconds == 0 || refuseTimers)
        return kResultFalse;
    handler->addRef();
    timers.push_back({ handler, milliseconds, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds) });
    return kResultOk;
}

tresult CTestRunLoop::unregisterTimer(linux_host::ITimerHandler* handler) { return forgetHandler(timers, handler); }

void CTestRunLoop::callTimer(linux_host::ITimerHandler* handler)
{
    const auto it = findHandler(timers, handler);
    if (it == timers.end())
        return;
    it->due = std::chrono::steady_clock::now() + std::chrono::milliseconds(it->milliseconds);
    handler->onTimer();
}

void CTestRunLoop::callWatch(linux_host::IEventHandler* handler, linux_host::FileDescriptor fd)
{
    if (findHandler(watches, handler) == watches.end())
        return;
    ++descriptorCalls;
    handler->onFDIsSet(fd);
}

void CTestRunLoop::fire()
{
    for (const CTimer& timer : std::vector<CTimer>(timers))
        callTimer(timer.handler);
    for (const CWatch& watch : std::vector<CWatch>(watches))
        callWatch(watch.handler, watch.fd);
}

void CTestRunLoop::run(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + duration;
    // Kept across the rounds: the host loop's own work stays small beside the editor's.
    std::vector<pollfd> fds;
    std::vector<CWatch> watched;
    std::vector<linux_host::ITimerHandler*> due;
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        ++rounds;
        Clock::time_point wake = end;
        for (const CTimer& timer : timers)
            wake = std::min(wake, timer.due);
        fds.clear();
        for (const CWatch& watch : watches)
            fds.push_back({ watch.fd, POLLIN, 0 });
        // Rounded up: a wait cut down to 0 ms would spin through the last millisecond.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        if (::poll(fds.data(), fds.size(), int(std::max<long long>(wait, 0))) > 0) {
            watched.assign(watches.begin(), watches.end());
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    callWatch(watched[i].handler, watched[i].fd);
        }
        now = Clock::now();
        due.clear();
        for (const CTimer& timer : timers)
            if (timer.due <= now)
                due.push_back(timer.handler);
        for (linux_host::ITimerHandler* handler : due)
            callTimer(handler);
    }
}

bool isExpectedStartLine(const std::string& line)
{
    static const char* const expected[] = { "Initializing application...", "loadXMLData \"", "CAudioWrapper init time: ",
                                            "Dynamic palette init time ", "Open window on: ", "First render time: ",
                                            "getAlignedImageCoords CLIP 0 // " };
    return std::any_of(std::begin(expected), std::end(expected),
                       [&](const char* start) { return line.starts_with(start); });
}

} // namespace zel::test
