/*
 * The editor-side end of the link between an editor and its plug-in instance. Each request method
 * writes one message and hands it to the client connector ("client-connector"); the `on...`
 * handlers are registered as events that carry the processor's answers, and they pass each answer
 * to the listener stored under its listen id. `init` registers with the connector and gives the id
 * source the client id before any id is made, so every listen id and undo id carries this client;
 * it then asks for the undo history. Answers whose listen id has no local entry are dropped
 * without reading further.
 */
#include "Other/ParamInterfaceClient.h"

#include "Audio/AudioParamStorage.h"
#include "Audio/AudioPreset.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"
#include "Other/ParamInterfaceMessages.h"

namespace zel {

// --- Registry listener defaults

void CParamInterfaceRegistryListener::onRegistryUpdate(bool, const CString&, const CStringArray&, std::int32_t) {}

CError* CParamInterfaceRegistryListener::onPresetData(std::uint32_t, const CAudioPreset&) { return nullptr; }

CError* CParamInterfaceRegistryListener::onBankData(std::uint32_t, const CAudioPresetBank&) { return nullptr; }

void CParamInterfaceRegistryListener::onRegistryDataFailed(std::uint32_t, bool) {}

// --- The client

void CParamInterfaceClient::initClassInfo(ClassInfo& info)
{
    // The event names are the message names the processor side sends, so each answer arrives at
    // its handler.
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "update-undo-history", CParamInterfaceClient, onUpdateUndoHistory);
    ZEL_EVENT_HANDLER(info, "update-param-info", CParamInterfaceClient, onUpdateParamInfo);
    ZEL_EVENT_HANDLER(info, "update-param", CParamInterfaceClient, onUpdateParam);
    ZEL_EVENT_HANDLER(info, "update-registry", CParamInterfaceClient, onUpdateRegistry);
    ZEL_EVENT_HANDLER(info, "registry-data", CParamInterfaceClient, onRegistryData);
    ZEL_EVENT_HANDLER(info, "registry-data-failed", CParamInterfaceClient, onRegistryDataFailed);
}

CError* CParamInterfaceClient::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(connector, "client-connector", true))
        return addError(error, ZEL_HERE, getFullName());
    // The connector must be found before this call; `ids` gets the client id before any `nextId`,
    // so every id made afterwards carries it.
    clientId = connector->setClientObject(&endpoint);
    ids.setClientId(clientId);
    // The answer comes back as "update-undo-history" and fills `historyNames` and
    // `historyPosition`.
    requestUndoHistory();
    return nullptr;
}

// Unlistens are sent for every param and registry entry while the client object is still set on
// the connector, and only then is it cleared.
void CParamInterfaceClient::detachListeners()
{
    // The entries stay: they go with the client.
    for (const auto& node : paramListens)
        sendFields(linkmsg::kUnlistenParam, std::uint32_t(node.key));
    for (const auto& node : registryListens)
        sendFields(linkmsg::kUnlistenRegistry, std::uint32_t(node.key));
    if (connector)
        connector->clearClientObject();
    CObject::detachListeners();
}

// Returns true only when the message was written, moved into one block and accepted by the
// connector. A write failure is shown and nothing is sent; a missing connector or a refused block
// gives false with no message.
bool CParamInterfaceClient::sendRequest(CWriteSeqBuffer& message, CError* writeError)
{
    if (!writeError) {
        CByteBuffer block;
        writeError = message.moveTo(block);
        if (!writeError)
            return connector && connector->sendToBase(block);
    }
    showErrorMessage("A request of the editor to the plug-in could not be written; it is not sent.",
                     addError(writeError, ZEL_HERE, getFullName()));
    return false;
}

// --- Requests

void CParamInterfaceClient::requestUndoHistory()
{
    sendFields(linkmsg::kRequestUndoHistory, std::uint32_t(clientId));
}

std::uint32_t CParamInterfaceClient::listenParam(const CString& fullName, CParamInterfaceParamListener* listener)
{
    // The entry is stored before the request goes out, so the first "update-param-info" for this
    // id finds it.
    const std::uint32_t id = nextId(CLinkIdSource::kParamListen);
    CParamListen& entry = paramListens[std::int32_t(id)];
    entry.name = fullName;
    entry.listener = listener;
    sendFields(linkmsg::kListenParam, fullName, id);
    return id;
}

// Unknown ids are ignored. The entry is erased at once, so answers already on their way for this
// id are dropped by the handlers.
void CParamInterfaceClient::unlistenParam(std::uint32_t listenId)
{
    auto* node = paramListens.find(std::int32_t(listenId));
    if (!node)
        return;
    sendFields(linkmsg::kUnlistenParam, listenId);
    paramListens.erase(node);
}

