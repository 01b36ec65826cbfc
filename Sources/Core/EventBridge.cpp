#include "Core/EventBridge.h"

#include "Core/Error.h"
#include "Core/Globals.h"

namespace zel {

CError* CObjectEventBridgeHandler::handleBridgedEvent(CAttrMap& params)
{
    const CAttrValue* listenerName = params.get("listener");
    const CString& name = listenerName ? listenerName->getString() : emptyString;
    const std::uint64_t serial = structureSerial();
    if (serial != lastListenerSerial || !(name == lastListenerName)) {
        lastListener = findObjectByPath(name);
        lastListenerName = name;
        lastListenerSerial = serial;
    }
    CObject* listener = lastListener;
    if (!listener)
        return nullptr;
    const CAttrValue* listenerId = params.get("listener-id");
    if (std::uint32_t(listenerId ? listenerId->getInt() : 0) != listener->getId())
        return nullptr;

    const CAttrValue* procValue = params.get("listener-proc");
    const CString proc = procValue ? procValue->getString() : emptyString; // the event may change params
    if (CError* error = listener->runEvent(proc, params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
