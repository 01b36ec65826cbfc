#pragma once

#include "Audio/AudioParam.h"
#include "Audio/AudioParamQueue.h"
#include "Audio/AudioVizCollector.h"
#include "Audio/CountedArray.h"
#include "Core/AppData.h"
#include "Core/Object.h"
#include "Core/SpinLock.h"
#include "Core/TreeMap.h"
#include "Core/UpdateNotifier.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zel {

class CAudioEnv;
class CAudioExtParamHostBridge;
class CAudioParamDeliveryWorker;
class CAudioParamRegistryLink;

// What the collector's notifier hands its listeners for a change of one parameter. Listeners
// attach under the parameter's address (setNotifier(collector, address)) and run on the
// writer's thread with the parameter's mutex held; they read the parameter through `lock`.
struct CAudioParamUpdate : CUpdateMessage {
    const CAudioParamChange* change = nullptr;
    CAudioParamLock* lock = nullptr;
    CAudioParamChangeContext* context = nullptr;

    CAudioParam* getParam() const noexcept { return reinterpret_cast<CAudioParam*>(std::uintptr_t(key)); }
    static std::uint64_t keyOf(const CAudioParam& param) noexcept { return reinterpret_cast<std::uintptr_t>(&param); }
};

// Work that must run while no parameter lock is held because it takes locks that a writer
// holding a parameter lock could take in the opposite order (a shared parameter's store
// write, a filter evaluation that met a busy parameter). Queued with queueDeferredTask and
// run by the thread that drops the collector's last hold, after the host notifications; when
// that thread is the audio thread, by the collector's delivery worker instead.
class CAudioParamDeferredTask {
public:
    // The work, run once per queueing.
    virtual void runDeferred() = 0;

protected:
    ~CAudioParamDeferredTask() = default;

private:
    friend class CAudioParamCollector;
    bool queued = false; // guarded by the collector's unfair lock
};

// The hub of the parameters of one plug-in instance (class tag "audio:param-collector",
// attribute "env" naming the instance's CAudioEnv). It owns every parameter, keyed by full
// name, and creates them on first use; follows the rename table; offers parameters to the
// registries; is the notifier of every parameter change; carries changes to the audio
// thread through a queue guarded by the environment lock; keeps the hold counts and the
// deferred host notifications of the parameter lock protocol, the pool of listener records,
// and the shared parameters.
//
// Locks: the recursive mutex guards the parameter map, the registries and the bound flag;
// the unfair lock only the hold counts and the deferred work; the listener-pool lock the
// pool and every parameter's listener list; the environment lock the audio-thread queue.
// The unfair locks are held for a few instructions and no mutex is taken under them.
//
// The audio thread only ever takes holds through the try-lock paths, and a hold taken that
// way never delivers: when it is the last one, the pending work stays queued and the
// delivery worker, a thread of the collector's own, is woken without waiting to deliver it
// under the same protocol, so the notifications keep their order and one thread delivers at
// a time.
class CAudioParamCollector final : public CObject, public CUpdateNotifier, public CAudioVizParams {
public:
    using CObject::operator new;
    using CObject::operator delete;

    class CSharedParam;

    CAudioParamCollector();
    ~CAudioParamCollector() override;

    static CObject* create();
    [[nodiscard]] CError* init() override;

    // --- Parameters

    // Finds or creates the parameter; a new one is offered to the registries once bound. When
    // memory runs out the collector's stand-in answers, a parameter of no name that no
    // registry holds, as a string made without memory is empty: callers need no check, and
    // the allocator has counted the failure, which fails the build of the instance.
    CAudioParam& getParam(const CString& fullName);
    // Follows the rename table, then getParam.
    CAudioParam& findParam(const CString& fullName);
    bool isParamRenamed(const CString& fullName);
    // Enters orig -> new with a use count; false (nothing entered) when it would close a
    // cycle of renames, so that lookups always end, or when memory ran out.
    bool addParamRename(const CString& orig, const CString& newName);
    // Drops one use of the entry; the last use removes it.
    void removeParamRename(const CString& orig);

    // --- Registries

