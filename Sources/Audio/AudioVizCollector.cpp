#include "Audio/AudioVizCollector.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioVizData.h"
#include "Audio/LinkMessages.h"
#include "Core/Error.h"
#include "Core/Stream.h"
#include "Core/WriteSeqBuffer.h"
#include "Core/ZelMemAllocator.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zel {

namespace {

constexpr const char* kEnableDefinitionPath = "shared::audio.param-enable-viz";
constexpr const char* kGroupNamesParam = "plugin.modMain.io-params.group-names";
constexpr const char* kInstanceNameParam = "plugin.modMain.instance-name";
constexpr const char* kHostTrackNameParam = "plugin.modMain.host-track-name";

// Half away from zero; values far outside any slot or option number read as 0.
std::int32_t roundValue(double value) noexcept
{
    return std::fabs(value) < 1e9 ? std::int32_t(std::round(value)) : 0;
}

class CEnvLock {
public:
    explicit CEnvLock(CAudioVizEnvironment& env) noexcept : hold(env.getLock()) {}

private:
    CSpinLockGuard hold;
};

} // namespace

void CAudioVizParams::queueDeferredTask(CAudioParamDeferredTask* task) { task->runDeferred(); }

class CAudioVizCollector::CExportNamesTask final : public CAudioParamDeferredTask, public CMemAllocated {
public:
    explicit CExportNamesTask(CAudioVizCollector& owner) noexcept : owner(owner) {}

    void runDeferred() override { owner.updateExportSlotNames(owner.exportRefreshRequested.exchange(false)); }

private:
    CAudioVizCollector& owner;
};

CAudioVizCollector::CAudioVizCollector()
{
    for (std::int32_t g = 0; g < kGroupCount; ++g)
        requestedExportSlot[g] = exportSlot[g] = -1;
}

CAudioVizCollector::~CAudioVizCollector()
{
    destroyQueues(localQueues);
    delete exportNamesTask;
}

void CAudioVizCollector::destroyChain(CAudioVizData* head) noexcept
{
    while (CAudioVizData* packet = head) {
        head = packet->next;
        delete packet;
    }
}

void CAudioVizCollector::destroyQueues(CLocalQueueMap& queues) noexcept
{
    for (auto& node : queues)
        destroyChain(node.value.head);
    queues.clear();
}

// --- Set-up and take-down

CError* CAudioVizCollector::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectChecked(enableDefinition, kEnableDefinitionPath))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(env, "env", true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(params, "param-collector", true))
        return addError(error, ZEL_HERE, getFullName());

    exportSlotParam = getAttrString("export-slot-param");
    if (exportSlotParam.isEmpty())
        return nullptr;
    exportOptParam1 = getAttrString("export-opt-param1");
    exportOptParam2 = getAttrString("export-opt-param2");

    slotTable = acquireVizSlotTable();
    if (!slotTable)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioVizCollector_init_NoSlotTable Unable to create the visualisation slot table.");
    instanceId = slotTable->joinInstance();
    counterSeenByReplies = 0xFFFFFFFFu;
    exportNamesTask = new CExportNamesTask(*this);
    if (!exportNamesTask)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioVizCollector_init_NoMemory Not enough memory for the visualisation collector.");

    CUpdateNotifier* notifier = params->getChangeNotifier();
    exportSlotListener.setNotifier(notifier, params->getChangeKey(exportSlotParam));
    const CString nameParams[5] = { kGroupNamesParam, kInstanceNameParam, kHostTrackNameParam, exportOptParam1,
                                    exportOptParam2 };
    for (std::int32_t i = 0; i < 5; ++i) {
        if (!nameParams[i].isEmpty())
            nameListeners[i].setNotifier(notifier, params->getChangeKey(nameParams[i]));
    }
    updateExportSlotNames(false);
    return nullptr;
}

void CAudioVizCollector::detachListeners()
{
    exportSlotListener.setNotifier(nullptr);
    for (CNameParamListener& listener : nameListeners)
        listener.setNotifier(nullptr);
    if (exportNamesTask)
        params->cancelDeferredTask(exportNamesTask);
    if (slotTable) {
        for (std::int32_t g = 0; g < kGroupCount; ++g) {
            if (heldSlot[g])
                slotTable->releaseSlot(exportSlot[g], instanceId);
            heldSlot[g] = nullptr;
        }
        heldCount = 0;
        // Names this instance gave to slots it never owned would outlive it otherwise.
        slotTable->updateSlotNames(CTreeMap<std::int32_t, CString>(), instanceId);
    }
    CObject::detachListeners();
}

// --- Named slots and posting

