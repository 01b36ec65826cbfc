#pragma once

#include "Audio/AudioVizSlotManager.h"
#include "Core/Object.h"
#include "Core/SpinLock.h"
#include "Core/UpdateNotifier.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zel {

class CAudioParamDeferredTask;
class CAudioParamDef;
class CAudioVizData;
class COutputStream;

// What the collector uses of the instance's audio environment ("env"): its lock and clocks.
// The object the attribute names implements it.
class CAudioVizEnvironment {
public:
    virtual ~CAudioVizEnvironment() = default;

    // Guards the environment's fields and the collector's block hand-over; held for a few
    // loads and stores only.
    virtual CSpinLock& getLock() noexcept = 0;
    // With the lock held: seconds of audio processed, the time of the current block's
    // visualisation data, and the display rate an editor asked for.
    virtual double getTime() const noexcept = 0;
    virtual double getVizTime() const noexcept = 0;
    virtual void setRequestedVizFrameRate(double fps) noexcept = 0;
};

// What the collector uses of the instance's parameters ("param-collector"). The object the
// attribute names implements it.
class CAudioVizParams {
public:
    virtual ~CAudioVizParams() = default;

    // Sets element 0 of group 0 of the parameter of that full name, with the change
    // notifications once its lock is released. Called on the audio thread: it never waits,
    // and returns false, changing nothing, when a lock it needs is busy. A parameter nobody
    // prepared is made here when missing and given the layout of `definition` when it has no
    // storage yet, which may take memory from the system.
    virtual bool trySetSwitch(const CString& fullName, const CAudioParamDef& definition, double value) = 0;
    // Makes the parameter of that full name and gives it the layout of `definition` when it
    // has no storage yet, so that the first switch finds it ready. Off the audio thread, while
    // no processing reads the parameter (the preparation of resume): it may wait for locks,
    // allocate, and write the audio values at once.
    virtual void prepareSwitch(const CString& fullName, const CAudioParamDef& definition) = 0;
    // The first value of a group (the default when the group holds none, 0.0 without storage),
    // and the text of a string parameter at (group, element); both read under its lock.
    virtual double getFirstValue(const CString& fullName, std::int32_t group) = 0;
    virtual CString getText(const CString& fullName, std::int32_t group, std::int32_t element) = 0;
    // Where listeners of one parameter's changes attach: the notifier and the argument for
    // CUpdateListener::setNotifier (the parameter is made when missing).
    virtual CUpdateNotifier* getChangeNotifier() = 0;
    virtual std::uint64_t getChangeKey(const CString& fullName) = 0;
    // Runs the task once no parameter lock is held any more; queued once until it runs.
    // Change listeners run under the changed parameter's lock and hand their reads of other
    // parameters over this way. By default the task runs at once, for sources that notify
    // without holding locks.
    virtual void queueDeferredTask(CAudioParamDeferredTask* task);
    // Removes a queued task and waits for a running one to finish.
    virtual void cancelDeferredTask(CAudioParamDeferredTask*) {}
};

// The processor-side end of an instance's visualisation data (class tag
// "audio:viz-collector"). Processing modules post packets to named slots (their process's
// full name) on the audio thread; an editor listens to slots through the link and collects
// what waits with "request-viz-data". A slot's source runs only while somebody listens: the
// collector switches the parameter "<slot name>-enable" to 1.0 with the first listener and
// to 0.0 with the last. With an "export-slot-param" the instance also exports its slots
// through the process-wide export slot table and reads other instances' exported slots.
//
// Threads: the audio thread posts and runs the block update; the editor's thread listens
// and collects replies; listener counts are changed by the audio thread only (listens queue
// deltas that the next block applies), so posting reads them without a lock. Posting takes
// only the queue lock, which a reply holds just to take the whole queue map.
class CAudioVizCollector final : public CObject, public CUpdateNotifier {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static constexpr std::int32_t kGroupCount = 8;
    static constexpr std::int32_t kMaxQueuedPackets = 1024;

    // One named source. Its address is its handle, valid while the collector lives.
    struct CNamedSlot {
        CString name;
        CString enableName;                          // name + "-enable"
        std::int32_t listeners = 0;                  // all, export listeners included
        std::int32_t exportListeners = 0;
        std::int32_t exportListenersByGroup[kGroupCount] = {};
        // The enable parameter was made and defined off the audio thread (prepareSlot). Set
        // and read by whichever thread runs the graph.
        bool switchPrepared = false;
        // A switch of the enable parameter that waits for the parameter's lock.
        bool switchPending = false;
        double switchValue = 0.0;
        CNamedSlot* nextSwitch = nullptr;
    };

    // What the wrapper takes from the collector once per block, under the environment's lock.
    struct CBlockChanges {
        CTreeMap<std::uint64_t, std::int32_t> listenerDeltas; // named slot address -> delta
        bool refreshExport = false;
    };

    static CObject* create() { return new CAudioVizCollector(); }

    CAudioVizCollector();
    ~CAudioVizCollector() override;

    [[nodiscard]] CError* init() override;
    // Detaches the parameter listeners and gives back the export slots this instance owns.
    void detachListeners() override;

    // --- Processing modules

    // The slot of that name, made on first use; null when memory for it runs out. Any thread.
    CNamedSlot* findSlotByName(const CString& name);
    // Makes and defines the slot's enable parameter once, so that switching the source on
    // later neither creates the parameter nor gives it storage on the audio thread. A module
    // calls it when placed: the first placement is at the preparation of resume, off the audio
    // thread; later ones, which may run on it, find the slot prepared and return at once.
    void prepareSlot(CNamedSlot& slot);
    // Audio thread: takes the packet over.
    void submitVizData(CNamedSlot& slot, CAudioVizData* packet);