void CParamInterfaceClient::changeParam(std::uint32_t listenId, const CAudioParamChange& change, std::uint32_t undoId)
{
    CWriteSeqBuffer message;
    // The listen id and undo id come first, then the change itself; an undo id of 0 names no open
    // record on the processor side.
    CError* error = linkmsg::kChangeParam.write(message, listenId, undoId);
    if (!error)
        error = CAudioParamStorage::saveChange(change, message);
    sendRequest(message, error);
}

void CParamInterfaceClient::resetParam(std::uint32_t listenId, std::int32_t group, std::int32_t element,
                                       std::uint32_t undoId, bool firstDefault)
{
    sendFields(linkmsg::kResetParam, listenId, group, element, undoId, firstDefault);
}

std::uint32_t CParamInterfaceClient::createUndoData(const CString& name, bool merge, std::uint32_t mergeKey)
{
    // The id is made here, not by the processor, so the caller can name it in `changeParam` and
    // `resetParam` straight away; those requests are sent after this one.
    const std::uint32_t id = nextId(CLinkIdSource::kUndo);
    sendFields(linkmsg::kCreateUndoData, id, name, merge, mergeKey);
    return id;
}

void CParamInterfaceClient::removeUndoData(std::uint32_t undoId) { sendFields(linkmsg::kRemoveUndoData, undoId); }

void CParamInterfaceClient::submitUndoData(std::uint32_t undoId, const CString& text)
{
    sendFields(linkmsg::kSubmitUndoData, undoId, text);
}

void CParamInterfaceClient::setUndoHistoryPos(std::uint32_t position)
{
    sendFields(linkmsg::kSetUndoHistoryPos, position);
}

void CParamInterfaceClient::listenRegistry(const CString& registryName, CParamInterfaceRegistryListener* listener,
                                           std::uint32_t& listenId)
{
    listenId = nextId(CLinkIdSource::kRegistryListen);
    CRegistryListen& entry = registryListens[std::int32_t(listenId)];
    entry.name = registryName;
    entry.listener = listener;
    sendFields(linkmsg::kListenRegistry, registryName, listenId);
    // Called after the request is sent, before any answer can have arrived.
    listener->onRegistryListenStarted();
}

void CParamInterfaceClient::unlistenRegistry(std::uint32_t listenId)
{
    auto* node = registryListens.find(std::int32_t(listenId));
    if (!node)
        return;
    sendFields(linkmsg::kUnlistenRegistry, listenId);
    registryListens.erase(node);
}

void CParamInterfaceClient::setCurrentProgram(std::uint32_t listenId, std::uint32_t program)
{
    sendFields(linkmsg::kSetCurrentProgram, listenId, program);
}

void CParamInterfaceClient::renamePreset(std::uint32_t listenId, std::uint32_t program, const CString& name)
{
    sendFields(linkmsg::kRenamePreset, listenId, program, name);
}

void CParamInterfaceClient::activateFactoryPreset(std::uint32_t listenId, std::uint32_t index)
{
    sendFields(linkmsg::kActivateFactoryPreset, listenId, index);
}

bool CParamInterfaceClient::activatePreset(std::uint32_t listenId, const CAudioPreset& preset, std::int32_t group)
{
    CWriteSeqBuffer message;
    CError* error = linkmsg::kActivatePreset.write(message, listenId, group);
    if (!error)
        error = preset.write(message);
    return sendRequest(message, error);
}

void CParamInterfaceClient::requestPreset(std::uint32_t listenId, std::uint32_t tag, bool fromFactory,
                                          std::int32_t index, std::int32_t group)
{
    sendFields(linkmsg::kRequestPreset, listenId, tag, fromFactory, index, group);
}

void CParamInterfaceClient::requestBank(std::uint32_t listenId, std::uint32_t tag, bool fromFactory)
{
    sendFields(linkmsg::kRequestBank, listenId, tag, fromFactory);
}

void CParamInterfaceClient::setDefaultPreset(std::uint32_t listenId, const CAudioPreset& preset)
{
    CWriteSeqBuffer message;
    CError* error = linkmsg::kSetDefaultPreset.write(message, listenId);
    if (!error)
        error = preset.write(message);
    sendRequest(message, error);
}

void CParamInterfaceClient::activateDefaultPreset(std::uint32_t listenId)
{
    sendFields(linkmsg::kActivateDefaultPreset, listenId);
}

void CParamInterfaceClient::exchangeShadowPreset(std::uint32_t listenId)
{
    sendFields(linkmsg::kExchangeShadowPreset, listenId);
}

void CParamInterfaceClient::updateShadowPreset(std::uint32_t listenId)
{
    sendFields(linkmsg::kUpdateShadowPreset, listenId);
}

// --- Answers

