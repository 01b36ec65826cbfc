#pragma once

#include "Core/RunLoop.h"
#include "Other/LinkTransport.h"

namespace zel {

class CParamInterfaceClientConnectorUni;

// The processor side of a link within one process (class tag
// "other:param-interface-base-connector-uni"). Clients register for ids 0, 1, 2, ...,
// never reused by one base connector.
class CParamInterfaceBaseConnectorUni final : public CParamInterfaceBaseConnector {
public:
    static CObject* create() { return new CParamInterfaceBaseConnectorUni(); }

    // Clients still registered lose their reference to this connector: they stop polling
    // and their sends fail instead of reaching freed memory.
    ~CParamInterfaceBaseConnectorUni() override;

    void sendToClient(std::int32_t clientId, CByteBuffer& block) override;

    std::int32_t registerClient(CParamInterfaceClientConnectorUni* client);
    // Forgets the id and frees whatever was still queued for it.
    void unregisterClient(std::int32_t clientId);

private:
    std::int32_t idCounter = -1;
    CTreeMap<std::int32_t, CParamInterfaceClientConnectorUni*> clients; // guarded by queueLock
};

// The editor side of a link within one process (class tag
// "other:param-interface-client-connector-uni"). Attributes: "base-connector" (path of the
// base connector, resolved from the processor's root: the object whose address the editor
// root's pointer attribute "BaseConnectorRootPtr" points at, else this tree's own root) and
// "fps" (polling rate: a timer of the platform run loop of the thread that builds the tree).
class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
public:
    static CObject* create() { return new CParamInterfaceClientConnectorUni(); }
    static void initClassInfo(ClassInfo& info);

    ~CParamInterfaceClientConnectorUni() override;

    // Finds the base connector and registers with it.
    [[nodiscard]] CError* init() override;
    // Unregisters (dropping what is still queued for this client) and stops polling.
    void detachFromParent() override;

    bool sendToBase(const CByteBuffer& block) override;
    [[nodiscard]] CError* poll() override;

    // "fps": (re)starts the polling timer at that rate; a rate that is not above zero stops it.
    [[nodiscard]] CError* attrFps(CAttrValue& value);
    // "timer": one poll.
    [[nodiscard]] CError* onTimer();

    // The base connector goes away.
    void forgetBaseConnector() noexcept { baseConnector = nullptr; }

private:
    static void timerFired(CRunLoopTimerRef timer, void* context);
    void stopTimer() noexcept;

    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    CRunLoop* timerLoop = nullptr;
    CRunLoopTimerRef timer = 0;
};

} // namespace zel
