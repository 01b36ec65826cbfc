#include "Audio/AudioParamCollector.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioHostBridge.h"
#include "Audio/AudioParamCollectorDelivery.h"
#include "Audio/AudioParamRegistryLink.h"
#include "Core/Error.h"

#include <thread>
#include <utility>

namespace zel {

namespace {

constexpr std::int32_t kListenerChunk = 256;

template <typename T>
void removeFirst(CCountedArray<T>& list, T value)
{
    const std::int32_t n = list.count();
    for (std::int32_t i = 0; i < n; ++i) {
        if (list[i] != value)
            continue;
        for (std::int32_t j = i + 1; j < n; ++j)
            list[j - 1] = list[j];
        list.truncate(n - 1);
        return;
    }
}

} // namespace

CAudioParamCollector::CAudioParamCollector() = default;

CAudioParamCollector::~CAudioParamCollector()
{
    // Pending work is dropped: the instance around it is being taken down. The worker ends
    // once a delivery in progress is done, before anything it could touch goes.
    CHostNotifications* hosts;
    CDeferredTasks* tasks;
    {
        CSpinLockGuard guard(lock);
        hosts = std::exchange(pendingHost, nullptr);
        tasks = std::exchange(pendingTasks, nullptr);
    }
    delete hosts;
    delete tasks;
    stopDeliveryWorker();
    delete deliveryWorker;
    // Shared parameters next: their destructors detach them from this notifier and from
    // their stores.
    sharedParams.destroyOwned();
    renames.clear();
    for (std::int32_t i = listenerChunks.count() - 1; i >= 0; --i)
        memFree(listenerChunks[i]);
    listenerChunks.release();
    registries.release();
    registryGroups.clear();
    params.clear();
    audioQueue.clear();
}

CObject* CAudioParamCollector::create() { return new CAudioParamCollector(); }

CError* CAudioParamCollector::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(env, "env", true))
        return addError(error, ZEL_HERE, getFullName());
    bound = false;
    collectorHolds = 0;
    valueHolds = 0;
    if (CError* error = startDeliveryWorker())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Parameters and names

CAudioParam& CAudioParamCollector::getParam(const CString& fullName)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    auto* node = params.findOrInsert(fullName);
    if (node && !node->value.param)
        node->value.param = new CAudioParam();
    if (!node || !node->value.param) {
        if (node)
            params.erase(node);
        standIn.collector = this;
        return standIn;
    }
    CAudioParam& param = *node->value.param;
    if (param.collector)
        return param;
    param.name = &node->key;
    param.collector = this;
    if (bound)
        offerParam(node->key, param);
    return param;
}

const CString& CAudioParamCollector::resolveRename(const CString& fullName)
{
    // addParamRename keeps the table free of cycles, so the walk ends.
    const CString* name = &fullName;
    while (auto* entry = renames.find(*name))
        name = &entry->value.newName;
    return *name;
}

CAudioParam& CAudioParamCollector::findParam(const CString& fullName)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return getParam(CString(resolveRename(fullName)));
}

bool CAudioParamCollector::isParamRenamed(const CString& fullName)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const auto* entry = renames.find(fullName);
    return entry && entry->value.newName != fullName;
}

bool CAudioParamCollector::addParamRename(const CString& orig, const CString& newName)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // The entry would close a cycle when the chain from the new name passes orig.
    for (const CString* name = &newName;;) {
        if (*name == orig)
            return false;
        const auto* next = renames.find(*name);
        if (!next)
            break;
        name = &next->value.newName;
    }
    auto* entry = renames.findOrInsert(orig);
    if (!entry)
        return false;
    entry->value.newName = newName;
    ++entry->value.uses;
    return true;
}

void CAudioParamCollector::removeParamRename(const CString& orig)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    auto* entry = renames.find(orig);
    if (entry && --entry->value.uses <= 0)
        renames.erase(entry);
}

// --- Registries

void CAudioParamCollector::offerParam(const CString& fullName, CAudioParam& param)
{
    for (std::int32_t i = 0; i < registries.count(); ++i) {
        CAudioParamRegistryLink* r = registries[i];
        if (r->isEnumeratedRegistry() && r->offerParam(fullName, param))
            return;
    }
    for (std::int32_t i = 0; i < registries.count(); ++i) {
        CAudioParamRegistryLink* r = registries[i];
        if (!r->isEnumeratedRegistry())
            r->offerParam(fullName, param);
    }
}

void CAudioParamCollector::rebuildRegistryOrder()
{
    registries.clear();
    for (auto* node = registryGroups.last(); node; node = node->prev()) {
        const CRegistryList& group = node->value.registries;
        for (std::int32_t i = 0; i < group.count(); ++i) {
            // Without memory the later registries stay unknown, as after a failed addRegistry.
            if (!registries.add(group[i]))
                return;
        }
    }
}

