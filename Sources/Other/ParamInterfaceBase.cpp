/*
 * Processor-side handler of editor messages: undo records, parameter listening, value changes and
 * resets, plus updates sent back to the editors. `init` finds the connector and the parameter
 * collector. `initChilds` then registers the endpoint, which runs each arriving block as one of
 * the events listed in `initClassInfo`. Handlers read their fields from the endpoint's reader and
 * change `paramListeners` and `undoData` under `mutex`. A listener, once attached to the
 * collector, sends a snapshot and then each change to the client whose id `linkIdClient` derives
 * from its listen id. `detachListeners` undoes both links before teardown.
 */
#include "Other/ParamInterfaceBase.h"

#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/LinkMessages.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"
#include "Core/StringArray.h"
#include "Core/WriteSeqBuffer.h"

#include <utility>

namespace zel {

namespace {

// How far an editor's change or reset may reach. Editors are not trusted: a change that
// starts far beyond a group's end is filled up to its start, and a reset of one element
// extends the group to it, so without a bound one message could claim gigabytes. Both lie
// far above any parameter's layout; the group bound is also what the capture keys hold.
constexpr std::int32_t kMaxEditGroups = 256;
constexpr std::int32_t kMaxEditElements = 65536;

// The key of (group, element) in an undo record's captured set.
std::int32_t captureKey(std::int32_t group, std::int32_t element) noexcept { return (element << 8) | group; }
// For example, group 3, element 10 gives (10 << 8) | 3 = 2563. `capturedGroup` returns 2563 & 0xFF
// = 3 and `capturedElement` returns 2563 >> 8 = 10. Groups must stay below 256 to fit in the low
// byte.
std::int32_t capturedGroup(std::int32_t key) noexcept { return key & 0xFF; }
std::int32_t capturedElement(std::int32_t key) noexcept { return key >> 8; }

// A change record. A change without values stands for zeros, as the storages read it; the
// record spells them out.
[[nodiscard]] CError* writeChangeRecord(COutputStream& out, const CAudioParamChange& change)
{
    // Changes with no elements, or with values of their own, are saved as they are.
    if (change.count <= 0 || change.values)
        return CAudioParamStorage::saveChange(change, out);
    // There is one value per value slot of each element; for example, 4 elements of 2 values each
    // need 8.
    CCountedArray<double> zeros;
    if (!zeros.setCount(change.count * std::int32_t(change.layout.valuesPerElement())))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_ParamInterfaceBase_writeChangeRecord_OutOfMemory No memory to write a parameter change.");
    // The copy keeps group, first, count and layout, and points at the local array, which lives
    // until the save returns.
    CAudioParamChange spelled = change;
    spelled.values = zeros.data();
    return CAudioParamStorage::saveChange(spelled, out);
}

[[nodiscard]] CError* checkEditRange(const CAudioParamChange& change)
{
    const bool wholeStorage = change.group == CAudioParamChange::kWholeStorage;
    // The sum is taken in 64 bits, so a huge `count` cannot wrap around. For example, first 65530
    // with count 10 reaches 65540 and is rejected, while first 0 with count 65536 passes.
    if ((wholeStorage || change.group < kMaxEditGroups)
        && std::int64_t(change.first) + change.count <= kMaxEditElements)
        return nullptr;
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CParamInterfaceBase_changeParam_OutOfRange Change of group %1, elements %2 to %3 is out of range.",
                    CString::fromInt(change.group), CString::fromInt(change.first),
                    CString::fromInt(std::int64_t(change.first) + change.count - 1));
}

} // namespace

