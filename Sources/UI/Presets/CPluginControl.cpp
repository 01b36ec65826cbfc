#include "UI/Presets/CPluginControl.h"

#include "Audio/AudioPreset.h"
#include "Core/ByteBuffer.h"
#include "Core/ClassInfo.h"
#include "Core/MemoryReader.h"
#include "Other/AudioInterfaceClient.h"

namespace zel {

void CPluginControlDefPresetListener::update(const CUpdateMessage*)
{
    CAttrMap params;
    owner->postBridgedEvent(emptyString, "default-preset-update", params);
}

void CPluginControl::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "default-preset-update", CPluginControl, onDefaultPresetUpdate);
    ZEL_EVENT_HANDLER(info, "on-ab", CPluginControl, onAb);
    ZEL_EVENT_HANDLER(info, "on-copy", CPluginControl, onCopy);
    ZEL_EVENT_HANDLER(info, "on-reset", CPluginControl, onReset);
}

CPluginControl::CPluginControl() : defaultPreset(std::make_unique<CAudioPreset>()) {}

CPluginControl::~CPluginControl() = default;

CError* CPluginControl::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.isRequired = true;
    defaultPreset = std::make_unique<CAudioPreset>();
    defaultPresetRead = false;
    loadDefaultPreset();

    const CString& registry = getAttrString("param-registry");
    if (registry.isEmpty())
        return nullptr;
    // Without a client there is no registry to follow; the reference has logged it.
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->listenRegistry(registry, this, listenId);
    return nullptr;
}

void CPluginControl::onRegistryListenStarted()
{
    listening = true;
    sendDefaultPreset();
}

CError* CPluginControl::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    defaultPresetListener.setStore(&appDataLocal, CString(kDefaultPresetEntry));
    return nullptr;
}

void CPluginControl::detachListeners()
{
    defaultPresetListener.setNotifier(nullptr);
    if (listening) {
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->unlistenRegistry(listenId);
        listening = false;
    }
    CObject::detachListeners();
}

void CPluginControl::loadDefaultPreset()
{
    CByteBuffer block;
    appDataLocal.readData(CString(kDefaultPresetEntry), block, kPresetBlockTag, CAudioPreset::kMaxBlockSize, false);
    if (block.isEmpty())
        return;
    auto fresh = std::make_unique<CAudioPreset>();
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    if (CError* error = fresh->read(reader)) {
        // A damaged entry leaves the last good preset in force, without a word.
        destroyError(error);
        return;
    }
    defaultPreset = std::move(fresh);
    defaultPresetRead = true;
}

CAudioInterfaceClient* CPluginControl::listeningClient()
{
    return listening ? interfaceClient.resolve() : nullptr;
}

void CPluginControl::sendDefaultPreset()
{
    if (!defaultPresetRead)
        return;
    if (CAudioInterfaceClient* client = listeningClient())
        client->setDefaultPreset(listenId, *defaultPreset);
}

CError* CPluginControl::onAb()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->exchangeShadowPreset(listenId);
    return nullptr;
}

CError* CPluginControl::onCopy()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->updateShadowPreset(listenId);
    return nullptr;
}

CError* CPluginControl::onReset()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->activateDefaultPreset(listenId);
    return nullptr;
}

CError* CPluginControl::onDefaultPresetUpdate()
{
    loadDefaultPreset();
    sendDefaultPreset();
    return nullptr;
}

} // namespace zel
