#pragma once

#include "Audio/AudioParamUndo.h"
#include "Core/TreeMap.h"
#include "Core/UpdateNotifier.h"
#include "Other/LinkTransport.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CAudioParam;
class CAudioParamInfo;
class CAudioParamRegistry;
class CWriteSeqBuffer;
struct CAudioParamChange;

// The processor-side end of the editor link of one plug-in instance, and its undo history.
// Editors reach it only through messages, which its base connector ("base-connector") runs
// as events of this object on the editor's thread; the handlers read their fields from the
// endpoint's reader and answer through the connector. It keeps per editor what that editor
// listens to (parameters, registries) and forwards every change of them; applies the
// parameter changes and resets editors send, grouped into undo records that the editors
// open and submit; reports the history; and hands registry, preset and A/B requests to the
// registries of its parameter collector ("param-collector"), which in turn submit their own
// undo records here.
//
// Listen ids and undo ids are made by the editors; the upper 16 bits of a listen id name the
// editor that replies concerning it go to.
//
// Locks: the connector serialises the handlers (endpoint mutex). `mutex` guards the maps; a
// handler holds it, then a parameter's lock. Listeners run on the thread of the change they
// report, inside the notifier, and only build a block and queue it: they take no mutex of
// this object, so a change on the audio thread never waits for the editor.
class CParamInterfaceBase : public CAudioParamUndo {
public:
    static void initClassInfo(ClassInfo& info);

    // Reads "undo-count-max" and finds the connector and the collector.
    [[nodiscard]] CError* init() override;
    // Registers with the connector once every init of the object has run: from then on
    // messages arrive.
    [[nodiscard]] CError* initChilds() override;
    // Detaches every listener and leaves the connector.
    void detachListeners() override;

    // The start and end of an editor's edit of one element, as its undo records capture
    // them: the first change of (group, element) under an open record, and the submission
    // or removal of that record. Called with `mutex` held and no parameter lock.
    virtual void beginParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element);
    virtual void endParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element);

    // The undo history's own submit, beside the handler of the same name.
    using CAudioParamUndo::submitUndoData;

    // --- Message handlers: undo records and parameters

    [[nodiscard]] CError* createUndoData();
    [[nodiscard]] CError* removeUndoData();
    [[nodiscard]] CError* submitUndoData();
    [[nodiscard]] CError* requestUndoHistory();
    [[nodiscard]] CError* setUndoHistoryPos();
    [[nodiscard]] CError* listenParam();
    [[nodiscard]] CError* unlistenParam();
    [[nodiscard]] CError* changeParam();
    [[nodiscard]] CError* resetParam();

    // --- Message handlers: registries, presets, banks and A/B

    [[nodiscard]] CError* listenRegistry();
    [[nodiscard]] CError* unlistenRegistry();
    [[nodiscard]] CError* setCurrentProgram();
    [[nodiscard]] CError* renamePreset();
    [[nodiscard]] CError* activateFactoryPreset();
    [[nodiscard]] CError* activatePreset();
    [[nodiscard]] CError* requestPreset();
    [[nodiscard]] CError* requestBank();
    [[nodiscard]] CError* setDefaultPreset();
    [[nodiscard]] CError* activateDefaultPreset();
    [[nodiscard]] CError* exchangeShadowPreset();
    [[nodiscard]] CError* updateShadowPreset();

    // "update-undo-history" to one client, or to every client with kAllClients.
    void sendUndoHistory(std::int32_t clientId);

    // The undo records that editors have opened and neither submitted nor removed.
    std::int32_t getOpenUndoCount();

protected:
    // Sends "update-undo-history" to every client.
    void onUndoHistoryChanged() override;

    // Queues a finished message for a client (or every client). A message whose writing
    // failed is logged and dropped rather than sent cut short.
    void sendMessage(std::int32_t clientId, CWriteSeqBuffer& message, CError* writeError);

    CMemoryReader& getReader() noexcept { return endpoint.getReader(); }
    // Held by the connector while a message runs.
    std::recursive_mutex& getMessageMutex() noexcept { return endpoint.getMutex(); }

    // Guards the maps of this class and of derived classes.
    std::recursive_mutex mutex;

private:
    class CParamListener final : public CUpdateListener {
    public:
        ~CParamListener() override { setNotifier(nullptr); }
        void update(const CUpdateMessage* message) override;

        CParamInterfaceBase* owner = nullptr;
        CAudioParam* param = nullptr;
        std::int32_t listenId = 0;
    };

    // Keeps its registry, so that a notification never needs the owner's map or mutex.
    class CRegistryListener final : public CUpdateListener {
    public:
        ~CRegistryListener() override { setNotifier(nullptr); }
        void update(const CUpdateMessage* message) override;

        CParamInterfaceBase* owner = nullptr;
        CAudioParamRegistry* registry = nullptr; // null when the name found no registry
        std::int32_t listenId = 0;
    };

    struct COpenRecord {
        COpenRecord() noexcept = default;
        COpenRecord(const COpenRecord&) = delete;
        COpenRecord& operator=(const COpenRecord&) = delete;
        ~COpenRecord() { delete record; }

        CUndoRecord* record = nullptr;
    };

    // "update-param-info": the info (or none) and a record (or none).
    void sendParamInfo(std::int32_t listenId, const CAudioParamInfo* info, const CAudioParamChange* change);
    // "update-param".
    void sendParamValues(std::int32_t listenId, const CAudioParamChange& change);
    // The answer to "listen-param": the info with the element defaults, then every group.
    // The caller holds the parameter's lock.
    void sendParamSnapshot(std::int32_t listenId, const CAudioParam& param);
    // "update-registry" of one kind; nothing for the factory list of a registry that is not
    // the master.
    void sendRegistryUpdate(std::int32_t listenId, CAudioParamRegistry& registry, std::uint32_t kind);

    // The open record of an undo id, or null (0 and unknown ids give none). Caller holds mutex.
    CUndoRecord* findOpenRecord(std::uint32_t undoId);
    // Ends the edits a record captured, in parameter-name order and key order within one
    // parameter. Caller holds mutex.
    void endCapturedEdits(CUndoRecord& record);
    // Takes the record of the undo id out of the map (null when none), its edits ended.
    CUndoRecord* takeOpenRecord(std::uint32_t undoId);

    // The registry a listen id names, or the errors for an unknown id and for an entry without
    // a registry.
    [[nodiscard]] CError* getRegistry(std::int32_t listenId, CAudioParamRegistry*& registry);
    // Reads a listen id, finds its registry, then reads the request's further fields in order.
    template <typename... Fields>
    [[nodiscard]] CError* readRegistryRequest(CAudioParamRegistry*& registry, std::uint32_t& listenId,
                                              Fields&... fields);
    // Runs a request that carries nothing but the listen id.
    template <typename Action>
    [[nodiscard]] CError* onRegistry(Action action);
    // "registry-data" with what write produces, or "registry-data-failed" when it fails.
    template <typename Write>
    void sendRegistryData(std::uint32_t listenId, std::uint32_t tag, bool isPreset, Write write);

    CParamInterfaceBaseConnector* connector = nullptr;
    CLinkEndpoint endpoint { *this };
    CTreeMap<std::int32_t, COpenRecord> undoData;
    CTreeMap<std::int32_t, CParamListener> paramListeners;
    CTreeMap<std::int32_t, CRegistryListener> registryListeners;
};

} // namespace zel