    // --- The audio interface base, on the editor's thread

    // One editor more or less listens to the named slot; counted under the environment lock
    // and taken into the slot by the audio side.
    void addNamedSlotListener(CNamedSlot& slot);
    void removeNamedSlotListener(CNamedSlot& slot);
    // A source as exported through slot 0..47; false (nothing counted) for other slots.
    bool addSlotListener(std::int32_t slot, const CString& name);
    bool removeSlotListener(std::int32_t slot, const CString& name);
    // The body of "viz-data"; fps is the editor's display rate.
    [[nodiscard]] CError* writeVizData(COutputStream& out, double fps);
    // The body of "export-slot-names".
    [[nodiscard]] CError* writeExportSlotNames(COutputStream& out);

    // --- The wrapper

    // With the environment's lock held, at the first chunk of a block.
    void takeBlockChanges(CBlockChanges& out);
    // Audio thread, after the lock is released: applies the changes (and empties them).
    void update(CBlockChanges& changes);
    // Processing stops: drops every queued packet.
    void reset();

private:
    struct CLocalQueue {
        CAudioVizData* head = nullptr; // oldest; linked through `next`
        CAudioVizData* tail = nullptr;
        std::int32_t count = 0;
    };
    using CLocalQueueMap = CTreeMap<std::uint64_t, CLocalQueue>; // named slot address -> queue
    using CSlotCounts = CTreeMap<std::int32_t, std::int32_t>;   // export slot -> count
    using CExportListens = CTreeMap<CString, CSlotCounts>;       // source name -> counts

    class CExportSlotParamListener final : public CUpdateListener {
    public:
        explicit CExportSlotParamListener(CAudioVizCollector& owner) noexcept : owner(owner) {}
        ~CExportSlotParamListener() override { setNotifier(nullptr); }
        void update(const CUpdateMessage*) override { owner.requestExportSlotNames(true); }

    private:
        CAudioVizCollector& owner;
    };

    class CNameParamListener final : public CUpdateListener {
    public:
        explicit CNameParamListener(CAudioVizCollector& owner) noexcept : owner(owner) {}
        ~CNameParamListener() override { setNotifier(nullptr); }
        void update(const CUpdateMessage*) override { owner.requestExportSlotNames(false); }

    private:
        CAudioVizCollector& owner;
    };

    // The deferred run of updateExportSlotNames (defined with the collector's code).
    class CExportNamesTask;

    static std::uint64_t keyOf(const CNamedSlot& slot) noexcept { return reinterpret_cast<std::uintptr_t>(&slot); }
    static CNamedSlot& slotOf(std::uint64_t key) noexcept { return *reinterpret_cast<CNamedSlot*>(key); }
    static void destroyChain(CAudioVizData* head) noexcept;
    static void destroyQueues(CLocalQueueMap& queues) noexcept;

    void addListenerDelta(CNamedSlot& slot, std::int32_t delta);
    void addExportListenDelta(std::int32_t slot, const CString& name, std::int32_t delta);
    void applyListenerDelta(CNamedSlot& slot, std::int32_t delta, std::int32_t group);
    void applyPendingSwitches();
    void dropLocalQueue(CNamedSlot& slot);
    void keepLocally(CNamedSlot& slot, CAudioVizData* packet);
    double environmentTime();

    // From the listeners, under the changed parameter's lock: the names are read later, once
    // that lock is released, since reading other parameters under it could deadlock.
    void requestExportSlotNames(bool refreshSlots);
    void updateExportSlotNames(bool refreshSlots);
    void refreshExportSlots();
    [[nodiscard]] CError* writeExportedData(COutputStream& out, bool& namesChanged);

    // Links
    CAudioVizEnvironment* env = nullptr;
    CAudioVizParams* params = nullptr;
    CAudioParamDef* enableDefinition = nullptr;

    // Named slots
    CSpinLock namedSlotLock;
    CTreeMap<CString, CNamedSlot> namedSlots;
    CNamedSlot* pendingSwitches = nullptr; // audio thread only

    // Packets waiting for a reply
    CSpinLock queueLock;
    CLocalQueueMap localQueues;

    // Guarded by the environment's lock
    CTreeMap<std::uint64_t, std::int32_t> pendingListenerDeltas;
    bool exportRefresh = true;
    std::int32_t requestedExportSlot[kGroupCount];

    // Export (audio thread, except where noted)
    CAudioVizSlotManager* slotTable = nullptr;
    std::uint32_t instanceId = 0;
    std::int32_t exportSlot[kGroupCount];
    CAudioVizSlotManager::CSlotRecord* heldSlot[kGroupCount] = {};
    std::int32_t heldCount = 0;
    bool retryAcquire = false;
    std::uint32_t counterSeenByUpdate = 0;
    CString exportSlotParam, exportOptParam1, exportOptParam2;

    // Export listens: pending ones from the editor's thread, active ones of the replies
    CSpinLock exportListenLock;
    CExportListens pendingExportListens;
    std::recursive_mutex replyMutex; // guards activeExportListens and counterSeenByReplies
    CExportListens activeExportListens;
    std::uint32_t counterSeenByReplies = 0xFFFFFFFFu;

    CExportNamesTask* exportNamesTask = nullptr; // owned
    std::atomic<bool> exportRefreshRequested { false };
    CExportSlotParamListener exportSlotListener { *this };
    CNameParamListener nameListeners[5] { CNameParamListener(*this), CNameParamListener(*this),
                                          CNameParamListener(*this), CNameParamListener(*this),
                                          CNameParamListener(*this) };
};

} // namespace zel