CAudioVizCollector::CNamedSlot* CAudioVizCollector::findSlotByName(const CString& name)
{
    CSpinLockGuard hold(namedSlotLock);
    auto* node = namedSlots.find(name);
    if (!node) {
        node = namedSlots.findOrInsert(name);
        if (!node)
            return nullptr;
        node->value.name = name;
        node->value.enableName = name + "-enable";
    }
    return &node->value;
}

void CAudioVizCollector::prepareSlot(CNamedSlot& slot)
{
    if (slot.switchPrepared)
        return;
    params->prepareSwitch(slot.enableName, *enableDefinition);
    slot.switchPrepared = true;
}

double CAudioVizCollector::environmentTime()
{
    CEnvLock hold(*env);
    return env->getTime();
}

void CAudioVizCollector::submitVizData(CNamedSlot& slot, CAudioVizData* packet)
{
    const std::uint32_t group = packet->group;
    const bool onlyExport = slot.listeners == slot.exportListeners;
    if (group < std::uint32_t(kGroupCount) && slot.exportListenersByGroup[group] >= 1 && heldSlot[group]) {
        CAudioVizData* shared = onlyExport ? packet : packet->clone();
        shared->exportSlot = std::uint32_t(exportSlot[group]);
        shared->time = 0.0;
        if (!slotTable->postVizData(*heldSlot[group], slot.name, shared, slot.exportListenersByGroup[group],
                                    environmentTime()))
            delete shared; // the slot is busy with a reader: this frame is skipped there
        if (onlyExport)
            return;
    } else if (onlyExport) {
        delete packet; // nobody here listens
        return;
    }
    keepLocally(slot, packet);
}

void CAudioVizCollector::keepLocally(CNamedSlot& slot, CAudioVizData* packet)
{
    packet->exportSlot = CAudioVizData::kOwnSource;
    packet->next = nullptr;
    CAudioVizData* dropped = nullptr;
    {
        CSpinLockGuard hold(queueLock);
        CLocalQueue& queue = localQueues.findOrInsert(keyOf(slot))->value;
        if (queue.count == kMaxQueuedPackets) {
            dropped = queue.head;
            queue.head = dropped->next;
            dropped->next = nullptr;
            --queue.count;
        }
        (queue.head ? queue.tail->next : queue.head) = packet;
        queue.tail = packet;
        ++queue.count;
    }
    delete dropped;
}

void CAudioVizCollector::dropLocalQueue(CNamedSlot& slot)
{
    CAudioVizData* dropped = nullptr;
    {
        CSpinLockGuard hold(queueLock);
        auto* node = localQueues.find(keyOf(slot));
        if (!node)
            return;
        dropped = node->value.head;
        localQueues.erase(node);
    }
    destroyChain(dropped);
}

// --- Listens

void CAudioVizCollector::addListenerDelta(CNamedSlot& slot, std::int32_t delta)
{
    CEnvLock hold(*env);
    pendingListenerDeltas.findOrInsert(keyOf(slot))->value += delta;
}

void CAudioVizCollector::addNamedSlotListener(CNamedSlot& slot) { addListenerDelta(slot, +1); }
void CAudioVizCollector::removeNamedSlotListener(CNamedSlot& slot) { addListenerDelta(slot, -1); }

void CAudioVizCollector::addExportListenDelta(std::int32_t slot, const CString& name, std::int32_t delta)
{
    CSpinLockGuard hold(exportListenLock);
    pendingExportListens.findOrInsert(name)->value.findOrInsert(slot)->value += delta;
}

bool CAudioVizCollector::addSlotListener(std::int32_t slot, const CString& name)
{
    if (!CAudioVizSlotManager::isValidSlot(slot))
        return false;
    if (slotTable)
        slotTable->addListener(slot, name);
    addExportListenDelta(slot, name, +1);
    return true;
}

bool CAudioVizCollector::removeSlotListener(std::int32_t slot, const CString& name)
{
    if (!CAudioVizSlotManager::isValidSlot(slot))
        return false;
    if (slotTable)
        slotTable->removeListener(slot, name);
    addExportListenDelta(slot, name, -1);
    return true;
}

// --- The block update

void CAudioVizCollector::takeBlockChanges(CBlockChanges& out)
{
    out.listenerDeltas = std::move(pendingListenerDeltas);
    out.refreshExport = slotTable && exportRefresh;
    if (slotTable)
        exportRefresh = false;
}

