// The registry messages of the parameter interface base: program and preset lists, program
// changes and renames, presets and banks in both directions, the default preset and A/B.

#include "Other/ParamInterfaceBase.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/LinkMessages.h"
#include "Core/Error.h"
#include "Core/StringArray.h"
#include "Core/WriteSeqBuffer.h"
#include "Other/ParamInterfaceMessages.h"

namespace zel {

// Returns null with `registry` set on success. It tells two cases apart: no entry at all (never
// listened or already unlistened), and an entry whose name found no registry, which
// `listenRegistry` keeps on purpose.
CError* CParamInterfaceBase::getRegistry(std::int32_t listenId, CAudioParamRegistry*& registry)
{
    // The lock is held only for the lookup.
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const auto* node = registryListeners.find(listenId);
    registry = node ? node->value.registry : nullptr;
    if (registry)
        return nullptr;
    // The id is printed as unsigned, so an id with the top bit set, e.g. 0x80000001, shows as
    // 2147483649 rather than as a negative number.
    const CString id = CString::fromInt(std::int64_t(std::uint32_t(listenId)));
    if (!node)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' found.", id);
    return addError(nullptr, ZEL_HERE, getFullName(),
                    "@zelstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '%1' is NULL.", id);
}

template <typename... Fields>
CError* CParamInterfaceBase::readRegistryRequest(CAudioParamRegistry*& registry, std::uint32_t& listenId,
                                                 Fields&... fields)
{
    // The listen id is read and its registry found before any further field is read.
    CError* error = readLinkField(getReader(), listenId);
    if (!error)
        error = getRegistry(std::int32_t(listenId), registry);
    ((error = error ? error : readLinkField(getReader(), fields)), ...);
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

// For requests that carry only a listen id. The action runs only after the registry is found and
// returns nothing, so from then on the request counts as handled.
template <typename Action>
CError* CParamInterfaceBase::onRegistry(Action action)
{
    std::uint32_t listenId = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = readRegistryRequest(registry, listenId))
        return error;
    action(*registry);
    return nullptr;
}

void CParamInterfaceBase::sendRegistryUpdate(std::int32_t listenId, CAudioParamRegistry& registry, std::uint32_t kind)
{
    // Only the master registry has a factory list to announce; for any other registry nothing is
    // sent for that kind.
    const bool factory = kind == kRegistryListFactory;
    if (factory && !registry.isMaster())
        return;
    CStringArray names;
    std::int32_t current = -1;
    registry.getProgramNames(factory, names, current);
    CWriteSeqBuffer message;
    // Fields in order: listen id, kind, registry id, current index, then the names. A write error
    // is passed on so that `sendMessage` drops the message.
    CError* error = linkmsg::kUpdateRegistry.write(message, std::uint32_t(listenId), kind, registry.getId(), current);
    if (!error)
        error = writeLinkStrings(message, names);
    // The reply goes to the client named by the upper 16 bits of the listen id.
    sendMessage(linkIdClient(std::uint32_t(listenId)), message, error);
}

// Runs on the thread of the change, inside the notifier. It uses only the registry kept in the
// listener and takes no mutex of the owner.
void CParamInterfaceBase::CRegistryListener::update(const CUpdateMessage*)
{
    // The factory list never changes: only the programs are announced.
    if (registry)
        owner->sendRegistryUpdate(listenId, *registry, kRegistryListPrograms);
}

template <typename Write>
void CParamInterfaceBase::sendRegistryData(std::uint32_t listenId, std::uint32_t tag, bool isPreset, Write write)
{
    const std::int32_t clientId = linkIdClient(listenId);
    CWriteSeqBuffer message;
    // The listen id, tag and preset flag let the editor match the answer to its request.
    CError* error = linkmsg::kRegistryData.write(message, listenId, tag, isPreset);
    if (!error)
        error = write(message);
    if (!error) {
        sendMessage(clientId, message, nullptr);
        return;
    }
    // What was written would end short in the editor's reader: say that the request failed.
    // The editor asks for a preset or a bank to save it (to a file, a bank, or as the default).
    showErrorMessage(isPreset ? "A preset is not saved: the plug-in could not hand its values to the editor whole."
                              : "A bank is not saved: the plug-in could not hand its presets to the editor whole.",
                     addError(error, ZEL_HERE, getFullName()));
    // Cleared so that the failure message does not follow the part already written.
    message.clear();
    error = linkmsg::kRegistryDataFailed.write(message, listenId, tag, isPreset);
    sendMessage(clientId, message, error);
}

CError* CParamInterfaceBase::listenRegistry()
{
    CString name;
    std::uint32_t listenId = 0;
    if (CError* error = linkmsg::kListenRegistry.read(getReader(), name, listenId))
        return addError(error, ZEL_HERE, getFullName());

    std::lock_guard<std::recursive_mutex> guard(mutex);
    const std::int32_t id = std::int32_t(listenId);
    // A repeated listen id is ignored and gets no further update.
    if (registryListeners.find(id))
        return nullptr;
    CRegistryListener& listener = registryListeners[id];
    listener.owner = this;
    listener.listenId = id;
    // A name that finds no registry keeps its entry: later requests learn that it is empty.
    listener.registry = dynamic_cast<CAudioParamRegistry*>(getParamCollector()->findRegistry(name));
    if (!listener.registry)
        return nullptr;
    // The listener is attached before the first updates are sent, so a change made after attaching
    // is announced by the listener.
    listener.setNotifier(listener.registry, 0);
    // The program list goes out first, then the factory list; the factory list is sent only for
    // the master registry.
    sendRegistryUpdate(id, *listener.registry, kRegistryListPrograms);
    sendRegistryUpdate(id, *listener.registry, kRegistryListFactory);
    return nullptr;
}

CError* CParamInterfaceBase::unlistenRegistry()
{
    std::uint32_t listenId = 0;
    if (CError* error = linkmsg::kUnlistenRegistry.read(getReader(), listenId))
        return addError(error, ZEL_HERE, getFullName());
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // An unknown id does nothing. The listener is detached before its entry is erased.
    if (auto* node = registryListeners.find(std::int32_t(listenId))) {
        node->value.setNotifier(nullptr);
        registryListeners.erase(node);
    }
    return nullptr;
}

// The requests below find the registry first and read their other fields after, so that a
// request to an unknown registry reads nothing more.

CError* CParamInterfaceBase::setCurrentProgram()
{
    std::uint32_t listenId = 0, index = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = readRegistryRequest(registry, listenId, index))
        return error;
    // The index arrives unsigned and is passed on as a signed value.
    registry->setCurrentProgram(std::int32_t(index), this);
    return nullptr;
}