// Each handler is reached by the message name that `CLinkEndpoint::runMessage` reads from a block.
void CParamInterfaceBase::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "create-undo-data", CParamInterfaceBase, createUndoData);
    ZEL_EVENT_HANDLER(info, "remove-undo-data", CParamInterfaceBase, removeUndoData);
    ZEL_EVENT_HANDLER(info, "submit-undo-data", CParamInterfaceBase, submitUndoData);
    ZEL_EVENT_HANDLER(info, "request-undo-history", CParamInterfaceBase, requestUndoHistory);
    ZEL_EVENT_HANDLER(info, "set-undo-history-pos", CParamInterfaceBase, setUndoHistoryPos);
    ZEL_EVENT_HANDLER(info, "listen-param", CParamInterfaceBase, listenParam);
    ZEL_EVENT_HANDLER(info, "unlisten-param", CParamInterfaceBase, unlistenParam);
    ZEL_EVENT_HANDLER(info, "change-param", CParamInterfaceBase, changeParam);
    ZEL_EVENT_HANDLER(info, "reset-param", CParamInterfaceBase, resetParam);
    ZEL_EVENT_HANDLER(info, "listen-registry", CParamInterfaceBase, listenRegistry);
    ZEL_EVENT_HANDLER(info, "unlisten-registry", CParamInterfaceBase, unlistenRegistry);
    ZEL_EVENT_HANDLER(info, "set-current-program", CParamInterfaceBase, setCurrentProgram);
    ZEL_EVENT_HANDLER(info, "rename-preset", CParamInterfaceBase, renamePreset);
    ZEL_EVENT_HANDLER(info, "activate-factory-preset", CParamInterfaceBase, activateFactoryPreset);
    ZEL_EVENT_HANDLER(info, "activate-preset", CParamInterfaceBase, activatePreset);
    ZEL_EVENT_HANDLER(info, "request-preset", CParamInterfaceBase, requestPreset);
    ZEL_EVENT_HANDLER(info, "request-bank", CParamInterfaceBase, requestBank);
    ZEL_EVENT_HANDLER(info, "set-default-preset", CParamInterfaceBase, setDefaultPreset);
    ZEL_EVENT_HANDLER(info, "activate-default-preset", CParamInterfaceBase, activateDefaultPreset);
    ZEL_EVENT_HANDLER(info, "exchange-shadow-preset", CParamInterfaceBase, exchangeShadowPreset);
    ZEL_EVENT_HANDLER(info, "update-shadow-preset", CParamInterfaceBase, updateShadowPreset);
}

CError* CParamInterfaceBase::init()
{
    if (CError* error = CAudioParamUndo::init())
        return addError(error, ZEL_HERE, getFullName());
    CParamInterfaceBaseConnector* foundConnector = nullptr;
    if (CError* error = findObjectByAttr(foundConnector, "base-connector", true))
        return addError(error, ZEL_HERE, getFullName());
    CAudioParamCollector* collector = nullptr;
    if (CError* error = findObjectByAttr(collector, "param-collector", true))
        return addError(error, ZEL_HERE, getFullName());
    // `connector` is set only once both lookups have succeeded, so a failed init leaves it null,
    // and `sendMessage` and `detachListeners` skip it.
    setParamCollector(collector);
    connector = foundConnector;
    return nullptr;
}

