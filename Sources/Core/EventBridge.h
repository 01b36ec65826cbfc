#pragma once

#include "Core/AttrValue.h"
#include "Core/CheckedObject.h"
#include "Core/Object.h"

namespace zel {

class CError;

// Carries calls to the thread that owns a thread context. postEvent copies the parameter set
// before it returns and later, on the owner's thread, hands the copy to the owner's
// CObjectEventBridgeHandler::handleBridgedEvent. Any thread may post.
class CObjectEventBridge : public CCheckedObject {
public:
    // An error when the call cannot be queued (no memory, or the owner's thread is gone): then
    // it never runs.
    [[nodiscard]] virtual CError* postEvent(const CAttrMap& params) = 0;
};

// The object that receives what a bridge carries, on the bridge's thread.
class CObjectEventBridgeHandler : public CObject {
public:
    // Runs the event "listener-proc" on the object named by "listener", when that object
    // still has the id "listener-id"; a call for an object that is gone or was replaced under
    // the same name is dropped without a message.
    [[nodiscard]] virtual CError* handleBridgedEvent(CAttrMap& params);

private:
    // The last listener found, while no object was named, removed or destroyed since: a
    // timer's ticks reach the same listener again and again.
    CString lastListenerName;
    CObject* lastListener = nullptr;
    std::uint64_t lastListenerSerial = 0;
};

} // namespace zel
