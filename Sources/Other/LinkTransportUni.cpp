/*
 * Connects editors to a processor inside one process. The processor-side connector hands out
 * client ids, keeps the registered clients in a map, and queues outgoing blocks per client. Its
 * `queueLock` guards that map and the queues. Each editor-side connector finds the base connector
 * by path from the processor's root and registers in `init`. It sends synchronously through
 * `processClientData` and fetches its queue on a run-loop timer whose rate is set by the "fps"
 * attribute. A client must unregister, either in `detachFromParent` or in its destructor, and stop
 * its timer. A base connector that goes first clears the pointer in every client.
 */
#include "Other/LinkTransportUni.h"

#include "Core/Error.h"

#include <cmath>

namespace zel {

// --- CParamInterfaceBaseConnectorUni

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni()
{
    // The lock is held while the clients are told, so none can unregister halfway through this
    // loop.
    CSpinLockGuard hold(queueLock);
    for (const auto& entry : clients)
        entry.value->forgetBaseConnector();
}

std::int32_t CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* client)
{
    CSpinLockGuard hold(queueLock);
    // `idCounter` starts at -1, so the first client gets 0 and each later one the next integer.
    const std::int32_t id = ++idCounter;
    (void)clients.set(id, client); // without memory the client hears nothing, as one gone
    return id;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(std::int32_t clientId)
{
    CSpinLockGuard hold(queueLock);
    // The client is erased and its queue dropped under one hold of the lock. `sendToClient` checks
    // registration under the same lock, so nothing can be queued for this id after its queue is
    // freed.
    clients.erase(clientId);
    dropClientQueue(clientId);
}

void CParamInterfaceBaseConnectorUni::sendToClient(std::int32_t clientId, CByteBuffer& block)
{
    CSpinLockGuard hold(queueLock);
    // A block for an id that is not registered is not queued and stays with the caller.
    if (clientId != kAllClients) {
        if (clients.find(clientId))
            queueClientData(clientId, block);
        return;
    }
    // Every client but the last gets a copy; the last one takes the block itself.
    for (auto* node = clients.first(); node; node = node->next()) {
        // With three clients, the first two each get a copy and the third takes the original by
        // move, so the block is copied one time fewer than there are clients. With no clients,
        // nothing is queued.
        if (!node->next()) {
            queueClientData(node->key, block);
            break;
        }
        CByteBuffer copy(block);
        queueClientData(node->key, copy);
    }
}

// --- CParamInterfaceClientConnectorUni

void CParamInterfaceClientConnectorUni::initClassInfo(ClassInfo& info)
{
    CParamInterfaceClientConnector::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "fps", CParamInterfaceClientConnectorUni, attrFps);
    ZEL_EVENT_HANDLER(info, "timer", CParamInterfaceClientConnectorUni, onTimer);
}

CParamInterfaceClientConnectorUni::~CParamInterfaceClientConnectorUni()
{
    // The timer stops before anything else, so the timer callback, which holds this object as its
    // context, cannot fire into a half-destroyed connector.
    stopTimer();
    if (baseConnector)
        baseConnector->unregisterClient(clientId);
}

CError* CParamInterfaceClientConnectorUni::init()
{
    // The base class's `init` notes the owner thread that runs incoming blocks. That must happen
    // before registering, since blocks may be queued as soon as an id exists.
    if (CError* error = CParamInterfaceClientConnector::init())
        return addError(error, ZEL_HERE, getFullName());

    // The editor's root points at the editor's own field that holds the processor's root.
    CObject* processorRoot = getRoot();
    // The attribute holds the address of a field, so the processor's root is read through it at
    // init time. An unset field or a null root falls back to this tree's root.
    if (const CAttrValue* pointer = processorRoot->getAttrs().get("BaseConnectorRootPtr")) {
        auto* field = static_cast<CObject* const*>(pointer->getPtr());
        if (field && *field)
            processorRoot = *field;
    }

    CParamInterfaceBaseConnectorUni* found = nullptr;
    if (CError* error = processorRoot->findObjectChecked(found, getAttrString("base-connector")))
        return addError(error, ZEL_HERE, getFullName());
    baseConnector = found;
    // From here on, the base connector may queue blocks for this id and may clear `baseConnector`
    // when it is destroyed.
    clientId = found->registerClient(this);
    return nullptr;
}

void CParamInterfaceClientConnectorUni::detachFromParent()
{
    stopTimer();
    // `baseConnector` is nulled, so the destructor does not unregister the same id a second time.
    if (baseConnector) {
        baseConnector->unregisterClient(clientId);
        baseConnector = nullptr;
    }
    CParamInterfaceClientConnector::detachFromParent();
}

bool CParamInterfaceClientConnectorUni::sendToBase(const CByteBuffer& block)
{
    if (!baseConnector)
        return false;
    // The sender hears only that the message failed; the log keeps why.
    CError* error = baseConnector->processClientData(block);
    // The message has already run on the processor's thread by the time the call returns. Only
    // success or failure reaches the caller, and any error goes to `showErrorMessage`.
    const bool handled = error == nullptr;
    showErrorMessage("The plug-in could not do what its editor asked; the editor is told that it failed.", error);
    return handled;
}

CError* CParamInterfaceClientConnectorUni::poll()
{
    CByteBuffer block;
    // `takeClientData` empties `block` first and `pushBaseData` moves it out, so one buffer serves
    // the whole drain. The loop stops when the queue is empty or the base connector has gone.
    while (baseConnector && baseConnector->takeClientData(clientId, block))
        pushBaseData(block);
    return nullptr;
}

CError* CParamInterfaceClientConnectorUni::attrFps(CAttrValue& value)
{
    const double fps = value.getDouble();
    // A timer that has already been installed keeps its own loop, so a rate change reuses that
    // loop rather than the current thread's.
    CRunLoop* loop = timerLoop ? timerLoop : CRunLoop::current();
    if (!loop)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CParamInterfaceClientConnectorUni_attrFps_NoRunLoop No run loop on this thread: the link cannot be polled.");
    stopTimer();
    // Zero, negative, NaN and infinite rates all stop polling; `!(fps > 0.0)` is true for NaN as
    // well.
    if (!(fps > 0.0) || !std::isfinite(fps))
        return nullptr;
    // For example, fps 30 gives a first delay and repeat interval of 1/30 ≈ 0.033 s.
    const double interval = 1.0 / fps;
    if (const int status = loop->installTimer(interval, interval, timerFired, this, timer))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CParamInterfaceClientConnectorUni_attrFps_TimerError Unable to install the polling timer (status %1).",
                        CString::fromInt(status));
    timerLoop = loop;
    return nullptr;
}

CError* CParamInterfaceClientConnectorUni::onTimer()
{
    // The poll moves newly queued blocks into `incoming`, and `runIncoming` then runs those
    // together with any pushed earlier from other threads.
    CError* error = poll();
    // Blocks pushed from other threads since the last tick run here, on this thread.
    runIncoming();
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

// The run loop calls this with `this` as the context, and the tick goes through the event system
// as "timer", so it reaches `onTimer`.
void CParamInterfaceClientConnectorUni::timerFired(CRunLoopTimerRef, void* context)
{
    showErrorMessage("The editor missed a turn of taking what the plug-in sent it; it takes it at the next turn.",
                     static_cast<CParamInterfaceClientConnectorUni*>(context)->runEvent("timer"));
}

void CParamInterfaceClientConnectorUni::stopTimer() noexcept
{
    if (timer && timerLoop)
        timerLoop->removeTimer(timer);
    // `timerLoop` is kept, so a later "fps" installs its timer on the same loop.
    timer = 0;
}

} // namespace zel
