#include "Audio/VST/VstHostRunLoop.h"

#include "Audio/VST/VstObject.h"

#include <new>

namespace zel::vst {

using namespace linux_host;

class CHostRunLoopLink::CHandler final : public CVstObject<ITimerHandler, IEventHandler> {
public:
    explicit CHandler(CHostRunLoopClient& client) noexcept : client(&client) {}

    void onTimer() override
    {
        // The client may stop the link, and so drop this handler, while it runs.
        addRef();
        if (client)
            client->onHostTimer();
        release();
    }
    void onFDIsSet(FileDescriptor fd) override
    {
        addRef();
        if (client)
            client->onHostDescriptor(fd);
        release();
    }

    void forgetClient() noexcept { client = nullptr; }

private:
    CHostRunLoopClient* client;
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