CError* CParamInterfaceBase::initChilds()
{
    if (CError* error = CAudioParamUndo::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // The endpoint is registered with the connector only after the children have initialised.
    connector->setBaseObject(&endpoint);
    return nullptr;
}

void CParamInterfaceBase::detachListeners()
{
    {
        // Notifiers are cleared under `mutex`, so no listener is left attached to the collector
        // once teardown goes on.
        std::lock_guard<std::recursive_mutex> guard(mutex);
        for (auto& node : paramListeners)
            node.value.setNotifier(nullptr);
        for (auto& node : registryListeners)
            node.value.setNotifier(nullptr);
    }
    // After this, nothing the connector runs can reach this object's endpoint.
    if (connector)
        connector->setBaseObject(nullptr);
    CAudioParamUndo::detachListeners();
}

// These hooks do nothing here. `changeParam` calls `beginParamEdit` once for each newly captured
// cell, and `endCapturedEdits` calls `endParamEdit` once for each cell when its record is taken.
void CParamInterfaceBase::beginParamEdit(CAudioParam&, std::int32_t, std::int32_t) {}

void CParamInterfaceBase::endParamEdit(CAudioParam&, std::int32_t, std::int32_t) {}

// --- Sending

void CParamInterfaceBase::sendMessage(std::int32_t clientId, CWriteSeqBuffer& message, CError* writeError)
{
    // A write error from the caller skips the move, and so does a failed move. Without a
    // connector, the block is dropped when it goes out of scope; so is a block that `sendToClient`
    // did not queue.
    if (!writeError) {
        CByteBuffer block;
        writeError = message.moveTo(block);
        if (!writeError) {
            if (connector)
                connector->sendToClient(clientId, block);
            return;
        }
    }
    // Listeners run on any thread: name this object by its fixed name.
    showErrorMessage("A message from the plug-in to its editor could not be written; the editor misses it.",
                     addError(writeError, ZEL_HERE, getFixedFullName()));
}

// The message holds the current position, then the names of the history's steps.
void CParamInterfaceBase::sendUndoHistory(std::int32_t clientId)
{
    CStringArray names;
    std::uint32_t position = 0;
    getHistory(names, position);
    CWriteSeqBuffer message;
    CError* error = linkmsg::kUpdateUndoHistory.write(message, position);
    if (!error)
        error = writeLinkStrings(message, names);
    sendMessage(clientId, message, error);
}

// A change in the history is broadcast to every client.
void CParamInterfaceBase::onUndoHistoryChanged() { sendUndoHistory(kAllClients); }

void CParamInterfaceBase::sendParamInfo(std::int32_t listenId, const CAudioParamInfo* info,
                                        const CAudioParamChange* change)
{
    CWriteSeqBuffer message;
    // Layout: listen id, a flag for whether parameter info follows, then the info, a flag for
    // whether a change follows, then the change record.
    CError* error = linkmsg::kUpdateParamInfo.write(message, std::uint32_t(listenId), info != nullptr);
    if (!error && info)
        error = info->save(message);
    if (!error)
        error = writeLinkField(message, change != nullptr);
    if (!error && change)
        error = writeChangeRecord(message, *change);
    // The message goes only to the client that owns this listen id.
    sendMessage(linkIdClient(std::uint32_t(listenId)), message, error);
}

void CParamInterfaceBase::sendParamValues(std::int32_t listenId, const CAudioParamChange& change)
{
    CWriteSeqBuffer message;
    CError* error = linkmsg::kUpdateParam.write(message, std::uint32_t(listenId));
    if (!error)
        error = writeChangeRecord(message, change);
    sendMessage(linkIdClient(std::uint32_t(listenId)), message, error);
}

void CParamInterfaceBase::sendParamSnapshot(std::int32_t listenId, const CAudioParam& param)
{
    const CAudioParamInfo* info = param.getInfo();
    const CAudioParamStorage& values = param.getValues();
    // A parameter without info or values yields only the info message, whose flags say what is
    // missing.
    if (!info || !values.isInitialised()) {
        sendParamInfo(listenId, info, nullptr);
        return;
    }

    // First the layout with the defaults that new elements take, then each group's values.
    const CAudioParamLayout& layout = values.getLayout();
    CAudioParamChange whole;
    whole.group = CAudioParamChange::kWholeStorage;
    // The defaults are stored as flat values, so 6 default values with 2 values per element give 3
    // elements.
    whole.count = values.getDefaultCount() / std::int32_t(layout.valuesPerElement());
    whole.truncate = true;
    whole.layout = layout;
    whole.values = values.getDefaultValues();
    whole.items = &values.getItems();
    sendParamInfo(listenId, info, &whole);

    // Each group follows as its own update message after the layout, so the editor receives every
    // group in order.
    for (std::int32_t g = 0; g < values.getGroupCount(); ++g) {
        CAudioParamChange group;
        group.group = g;
        group.truncate = true;
        group.layout = layout;
        group.values = values.getValues(g);
        // A group without values is sent with zero elements.
        group.count = group.values ? values.getElementCount(g) : 0;
        group.items = &values.getItems();
        sendParamValues(listenId, group);
    }
}

void CParamInterfaceBase::CParamListener::update(const CUpdateMessage* message)
{
    // Messages with no change are ignored.
    const CAudioParamChange* change = message ? static_cast<const CAudioParamUpdate*>(message)->change : nullptr;
    if (!change)
        return;
    // Whole-storage changes travel with the parameter info; group changes travel as value updates
    // only.
    if (change->group == CAudioParamChange::kWholeStorage)
        owner->sendParamInfo(listenId, param->getInfo(), change);
    else
        owner->sendParamValues(listenId, *change);
}

// --- Undo records

CParamInterfaceBase::CUndoRecord* CParamInterfaceBase::findOpenRecord(std::uint32_t undoId)
{
    // Undo id 0 never names a record, so edits carrying it run without undo.
    const auto* node = undoId ? undoData.find(std::int32_t(undoId)) : nullptr;
    return node ? node->value.record : nullptr;
}

void CParamInterfaceBase::endCapturedEdits(CUndoRecord& record)
{
    for (const auto& entry : record.params) {
        for (const auto& cell : entry.value.cells)
            endParamEdit(*cell.value, capturedGroup(cell.key), capturedElement(cell.key));
    }
}

CParamInterfaceBase::CUndoRecord* CParamInterfaceBase::takeOpenRecord(std::uint32_t undoId)
{
    auto* node = undoData.find(std::int32_t(undoId));
    if (!node)
        return nullptr;
    // The record pointer is detached before the node is erased, so erasing cannot free the record;
    // the caller owns it from here on.
    CUndoRecord* record = std::exchange(node->value.record, nullptr);
    undoData.erase(node);
    // Each cell captured by the record gets its `endParamEdit` here, whether the record is then
    // deleted or submitted.
    if (record)
        endCapturedEdits(*record);
    return record;
}

CError* CParamInterfaceBase::createUndoData()
{
    std::uint32_t undoId = 0, mergeKey = 0;
    CString name;
    bool merge = false;
    if (CError* error = linkmsg::kCreateUndoData.read(getReader(), undoId, name, merge, mergeKey))
        return addError(error, ZEL_HERE, getFullName());
    auto* record = new CUndoRecord(name, merge, mergeKey);
    if (!record)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CParamInterfaceBase_createUndoData_NoMemory Out of memory for undo record '%1'.", name);
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // An id opened twice replaces its record; the host edits the old one began end with it.
    delete takeOpenRecord(undoId);
    // `operator[]` creates the entry for a new id.
    undoData[std::int32_t(undoId)].record = record;
    return nullptr;
}

std::int32_t CParamInterfaceBase::getOpenUndoCount()
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    return undoData.count();
}