void CAudioVizCollector::applyListenerDelta(CNamedSlot& slot, std::int32_t delta, std::int32_t group)
{
    const std::int32_t old = slot.listeners;
    const bool on = delta >= 1 && old == 0;
    const bool off = delta != 0 && old == -delta;

    slot.listeners = std::max(slot.listeners + delta, 0);
    if (group >= 0 && group < kGroupCount) {
        slot.exportListeners = std::max(slot.exportListeners + delta, 0);
        slot.exportListenersByGroup[group] = std::max(slot.exportListenersByGroup[group] + delta, 0);
    }
    if (!on && !off)
        return;
    if (slot.listeners == 0)
        dropLocalQueue(slot);

    slot.switchValue = on ? 1.0 : 0.0;
    if (!slot.switchPending) {
        slot.switchPending = true;
        slot.nextSwitch = pendingSwitches;
        pendingSwitches = &slot;
    }
}

void CAudioVizCollector::applyPendingSwitches()
{
    // A switch whose parameter is locked elsewhere waits for a later block.
    CNamedSlot** link = &pendingSwitches;
    while (CNamedSlot* slot = *link) {
        if (params->trySetSwitch(slot->enableName, *enableDefinition, slot->switchValue)) {
            slot->switchPending = false;
            *link = slot->nextSwitch;
            slot->nextSwitch = nullptr;
        } else {
            link = &slot->nextSwitch;
        }
    }
}

void CAudioVizCollector::update(CBlockChanges& changes)
{
    if (slotTable) {
        bool refresh = changes.refreshExport;
        if (retryAcquire) {
            const std::uint32_t counter = slotTable->getChangeCounter();
            refresh = refresh || counter != counterSeenByUpdate;
            counterSeenByUpdate = counter;
        }
        if (refresh)
            refreshExportSlots();
    }

    if (heldCount > 0) {
        const double now = environmentTime();
        for (std::int32_t g = 0; g < kGroupCount; ++g) {
            CAudioVizSlotManager::CSlotRecord* record = heldSlot[g];
            if (!record)
                continue;
            slotTable->purgeVizData(*record, now);
            CAudioVizSlotManager::CListenerCounts taken;
            slotTable->takeListenerChanges(*record, taken);
            for (const auto& change : taken) {
                CAudioVizSlotManager::CListenerCounts& active = record->activeListeners();
                auto* count = active.findOrInsert(change.key);
                count->value += change.value;
                if (count->value == 0)
                    active.erase(count);
                CNamedSlot& slot = *findSlotByName(change.key);
                applyListenerDelta(slot, change.value, g);
                if (slot.exportListeners == 0)
                    slotTable->dropQueue(*record, change.key);
            }
        }
    }

    for (const auto& change : changes.listenerDeltas)
        applyListenerDelta(slotOf(change.key), change.value, -1);
    changes.listenerDeltas.clear();
    applyPendingSwitches();
}

void CAudioVizCollector::reset()
{
    CLocalQueueMap taken;
    {
        CSpinLockGuard hold(queueLock);
        taken = std::move(localQueues);
    }
    for (CAudioVizSlotManager::CSlotRecord* record : heldSlot) {
        if (record)
            slotTable->clearVizData(*record);
    }
    destroyQueues(taken);
}

// --- Export

void CAudioVizCollector::requestExportSlotNames(bool refreshSlots)
{
    if (refreshSlots)
        exportRefreshRequested.store(true);
    params->queueDeferredTask(exportNamesTask);
}

void CAudioVizCollector::updateExportSlotNames(bool refreshSlots)
{
    std::int32_t slots[kGroupCount];
    CTreeMap<std::int32_t, CString> names;

    CString name = params->getText(kInstanceNameParam, 0, 0);
    if (name.isEmpty()) {
        name = params->getText(kHostTrackNameParam, 0, 0);
        name.replaceAll("`", "'");
    }
    for (std::int32_t g = 0; g < kGroupCount; ++g) {
        // Slot numbers are 1..48 in the parameter, 0 for none; anything else exports nothing.
        const std::int32_t number = roundValue(params->getFirstValue(exportSlotParam, g));
        slots[g] = number >= 1 && number <= CAudioVizSlotManager::kSlotCount ? number - 1 : -1;
        if (slots[g] < 0)
            continue;
        const std::int32_t option1 = exportOptParam1.isEmpty() ? 0 : roundValue(params->getFirstValue(exportOptParam1, g));
        const std::int32_t option2 = exportOptParam2.isEmpty() ? 0 : roundValue(params->getFirstValue(exportOptParam2, g));
        CString text = CString::fromInt(slots[g] + 1) + ": " + name + " (" + params->getText(kGroupNamesParam, 0, g)
            + ")`opt1=" + CString::fromInt(option1) + "`opt2=" + CString::fromInt(option2);
        names.findOrInsert(slots[g])->value = text;
    }
    slotTable->updateSlotNames(names, instanceId);

    // The audio thread takes the slots from here rather than reading the parameter itself.
    CEnvLock hold(*env);
    for (std::int32_t g = 0; g < kGroupCount; ++g)
        requestedExportSlot[g] = slots[g];
    if (refreshSlots)
        exportRefresh = true;
}

