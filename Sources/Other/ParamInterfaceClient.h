#pragma once

#include "Audio/LinkMessages.h"
#include "Core/CheckedObject.h"
#include "Core/Object.h"
#include "Core/StringArray.h"
#include "Core/TreeMap.h"
#include "Other/LinkTransport.h"

#include <cstdint>

namespace zel {

class CAudioPreset;
class CAudioPresetBank;
class CInputStream;
struct CAudioParamChange;

// An editor object that follows one parameter through the link.
class CParamInterfaceParamListener : public CCheckedObject {
public:
    // Reads, from the answer's reader, a bool and, when it is set, the parameter's info
    // record; keeps or drops its copy of the info.
    [[nodiscard]] virtual CError* onParamInfo(CInputStream& reader) = 0;
    // A change of the parameter's values (group 9999: the whole layout).
    virtual void onParamUpdate(const CAudioParamChange& change) = 0;
};

// An editor object that follows one parameter registry through the link.
class CParamInterfaceRegistryListener : public CCheckedObject {
public:
    // Right after "listen-registry" went out; the listen id is known by then, so the listener
    // may address the registry from here.
    virtual void onRegistryListenStarted() = 0;
    // A program list (isFactoryBank clear: the session programs, with the current index) or
    // the factory list (current -1).
    virtual void onRegistryUpdate(bool isFactoryBank, const CString& registryId, const CStringArray& presetNames,
                                  std::int32_t current);
    // The answers to requestPreset and requestBank.
    [[nodiscard]] virtual CError* onPresetData(std::uint32_t tag, const CAudioPreset& preset);
    [[nodiscard]] virtual CError* onBankData(std::uint32_t tag, const CAudioPresetBank& bank);
    // The processor could not produce what the request of that tag asked for.
    virtual void onRegistryDataFailed(std::uint32_t tag, bool isPreset);
};

// The editor-side end of the link: the one object through which the editor's parameter
// bindings, undo gestures, history list and preset lists reach the processor instance
// ("client-connector" names the client connector, which must stand before this object in
// the tree). Requests go out synchronously; answers arrive at the connector's next poll
// and run as events of this object, with its endpoint mutex held. Listeners are not owned:
// each unlistens before it goes away. Raises "undo-history-changed" when a new history
// arrived. Everything runs on the editor's thread.
class CParamInterfaceClient : public CObject {
public:
    static void initClassInfo(ClassInfo& info);

    // Attaches to the connector and asks for the undo history.
    [[nodiscard]] CError* init() override;
    // Ends every listen on the processor side and leaves the connector.
    void detachListeners() override;

    // --- Requests

    void requestUndoHistory();
    std::uint32_t listenParam(const CString& fullName, CParamInterfaceParamListener* listener);
    void unlistenParam(std::uint32_t listenId);
    // The record's layout must be the parameter's; undoId 0 applies it without undo.
    void changeParam(std::uint32_t listenId, const CAudioParamChange& change, std::uint32_t undoId);
    void resetParam(std::uint32_t listenId, std::int32_t group, std::int32_t element, std::uint32_t undoId,
                    bool firstDefault);
    // Opens an undo gesture; its id goes with every change of the gesture, then to submit
    // (an empty text keeps the name) or remove.
    std::uint32_t createUndoData(const CString& name, bool merge, std::uint32_t mergeKey);
    void removeUndoData(std::uint32_t undoId);
    void submitUndoData(std::uint32_t undoId, const CString& text);
    void setUndoHistoryPos(std::uint32_t position);
    void listenRegistry(const CString& registryName, CParamInterfaceRegistryListener* listener,
                        std::uint32_t& listenId);
    void unlistenRegistry(std::uint32_t listenId);
    void setCurrentProgram(std::uint32_t listenId, std::uint32_t program);
    void renamePreset(std::uint32_t listenId, std::uint32_t program, const CString& name);
    void activateFactoryPreset(std::uint32_t listenId, std::uint32_t index);
    // True when the processor applied it.
    bool activatePreset(std::uint32_t listenId, const CAudioPreset& preset, std::int32_t group);
    // index -1: the current program; group -1: all groups.
    void requestPreset(std::uint32_t listenId, std::uint32_t tag, bool fromFactory, std::int32_t index,
                       std::int32_t group);
    void requestBank(std::uint32_t listenId, std::uint32_t tag, bool fromFactory);
    void setDefaultPreset(std::uint32_t listenId, const CAudioPreset& preset);
    void activateDefaultPreset(std::uint32_t listenId);
    void exchangeShadowPreset(std::uint32_t listenId);
    void updateShadowPreset(std::uint32_t listenId);

    // --- Answers

    [[nodiscard]] CError* onUpdateUndoHistory();
    [[nodiscard]] CError* onUpdateParamInfo();
    [[nodiscard]] CError* onUpdateParam();
    // Reads the change record that ends an answer and hands it to the listener.
    [[nodiscard]] CError* deliverParamChange(CParamInterfaceParamListener& listener);
    [[nodiscard]] CError* onUpdateRegistry();
    [[nodiscard]] CError* onRegistryData();
    [[nodiscard]] CError* onRegistryDataFailed();

    // The history as last received: "Undo history start" and the entries, and the number of
    // entries applied.
    const CStringArray& getUndoHistory() const noexcept { return historyNames; }
    std::uint32_t getUndoHistoryPos() const noexcept { return historyPosition; }
    std::int32_t getClientId() const noexcept { return clientId; }
    // The connector whose poll runs the processor's answers at once; null before init.
    CParamInterfaceClientConnector* getConnector() const noexcept { return connector; }

protected:
    // Hands a message to the processor; true when it ran there without error. A message
    // whose writing failed is logged and not sent.
    bool sendRequest(CWriteSeqBuffer& message, CError* writeError);
    // A message of fixed fields only.
    template <typename Message, typename... Fields>
    bool sendFields(const Message& kind, const Fields&... fields);

    CMemoryReader& getReader() noexcept { return endpoint.getReader(); }
    std::uint32_t nextId(CLinkIdSource::Kind kind) noexcept { return ids.next(kind); }

private:
    struct CParamListen {
        CString name;
        CParamInterfaceParamListener* listener = nullptr;
    };
    struct CRegistryListen {
        CString name;
        CParamInterfaceRegistryListener* listener = nullptr;
    };

    CParamInterfaceClientConnector* connector = nullptr;
    CLinkEndpoint endpoint { *this };
    std::int32_t clientId = 0;
    CLinkIdSource ids;
    CStringArray historyNames;
    std::uint32_t historyPosition = 0;
    CTreeMap<std::int32_t, CParamListen> paramListens;
    CTreeMap<std::int32_t, CRegistryListen> registryListens;
};

template <typename Message, typename... Fields>
bool CParamInterfaceClient::sendFields(const Message& kind, const Fields&... fields)
{
    CWriteSeqBuffer message;
    CError* error = kind.write(message, fields...);
    return sendRequest(message, error);
}

} // namespace zel