CError* CParamInterfaceBase::removeUndoData()
{
    std::uint32_t undoId = 0;
    if (CError* error = linkmsg::kRemoveUndoData.read(getReader(), undoId))
        return addError(error, ZEL_HERE, getFullName());
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // An unknown id does nothing, and a known one loses its record along with the record's edit
    // gestures.
    delete takeOpenRecord(undoId);
    return nullptr;
}

CError* CParamInterfaceBase::submitUndoData()
{
    std::uint32_t undoId = 0;
    CString text;
    if (CError* error = linkmsg::kSubmitUndoData.read(getReader(), undoId, text))
        return addError(error, ZEL_HERE, getFullName());
    CUndoRecord* record = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        // The record is taken under the lock but submitted outside it, so the undo stack does not
        // run while `mutex` is held.
        record = takeOpenRecord(undoId);
    }
    if (!record)
        return nullptr;
    // Non-empty submit text replaces the name given at creation.
    if (!text.isEmpty())
        record->name = text;
    CAudioParamUndo::submitUndoData(record);
    return nullptr;
}

CError* CParamInterfaceBase::requestUndoHistory()
{
    std::uint32_t clientId = 0;
    if (CError* error = linkmsg::kRequestUndoHistory.read(getReader(), clientId))
        return addError(error, ZEL_HERE, getFullName());
    // The reply goes only to the client id named in the request.
    sendUndoHistory(std::int32_t(clientId));
    return nullptr;
}

CError* CParamInterfaceBase::setUndoHistoryPos()
{
    std::uint32_t position = 0;
    if (CError* error = linkmsg::kSetUndoHistoryPos.read(getReader(), position))
        return addError(error, ZEL_HERE, getFullName());
    setHistoryPos(std::int32_t(position), true);
    return nullptr;
}

// --- Parameters

CError* CParamInterfaceBase::listenParam()
{
    CString name;
    std::uint32_t listenId = 0;
    if (CError* error = linkmsg::kListenParam.read(getReader(), name, listenId))
        return addError(error, ZEL_HERE, getFullName());

    std::lock_guard<std::recursive_mutex> guard(mutex);
    const std::int32_t id = std::int32_t(listenId);
    // A listen id that is already in use keeps its first parameter, and the repeated request gets
    // no new snapshot.
    if (paramListeners.find(id))
        return nullptr;
    CAudioParamCollector& collector = *getParamCollector();
    CParamListener& listener = paramListeners[id];
    listener.owner = this;
    listener.listenId = id;
    listener.param = &collector.getParam(name);

    // Attached and answered under the parameter's lock, so that no change slips in between
    // the snapshot and the updates that follow it.
    CAudioParamLock lock(*listener.param, nullptr);
    // Attaching and sending the snapshot happen under the same parameter lock. This keeps the
    // editor's copy consistent with the updates that follow.
    listener.setNotifier(&collector, CAudioParamUpdate::keyOf(*listener.param));
    sendParamSnapshot(id, *listener.param);
    return nullptr;
}

CError* CParamInterfaceBase::unlistenParam()
{
    std::uint32_t listenId = 0;
    if (CError* error = linkmsg::kUnlistenParam.read(getReader(), listenId))
        return addError(error, ZEL_HERE, getFullName());
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (auto* node = paramListeners.find(std::int32_t(listenId))) {
        // The notifier is cleared before erasing, so the collector keeps no pointer to the freed
        // listener.
        node->value.setNotifier(nullptr);
        paramListeners.erase(node);
    }
    return nullptr;
}