    // Registries join and leave as they start and go; parameters are offered to them longest
    // hierarchy prefix first. Without memory a registry stays unknown.
    void addRegistry(CAudioParamRegistryLink* registry);
    void removeRegistry(CAudioParamRegistryLink* registry);
    // The registry of that full name; null when none joined.
    CAudioParamRegistryLink* findRegistry(const CString& fullName);
    // Once the instance has started: offers every parameter to the registries and lets each
    // apply its initial program.
    void bindAllParams();

    // --- The audio-thread queue

    // Called by CAudioParam::applyChange: queues a copy (merged while processing is off) or,
    // with direct, writes the audio values at once.
    void queueChange(CAudioParam& param, const CAudioParamChange& change, bool direct);
    // Takes over a list collected under a change context; the list is left empty.
    void requeueChanges(CAudioParamChangeQueue& list);
    // Audio thread, once per processing chunk: takes the whole queue under the environment
    // lock, applies it to the audio values without parameter locks and frees it.
    void drainQueuedChanges();
    // The two halves of drainQueuedChanges.
    void takeQueuedChanges(CAudioParamChangeQueue& out);
    static void processQueuedChanges(CAudioParamChangeQueue& queue);

    // --- Holds and deferred work

    // How a dropped hold that is the last one treats the pending work: delivered by the
    // dropping thread, or handed to the delivery worker by a thread that must not block,
    // allocate or touch files (a try-lock hold of the audio thread).
    enum class CHoldRelease { kDeliver, kHandOff };

    // Counts a value hold (CAudioParamLock) or a collector hold (registry operations).
    void addValueHold();
    void addCollectorHold();
    // Drops one hold (kind 0 a value hold, 1 a collector hold); the thread that drops the
    // last one delivers the host notifications and runs the deferred work, including what
    // the delivery queues, before the counts reach 0. With kHandOff it wakes the delivery
    // worker instead and returns at once.
    void flushNotifications(std::int32_t kind, CHoldRelease release = CHoldRelease::kDeliver);
    // Stops the delivery worker, letting a delivery in progress finish; work handed off later
    // waits for the next hold dropped with kDeliver. For the plug-in instance to call before
    // its host bridges go away (the worker calls them); the destructor calls it too.
    void stopDeliveryWorker();
    // Queues a host notification of a new normalised value.
    void queueExtParamChange(CAudioExtParamHostBridge* receiver, std::uint32_t index, double value);
    // Queues the task once until it runs. Any thread.
    void queueDeferredTask(CAudioParamDeferredTask* task) override;
    // Removes a queued task and waits for a running one to finish. The caller holds no
    // parameter lock and is not the delivering thread.
    void cancelDeferredTask(CAudioParamDeferredTask* task) override;

    // --- Listener records

    // A cleared record from the collector's free list (grown by a chunk when empty; null when
    // memory runs out), and its return. Not on the audio thread: the growth allocates.
    CAudioParamListener* allocListener();
    void freeListener(CAudioParamListener* listener) noexcept;
    // Held while a parameter's listener list is walked or changed (the audio thread walks it).
    CSpinLock& getListenerLock() noexcept { return listenerLock; }

    // --- Shared parameters

    // Mirrors the first value of the parameter into the store's block of that name; a
    // parameter that is mirrored already stays as it is.
    void addSharedParam(const CString& fullName, CAppData* store, const CString& dataName);

    // --- What the visualisation collector reads and switches

    bool trySetSwitch(const CString& fullName, const CAudioParamDef& definition, double value) override;
    void prepareSwitch(const CString& fullName, const CAudioParamDef& definition) override;
    double getFirstValue(const CString& fullName, std::int32_t group) override;
    CString getText(const CString& fullName, std::int32_t group, std::int32_t element) override;
    CUpdateNotifier* getChangeNotifier() override { return this; }
    std::uint64_t getChangeKey(const CString& fullName) override;

    CAudioEnv* getEnv() const noexcept { return env; }

    // Delivers the pending host notifications and deferred tasks on this thread unless a
    // hold is left, whose owner then delivers or hands off when it drops it. The delivery
    // worker's round; a caller that must see its own changes delivered before it goes on
    // calls it too.
    void deliverHandedOff();

private:
    friend class CAudioParamDeliveryWorker;

    struct COwnedParam {
        COwnedParam() noexcept = default;
        COwnedParam(const COwnedParam&) = delete;
        COwnedParam& operator=(const COwnedParam&) = delete;
        ~COwnedParam() { delete param; }