void CAudioVizCollector::refreshExportSlots()
{
    std::int32_t slots[kGroupCount];
    {
        CEnvLock hold(*env);
        for (std::int32_t g = 0; g < kGroupCount; ++g)
            slots[g] = requestedExportSlot[g];
    }
    retryAcquire = false;
    for (std::int32_t g = 0; g < kGroupCount; ++g) {
        if (slots[g] == exportSlot[g] && (heldSlot[g] || exportSlot[g] == -1))
            continue;
        if (CAudioVizSlotManager::CSlotRecord* record = heldSlot[g]) {
            --heldCount;
            for (const auto& entry : record->activeListeners())
                applyListenerDelta(*findSlotByName(entry.key), -entry.value, g);
            slotTable->releaseSlot(exportSlot[g], instanceId);
            heldSlot[g] = nullptr;
        }
        exportSlot[g] = slots[g];
        if (slots[g] == -1)
            continue;
        CAudioVizSlotManager::CSlotRecord* record = slotTable->acquireSlot(slots[g], instanceId);
        if (!record) {
            // Another instance owns it: try again once the table has changed.
            retryAcquire = true;
            counterSeenByUpdate = slotTable->getChangeCounter();
            continue;
        }
        heldSlot[g] = record;
        ++heldCount;
        for (const auto& entry : record->activeListeners())
            applyListenerDelta(*findSlotByName(entry.key), entry.value, g);
    }
}

// --- Replies

CError* CAudioVizCollector::writeExportedData(COutputStream& out, bool& namesChanged)
{
    std::lock_guard<std::recursive_mutex> hold(replyMutex);
    const std::uint32_t counter = slotTable->getChangeCounter();
    namesChanged = counter != counterSeenByReplies;
    counterSeenByReplies = counter;

    CExportListens pending;
    {
        CSpinLockGuard holdListens(exportListenLock);
        pending = std::move(pendingExportListens);
    }
    for (const auto& source : pending) {
        for (const auto& change : source.value) {
            if (change.value == 0)
                continue;
            auto* active = activeExportListens.find(source.key);
            auto* entry = active ? active->value.find(change.key) : nullptr;
            if (entry) {
                entry->value += change.value;
                if (entry->value <= 0)
                    active->value.erase(entry);
            } else if (change.value > 0) {
                active = activeExportListens.findOrInsert(source.key);
                active->value.findOrInsert(change.key)->value = change.value;
            }
            if (active && active->value.isEmpty())
                activeExportListens.erase(active);
        }
    }

    CWriteSeqBuffer scratch;
    CError* error = nullptr;
    for (const auto& source : activeExportListens) {
        for (const auto& listen : source.value) {
            CAudioVizSlotManager::CReadList packets;
            slotTable->readVizData(listen.key, source.key, instanceId, packets);
            // Each packet of an export slot is a group of its own.
            for (std::int32_t i = 0; i < packets.count() && !error; ++i) {
                error = writeLinkField(out, std::uint32_t(1));
                if (!error)
                    error = writeLinkField(out, source.key);
                if (!error)
                    error = CAudioVizData::writeFramed(out, packets.packet(i), scratch);
            }
            slotTable->releaseVizData(packets);
        }
    }
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CAudioVizCollector::writeVizData(COutputStream& out, double fps)
{
    double vizTime = 0.0;
    {
        CEnvLock hold(*env);
        vizTime = env->getVizTime();
        env->setRequestedVizFrameRate(fps);
    }
    CLocalQueueMap taken;
    {
        CSpinLockGuard hold(queueLock);
        taken = std::move(localQueues);
    }

    CWriteSeqBuffer scratch;
    CError* error = writeLinkField(out, vizTime);
    for (auto* node = taken.first(); node && !error; node = node->next()) {
        const CLocalQueue& queue = node->value;
        error = writeLinkField(out, std::uint32_t(queue.count));
        if (!error)
            error = writeLinkField(out, slotOf(node->key).name);
        for (const CAudioVizData* packet = queue.head; packet && !error; packet = packet->next)
            error = CAudioVizData::writeFramed(out, *packet, scratch);
    }
    bool namesChanged = false;
    if (!error && slotTable)
        error = writeExportedData(out, namesChanged);
    if (!error)
        error = writeLinkField(out, std::uint32_t(0));
    destroyQueues(taken);
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    if (namesChanged) {
        const CUpdateMessage message { this, 0 };
        notifyListeners(&message);
    }
    return nullptr;
}

CError* CAudioVizCollector::writeExportSlotNames(COutputStream& out)
{
    CError* error = slotTable ? slotTable->writeSlotNames(out) : writeLinkField(out, std::uint32_t(0));
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

} // namespace zel