CError* CParamInterfaceBase::changeParam()
{
    std::uint32_t listenId = 0, undoId = 0;
    CAudioParamChangeBuffer buffer;
    CAudioParamChange change;
    CError* error = linkmsg::kChangeParam.read(getReader(), listenId, undoId);
    if (!error)
        error = CAudioParamStorage::loadChange(buffer, getReader(), change, this);
    // The range is checked before any lock is taken, so an oversized change is refused without
    // touching shared state.
    if (!error)
        error = checkEditRange(change);
    if (error)
        return addError(error, ZEL_HERE, getFullName());

    std::lock_guard<std::recursive_mutex> guard(mutex);
    const auto* node = paramListeners.find(std::int32_t(listenId));
    // Changes for unknown listen ids are dropped without error.
    if (!node)
        return nullptr;
    CAudioParam& param = *node->value.param;
    CAudioParamCollector& collector = *getParamCollector();
    // Whole-storage changes are captured and reported under group 0.
    const std::int32_t group = change.group == CAudioParamChange::kWholeStorage ? 0 : change.group;
    CCountedArray<std::int32_t> begun;

    // The host hears of edits once the last hold goes: the extra hold lets the new edit
    // gestures begin after the parameter lock is released (the host is never called under
    // it) and still before the host hears the value.
    collector.addCollectorHold();
    {
        CAudioParamLock lock(param, nullptr);
        const CAudioParamInfo* info = param.getInfo();
        // A change whose layout differs from the parameter's current one is ignored.
        if (info && info->getLayout() == change.layout) {
            CUndoRecord* record = findOpenRecord(undoId);
            // Inside the hold nothing may throw: a capture without memory is left out of the
            // step, and the allocator counts the failure.
            auto* captured = record ? record->params.findOrInsert(param.getFullName()) : nullptr;
            if (captured) {
                CUndoRecord::CCellMap& cells = captured->value.cells;
                // For example, first 2 with count 3 captures elements 2, 3 and 4 under keys
                // `captureKey(group, 2..4)`. Cells already captured by an earlier change in this
                // record are skipped, so each cell begins only once.
                for (std::int32_t e = change.first; e < change.first + change.count; ++e) {
                    const std::int32_t key = captureKey(group, e);
                    // A cell whose key cannot be added to `begun` is erased again. This keeps the
                    // cells and the begun edits paired one to one, so every `beginParamEdit` here
                    // has a matching `endParamEdit` in `endCapturedEdits`.
                    if (!cells.find(key) && cells.set(key, &param) && !begun.add(key))
                        cells.erase(key);
                }
            }
            // The undo record, which may be null, goes both to the preset-name update and to the
            // change context.
            param.setUserPresetName(lock, group, record);
            CAudioParamChangeContext context;
            context.undo = record;
            param.applyChange(change, &lock, &context);
        }
    }
    // The begins run after the parameter lock has been released and while the collector hold is
    // still in place.
    for (std::int32_t i = 0; i < begun.count(); ++i)
        beginParamEdit(param, group, capturedElement(begun[i]));
    // This runs only after all the begins.
    collector.flushNotifications(1);
    return nullptr;
}

CError* CParamInterfaceBase::resetParam()
{
    std::uint32_t listenId = 0, undoId = 0;
    std::int32_t group = 0, element = 0;
    bool fromFirst = false;
    if (CError* error = linkmsg::kResetParam.read(getReader(), listenId, group, element, undoId, fromFirst))
        return addError(error, ZEL_HERE, getFullName());
    // Group and element may go as low as the `kAllGroups` and `kAllElements` markers, but must
    // stay below the same bounds as changes. This keeps one reset from extending a group by an
    // unbounded amount.
    if (group < CAudioParam::kAllGroups || group >= kMaxEditGroups || element < CAudioParam::kAllElements
        || element >= kMaxEditElements)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CParamInterfaceBase_resetParam_OutOfRange Reset of group %1, element %2 is out of range.",
                        CString::fromInt(group), CString::fromInt(element));

    std::lock_guard<std::recursive_mutex> guard(mutex);
    const auto* node = paramListeners.find(std::int32_t(listenId));
    if (!node)
        return nullptr;
    CAudioParam& param = *node->value.param;
    CAudioParamLock lock(param, nullptr);
    // A parameter without info cannot be reset and is skipped without error.
    if (!param.getInfo())
        return nullptr;
    CAudioParamChangeContext context;
    // Resets join an open undo record but capture no cells, so they start no edit gestures.
    context.undo = findOpenRecord(undoId);
    param.resetToDefault(group, element, &lock, &context, fromFirst);
    return nullptr;
}

} // namespace zel