CError* CParamInterfaceBase::renamePreset()
{
    std::uint32_t listenId = 0, index = 0;
    CString name;
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = readRegistryRequest(registry, listenId, index, name))
        return error;
    registry->setProgramName(std::int32_t(index), name, this);
    return nullptr;
}

CError* CParamInterfaceBase::activateFactoryPreset()
{
    std::uint32_t listenId = 0, index = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = readRegistryRequest(registry, listenId, index))
        return error;
    registry->activateFactoryPreset(std::int32_t(index));
    return nullptr;
}

CError* CParamInterfaceBase::activatePreset()
{
    std::uint32_t listenId = 0;
    std::int32_t group = 0;
    CAudioParamRegistry* registry = nullptr;
    // Order on the wire: listen id, group, then the preset body, which the registry reads itself.
    if (CError* error = readRegistryRequest(registry, listenId, group))
        return error;
    // The registry reads the preset straight from the message.
    if (CError* error = registry->activatePreset(getReader(), false, group))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamInterfaceBase::requestPreset()
{
    std::uint32_t listenId = 0, tag = 0;
    bool fromFactory = false;
    std::int32_t index = 0, group = 0;
    CAudioParamRegistry* registry = nullptr;
    // Fields in order: listen id, tag, factory flag, index, group.
    if (CError* error = readRegistryRequest(registry, listenId, tag, fromFactory, index, group))
        return error;
    // The lambda runs inside `sendRegistryData`, before this handler returns. A failure to acquire
    // the preset reaches the editor as "registry-data-failed", and the handler itself returns no
    // error.
    sendRegistryData(listenId, tag, true,
                     [&](COutputStream& out) { return registry->acquirePreset(fromFactory, index, group, out); });
    return nullptr;
}

CError* CParamInterfaceBase::requestBank()
{
    std::uint32_t listenId = 0, tag = 0;
    bool fromFactory = false;
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = readRegistryRequest(registry, listenId, tag, fromFactory))
        return error;
    sendRegistryData(listenId, tag, false, [&](COutputStream& out) { return registry->acquireBank(fromFactory, out); });
    return nullptr;
}

CError* CParamInterfaceBase::setDefaultPreset()
{
    // After the listen id, the registry reads the preset from the same reader. Whatever the
    // registry reports is not returned.
    return onRegistry([this](CAudioParamRegistry& registry) { registry.setDefaultPreset(getReader()); });
}

CError* CParamInterfaceBase::activateDefaultPreset()
{
    return onRegistry([](CAudioParamRegistry& registry) { registry.activateDefaultPreset(); });
}

CError* CParamInterfaceBase::exchangeShadowPreset()
{
    return onRegistry([](CAudioParamRegistry& registry) { registry.exchangeShadowPreset(); });
}

CError* CParamInterfaceBase::updateShadowPreset()
{
    return onRegistry([](CAudioParamRegistry& registry) { registry.updateShadowPreset(); });
}

} // namespace zel