void CAudioParamCollector::addRegistry(CAudioParamRegistryLink* registry)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Without memory the registry stays unknown to the collector, as a failed add leaves it.
    if (auto* group = registryGroups.findOrInsert(registry->getHierarchyPrefixLength()))
        (void)group->value.registries.add(registry);
    rebuildRegistryOrder();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistryLink* registry)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    auto* group = registryGroups.find(registry->getHierarchyPrefixLength());
    if (!group)
        return;
    removeFirst(group->value.registries, registry);
    rebuildRegistryOrder();
}

CAudioParamRegistryLink* CAudioParamCollector::findRegistry(const CString& fullName)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    for (std::int32_t i = 0; i < registries.count(); ++i) {
        if (registries[i]->getRegistryFullName() == fullName)
            return registries[i];
    }
    return nullptr;
}

void CAudioParamCollector::bindAllParams()
{
    CRegistryList starting;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        if (bound)
            return;
        bound = true;
        for (auto& node : params)
            offerParam(node.key, *node.value.param);
        // Without memory for the copy no initial program is applied: the values keep their
        // defaults.
        (void)starting.assign(registries.data(), registries.count());
    }
    // Without the mutex: the programs take parameter locks, and writers that hold one may
    // wait for the mutex to look another parameter up.
    for (std::int32_t i = 0; i < starting.count(); ++i)
        starting[i]->applyInitialProgram();
}

// --- The audio-thread queue

void CAudioParamCollector::queueChange(CAudioParam& param, const CAudioParamChange& change, bool direct)
{
    if (direct) {
        param.applyToAudio(change);
        return;
    }
    // The copy is made before the lock: the audio thread may be waiting for it.
    CAudioParamQueuedChange* node = CAudioParamQueuedChange::create(param, change);
    if (!node)
        return;
    CSpinLockGuard guard(env->getLock());
    if (!env->isActive() && audioQueue.tryMerge(&param, change)) {
        delete node;
        return;
    }
    audioQueue.append(node);
}

void CAudioParamCollector::requeueChanges(CAudioParamChangeQueue& list)
{
    CSpinLockGuard guard(env->getLock());
    if (audioQueue.isEmpty())
        audioQueue.takeFrom(list);
    else if (env->isActive())
        audioQueue.appendFrom(list);
    else
        audioQueue.mergeFrom(list);
}

void CAudioParamCollector::takeQueuedChanges(CAudioParamChangeQueue& out)
{
    CSpinLockGuard guard(env->getLock());
    out.appendFrom(audioQueue);
}

void CAudioParamCollector::processQueuedChanges(CAudioParamChangeQueue& queue)
{
    for (CAudioParamQueuedChange* node = queue.getFirst(); node; node = node->next)
        node->param->applyToAudio(node->change);
}

void CAudioParamCollector::drainQueuedChanges()
{
    CAudioParamChangeQueue queue;
    takeQueuedChanges(queue);
    processQueuedChanges(queue);
}

// --- Holds, host notifications and deferred work

void CAudioParamCollector::addValueHold()
{
    CSpinLockGuard guard(lock);
    ++valueHolds;
}

void CAudioParamCollector::addCollectorHold()
{
    CSpinLockGuard guard(lock);
    ++collectorHolds;
}

void CAudioParamCollector::flushNotifications(std::int32_t kind, CHoldRelease release)
{
    for (;;) {
        lock.lock();
        const std::int32_t holds = valueHolds + kind - 1;
        const std::int32_t collectorHoldsLeft = collectorHolds - kind;
        const bool last = holds <= 0 && collectorHoldsLeft <= 0;
        const bool pending = pendingHost || pendingTasks;
        if (!last || !pending || release == CHoldRelease::kHandOff) {
            valueHolds = holds;
            collectorHolds = collectorHoldsLeft;
            lock.unlock();
            if (last && pending && deliveryWorker)
                deliveryWorker->request();
            return;
        }
        // The hold being dropped still counts while this thread delivers, so nobody else
        // starts delivering meanwhile; what the receivers queue is picked up by the next round.
        CHostNotifications* hosts = std::exchange(pendingHost, nullptr);
        const bool tasks = pendingTasks != nullptr;
        lock.unlock();

        if (hosts) {
            for (std::int32_t i = 0; i < hosts->entries.count(); ++i) {
                const CHostNotification& n = hosts->entries[i];
                n.receiver->setHostParamValue(n.index, n.value);
            }
            delete hosts;
        }
        if (tasks)
            runDeferredTasks();
    }
}

void CAudioParamCollector::deliverHandedOff()
{
    lock.lock();
    // A hold left means its owner delivers, or hands off again, when it drops it.
    const bool take = valueHolds <= 0 && collectorHolds <= 0 && (pendingHost || pendingTasks);
    if (take)
        ++valueHolds;
    lock.unlock();
    if (take)
        flushNotifications(0);
}

