#include "Audio/VST/VstHostRunLoop.h"

#include "Audio/VST/VstHostEntry.h"
#include "Audio/VST/VstObject.h"

#include <cstdint>
#include <new>

namespace zel::vst {

using namespace linux_host;

class CHostRunLoopLink::CHandler final : public CVstObject<ITimerHandler, IEventHandler> {
public:
    explicit CHandler(CHostRunLoopClient& client) noexcept : client(&client) {}

    void onTimer() override
    {
        call("onTimer", "A tick of the host's timer was not handled", "the next tick is handled as usual",
             [this] { client->onHostTimer(); });
    }
    void onFDIsSet(FileDescriptor fd) override
    {
        call("onFDIsSet", "Events of the editor's display were not handled",
             "the next ones are handled as usual", [this, fd] { client->onHostDescriptor(fd); });
    }

    void forgetClient() noexcept { client = nullptr; }

private:
    // Nothing thrown leaves into the host's loop. A fault that comes back at every call is
    // logged at its 1st, 2nd, 4th, 8th... time.
    template <typename Call>
    void call(const char* name, const char* whatFailed, const char* outcome, Call&& callClient) noexcept
    {
        // The client may stop the link, and so drop this handler, while it runs.
        addRef();
        if (client) {
            try {
                callClient();
            } catch (...) {
                ++failures;
                if ((failures & (failures - 1)) == 0)
                    logFailedHostCall(name, whatFailed, outcome);
            }
        }
        release();
    }

    CHostRunLoopClient* client;
    std::uint32_t failures = 0;
};

bool CHostRunLoopLink::start(IRunLoop& hostLoop, CHostRunLoopClient& client, TimerInterval milliseconds)
{
    if (loop)
        return false;
    handler = new (std::nothrow) CHandler(client);
    if (!handler)
        return false;
    if (hostLoop.registerTimer(handler, milliseconds) != kResultOk) {
        handler->forgetClient();
        handler->release();
        handler = nullptr;
        return false;
    }
    assignReference(loop, &hostLoop);
    return true;
}

bool CHostRunLoopLink::setTimerInterval(TimerInterval milliseconds)
{
    if (!loop)
        return false;
    loop->unregisterTimer(handler);
    return loop->registerTimer(handler, milliseconds) == kResultOk;
}

bool CHostRunLoopLink::watchDescriptor(FileDescriptor fd)
{
    if (!loop || watching || fd < 0)
        return false;
    watching = loop->registerEventHandler(handler, fd) == kResultOk;
    return watching;
}

void CHostRunLoopLink::stopWatchingDescriptor() noexcept
{
    if (loop && watching)
        loop->unregisterEventHandler(handler);
    watching = false;
}

void CHostRunLoopLink::stop() noexcept
{
    if (!loop)
        return;
    handler->forgetClient();
    stopWatchingDescriptor();
    loop->unregisterTimer(handler);
    handler->release();
    handler = nullptr;
    assignReference(loop, static_cast<IRunLoop*>(nullptr));
}

} // namespace zel::vst
