#pragma once

// A plug-in's share of the host's Linux run loop: one repeating timer and one watched file
// descriptor, both delivered on the host's user-interface thread.

#include "Audio/VST/VstViewInterfaces.h"

namespace zel::vst {

// What the host's run loop drives.
class CHostRunLoopClient {
public:
    virtual void onHostTimer() = 0;
    // The descriptor is readable.
    virtual void onHostDescriptor(linux_host::FileDescriptor fd) = 0;

protected:
    ~CHostRunLoopClient() = default;
};

// Registers one timer handler and, when asked, one event handler on a descriptor with the host
// and forwards their calls to a client until stopped. The handlers are objects of their own:
// a host that keeps a reference to one after stop() reaches a handler that does nothing.
class CHostRunLoopLink {
public:
    CHostRunLoopLink() noexcept = default;
    ~CHostRunLoopLink() { stop(); }
    CHostRunLoopLink(const CHostRunLoopLink&) = delete;
    CHostRunLoopLink& operator=(const CHostRunLoopLink&) = delete;

    // Registers the timer with the host. False, with nothing left registered, when running
    // already, out of memory, or when the host refuses it.
    bool start(linux_host::IRunLoop& loop, CHostRunLoopClient& client, linux_host::TimerInterval milliseconds);
    // Registers the timer again with another period; false (and no timer) when the host
    // refuses it, or when not running.
    bool setTimerInterval(linux_host::TimerInterval milliseconds);
    // Registers the event handler on the descriptor while running; false when the host refuses
    // it (hosts may refuse a descriptor that is watched already) or one is watched already.
    bool watchDescriptor(linux_host::FileDescriptor fd);
    // Unregisters; the client is not called again. Safe from inside one of its calls.
    void stop() noexcept;
    // Unregisters the descriptor's handler only (the descriptor is of no more use); the
    // timer goes on. Safe from inside one of the client's calls.
    void stopWatchingDescriptor() noexcept;
    bool isRunning() const noexcept { return loop != nullptr; }
    bool watchesDescriptor() const noexcept { return watching; }

private:
    class CHandler;

    linux_host::IRunLoop* loop = nullptr; // holds a reference while running
    CHandler* handler = nullptr;
    bool watching = false;
};

} // namespace zel::vst