CError* CAudioParamCollector::startDeliveryWorker()
{
    if (!deliveryWorker && !(deliveryWorker = new CAudioParamDeliveryWorker(*this)))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamCollector_init_OutOfMemory Not enough memory for the delivery thread.");
    return deliveryWorker->start();
}

void CAudioParamCollector::stopDeliveryWorker()
{
    if (deliveryWorker)
        deliveryWorker->stop();
}

void CAudioParamCollector::runDeferredTasks()
{
    lock.lock();
    CDeferredTasks* tasks = std::exchange(pendingTasks, nullptr);
    takenTasks = tasks;
    if (tasks) {
        for (std::int32_t i = 0; i < tasks->entries.count(); ++i)
            tasks->entries[i]->queued = false;
    }
    lock.unlock();
    if (!tasks)
        return;
    for (std::int32_t i = 0; i < tasks->entries.count(); ++i) {
        lock.lock();
        // A cancel since the list was taken left a hole.
        CAudioParamDeferredTask* task = tasks->entries[i];
        runningTask.store(task, std::memory_order_release);
        lock.unlock();
        if (task)
            task->runDeferred();
    }
    lock.lock();
    runningTask.store(nullptr, std::memory_order_release);
    takenTasks = nullptr;
    lock.unlock();
    delete tasks;
}

void CAudioParamCollector::queueExtParamChange(CAudioExtParamHostBridge* receiver, std::uint32_t index, double value)
{
    CSpinLockGuard guard(lock);
    if (!pendingHost && !(pendingHost = new CHostNotifications()))
        return;
    // Without memory the host misses this change, as when the notifications cannot be made.
    (void)pendingHost->entries.add({ receiver, index, value });
}

void CAudioParamCollector::queueDeferredTask(CAudioParamDeferredTask* task)
{
    CSpinLockGuard guard(lock);
    if (task->queued)
        return;
    if (!pendingTasks && !(pendingTasks = new CDeferredTasks()))
        return;
    if (pendingTasks->entries.add(task))
        task->queued = true;
}

void CAudioParamCollector::cancelDeferredTask(CAudioParamDeferredTask* task)
{
    {
        CSpinLockGuard guard(lock);
        if (task->queued)
            removeFirst(pendingTasks->entries, task);
        task->queued = false;
        if (takenTasks) {
            for (std::int32_t i = 0; i < takenTasks->entries.count(); ++i) {
                if (takenTasks->entries[i] == task)
                    takenTasks->entries[i] = nullptr;
            }
        }
    }
    // A delivery that already started the task is waited for; no lock is held meanwhile.
    while (runningTask.load(std::memory_order_acquire) == task)
        std::this_thread::yield();
}

// --- Listener records

CAudioParamListener* CAudioParamCollector::allocListener()
{
    for (;;) {
        {
            CSpinLockGuard guard(listenerLock);
            if (CAudioParamListener* l = freeListeners) {
                freeListeners = l->next;
                return l;
            }
        }
        // A new chunk is made outside the lock, which the audio thread takes to walk the
        // listener lists.
        auto* chunk = static_cast<CAudioParamListener*>(memAlloc(sizeof(CAudioParamListener) * kListenerChunk));
        if (!chunk)
            return nullptr;
        for (std::int32_t i = 0; i < kListenerChunk; ++i)
            new (chunk + i) CAudioParamListener();
        CSpinLockGuard guard(listenerLock);
        // An untracked chunk would never be given back.
        if (!listenerChunks.add(chunk)) {
            memFree(chunk);
            return nullptr;
        }
        listenerCapacity += kListenerChunk;
        for (std::int32_t i = 0; i < kListenerChunk; ++i) {
            chunk[i].next = freeListeners;
            freeListeners = chunk + i;
        }
    }
}

void CAudioParamCollector::freeListener(CAudioParamListener* l) noexcept
{
    CSpinLockGuard guard(listenerLock);
    *l = CAudioParamListener();
    l->next = freeListeners;
    freeListeners = l;
}

// --- Shared parameters

void CAudioParamCollector::addSharedParam(const CString& fullName, CAppData* store, const CString& dataName)
{
    // One mirror per parameter: a graph made anew registers its shared parameters again, and
    // two mirrors of one parameter would answer each other's writes for ever.
    const CAudioParam* param = &getParam(fullName);
    for (const CSharedParam& shared : sharedParams) {
        if (shared.getParam() == param)
            return;
    }
    // Without memory the parameter is not mirrored; the allocator has counted the failure.
    if (CSharedParam* shared = sharedParams.add(*this))
        shared->bind(fullName, store, dataName);
}

} // namespace zel