CError* CParamInterfaceClient::onUpdateUndoHistory()
{
    // Taken over only when complete and consistent, so the list and the position always agree.
    std::uint32_t position = 0;
    CStringArray names;
    CError* error = readLinkField(getReader(), position);
    if (!error)
        error = readLinkStrings(getReader(), names);
    // The position counts applied entries; the list starts with "Undo history start".
    if (!error && position >= std::uint32_t(names.count()))
        error = addError(nullptr, ZEL_HERE, emptyString,
                         "@zelstr_CParamInterfaceClient_onUpdateUndoHistory_BadPosition Undo history position %1 lies beyond its %2 entries.",
                         CString::fromInt(std::int64_t(position)), CString::fromInt(names.count()));
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    historyNames = names;
    historyPosition = position;
    // The event is raised only after both fields are replaced, so handlers see a list and a
    // position that match.
    if (CError* raised = broadcastEvent("undo-history-changed", false))
        return addError(raised, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamInterfaceClient::onUpdateParamInfo()
{
    std::uint32_t listenId = 0;
    if (CError* error = readLinkField(getReader(), listenId))
        return addError(error, ZEL_HERE, getFullName());
    const auto* node = paramListens.find(std::int32_t(listenId));
    if (!node)
        return nullptr;
    // The listener pointer is copied before the callback, because `onParamInfo` may unlisten and
    // erase the entry.
    CParamInterfaceParamListener* listener = node->value.listener;
    if (CError* error = listener->onParamInfo(getReader()))
        return addError(error, ZEL_HERE, getFullName());
    // The listener may have unlistened meanwhile.
    if (!paramListens.find(std::int32_t(listenId)))
        return nullptr;

    // The flag says whether a value record follows the info.
    bool hasValues = false;
    if (CError* error = readLinkField(getReader(), hasValues))
        return addError(error, ZEL_HERE, getFullName());
    return hasValues ? deliverParamChange(*listener) : nullptr;
}

CError* CParamInterfaceClient::onUpdateParam()
{
    std::uint32_t listenId = 0;
    if (CError* error = readLinkField(getReader(), listenId))
        return addError(error, ZEL_HERE, getFullName());
    const auto* node = paramListens.find(std::int32_t(listenId));
    return node ? deliverParamChange(*node->value.listener) : nullptr;
}

// Loads one change from the reader and hands it to the listener. If loading fails, the listener is
// not called.
CError* CParamInterfaceClient::deliverParamChange(CParamInterfaceParamListener& listener)
{
    CAudioParamChangeBuffer buffer;
    CAudioParamChange change;
    if (CError* error = CAudioParamStorage::loadChange(buffer, getReader(), change, this))
        return addError(error, ZEL_HERE, getFullName());
    listener.onParamUpdate(change);
    return nullptr;
}

// An unknown id returns before the rest is read. The fields are read in the order
// `sendRegistryUpdate` writes them: kind, registry id, current index, then names.
CError* CParamInterfaceClient::onUpdateRegistry()
{
    std::uint32_t listenId = 0;
    if (CError* error = readLinkField(getReader(), listenId))
        return addError(error, ZEL_HERE, getFullName());
    const auto* node = registryListens.find(std::int32_t(listenId));
    if (!node)
        return nullptr;
    std::uint32_t kind = 0;
    CString registryId;
    std::int32_t current = -1;
    CStringArray names;
    CError* error = readLinkField(getReader(), kind);
    if (!error)
        error = readLinkField(getReader(), registryId);
    if (!error)
        error = readLinkField(getReader(), current);
    if (!error)
        error = readLinkStrings(getReader(), names);
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    // Any kind other than programs counts as the factory list: kRegistryListFactory gives true
    // here.
    node->value.listener->onRegistryUpdate(kind != kRegistryListPrograms, registryId, names, current);
    return nullptr;
}

CError* CParamInterfaceClient::onRegistryData()
{
    std::uint32_t listenId = 0, tag = 0;
    bool isPreset = false;
    if (CError* error = linkmsg::kRegistryData.read(getReader(), listenId, tag, isPreset))
        return addError(error, ZEL_HERE, getFullName());
    // An unknown id returns before the preset or bank body is read.
    const auto* node = registryListens.find(std::int32_t(listenId));
    if (!node)
        return nullptr;
    CError* error = nullptr;
    // The flag picks the body: a single preset goes to `onPresetData`, a bank goes to
    // `onBankData`. Each is passed the tag of the request it answers.
    if (isPreset) {
        CAudioPreset preset;
        error = preset.read(getReader());
        if (!error)
            error = node->value.listener->onPresetData(tag, preset);
    } else {
        CAudioPresetBank bank;
        error = bank.read(getReader());
        if (!error)
            error = node->value.listener->onBankData(tag, bank);
    }
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CParamInterfaceClient::onRegistryDataFailed()
{
    std::uint32_t listenId = 0, tag = 0;
    bool isPreset = false;
    if (CError* error = linkmsg::kRegistryDataFailed.read(getReader(), listenId, tag, isPreset))
        return addError(error, ZEL_HERE, getFullName());
    if (const auto* node = registryListens.find(std::int32_t(listenId)))
        node->value.listener->onRegistryDataFailed(tag, isPreset);
    return nullptr;
}

} // namespace zel