        CAudioParam* param = nullptr;
    };
    struct CRename {
        CString newName;
        std::int32_t uses = 0;
    };
    struct CHostNotification {
        CAudioExtParamHostBridge* receiver;
        std::uint32_t index;
        double value;
    };
    // Lists that are taken whole by the delivering thread.
    struct CHostNotifications : CCheckedObject {
        CCountedArray<CHostNotification> entries;
    };
    struct CDeferredTasks : CCheckedObject {
        CCountedArray<CAudioParamDeferredTask*> entries;
    };
    using CRegistryList = CCountedArray<CAudioParamRegistryLink*>;
    struct CRegistryGroup {
        CRegistryGroup() noexcept = default;
        CRegistryGroup(const CRegistryGroup&) = delete;
        CRegistryGroup& operator=(const CRegistryGroup&) = delete;

        CRegistryList registries;
    };

    // Offers a new parameter to the registries; the mutex is held.
    void offerParam(const CString& fullName, CAudioParam& param);
    void rebuildRegistryOrder();
    // The final name after following the rename table; the mutex is held.
    const CString& resolveRename(const CString& fullName);
    void runDeferredTasks();
    [[nodiscard]] CError* startDeliveryWorker();

    bool bound = false;
    CAudioEnv* env = nullptr;
    CAudioParam standIn; // see getParam
    CAudioParamChangeQueue audioQueue; // guarded by the environment lock
    std::recursive_mutex mutex;
    CTreeMap<CString, COwnedParam> params;
    CTreeMap<std::int32_t, CRegistryGroup> registryGroups;
    CRegistryList registries;

    CSpinLock listenerLock;
    std::uint32_t listenerCapacity = 0;
    CCountedArray<CAudioParamListener*> listenerChunks;
    CAudioParamListener* freeListeners = nullptr;

    CSpinLock lock;
    CHostNotifications* pendingHost = nullptr;
    CDeferredTasks* pendingTasks = nullptr;
    std::int32_t collectorHolds = 0;
    std::int32_t valueHolds = 0;
    // The deferred task running now, so that a cancel waits for it. No lock is held while a
    // task runs: a task tells other instances (a shared setting's store), whose deliveries
    // run tasks of their own.
    std::atomic<CAudioParamDeferredTask*> runningTask { nullptr };
    CDeferredTasks* takenTasks = nullptr; // the list a delivery is running, guarded by the unfair lock
    CAudioParamDeliveryWorker* deliveryWorker = nullptr; // set by init, kept until destruction

    CTreeMap<CString, CRename> renames;
    CPtrArray<CSharedParam> sharedParams;
};

// A parameter whose first value (group 0, element 0) is mirrored into a block of an app data
// store, so that every instance and every later run sees it: a numeric value as the text of
// its first converter and a string unchanged, both as a "dstr" record, a raw value as an
// "adat" block. A change of the parameter rewrites the block (once no parameter lock is
// held, so that the store's notification never runs under one); a write of the block by
// anybody else sets the parameter. Neither side echoes its own writes.
class CAudioParamCollector::CSharedParam final : public CUpdateListener, public CAudioParamDeferredTask {
public:
    explicit CSharedParam(CAudioParamCollector& collector) noexcept;
    ~CSharedParam() override;

    // Names the parameter and the store's block, and listens to the block's writes.
    void bind(const CString& fullName, CAppData* store, const CString& dataName);
    // Sets the parameter from the stored block (its default text when there is none).
    void loadFromAppData();
    // A change of the parameter.
    void update(const CUpdateMessage* message) override;
    // Writes the parameter's first value into the store.
    void runDeferred() override;
    const CAudioParam* getParam() const noexcept { return param; }

private:
    class CDataListener final : public CAppDataListener<CSharedParam> {
    public:
        ~CDataListener() override { setNotifier(nullptr); }
        void update(const CUpdateMessage* message) override;
    };

    CDataListener dataListener;
    CAudioParamCollector& collector;
    // Counts the values taken from the store, so that a write can tell that the store moved
    // on while it was made.
    std::atomic<std::uint32_t> loads { 0 };
    CAudioParam* param = nullptr;
    CAppData* store = nullptr;
    CString dataName;
    CString defaultText;
};

} // namespace zel
