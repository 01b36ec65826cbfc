// Operations on whole presets and banks: activation and acquisition (the plug-in state),
// factory presets, the default values ("Master reset") and the A/B shadow preset.

#include "Audio/AudioParamRegistry.h"

#include "Audio/AudioHostBridge.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamQueue.h"
#include "Core/Error.h"

#include <algorithm>

namespace zel {

namespace {

// Appended to presetNaming to form the undo label of activatePreset.
constexpr const char* kActivate = " activate";
constexpr const char* kRomPresetActivate = "ROM preset activate";
constexpr const char* kMasterReset = "Master reset";

} // namespace

// Callers test the record for null before submitting it, so it is undo that decides whether an
// activation is recorded.
CAudioParamUndoRecord* CAudioParamRegistry::newUndoRecord(const CString& label) const
{
    return undo ? new CAudioParamUndoRecord(label, false, CAudioParamUndoRecord::kNoMergeId) : nullptr;
}

// With presetNaming "Preset" and no group-names parameter, group 2 gives "Preset activate (3)" and
// group -1 gives "Preset activate".
CString CAudioParamRegistry::makeActivateLabel(std::int32_t group)
{
    CString label = CString::concat(presetNaming, kActivate);
    if (group < 0)
        return label;
    CString groupName;
    if (groupNamesParam) {
        // The group's name is element group of the parameter's group 0, read under that
        // parameter's lock.
        CAudioParamLock lock(*groupNamesParam, nullptr);
        groupName = groupNamesParam->getString(0, group);
    } else {
        groupName = CString::fromInt(group + 1);
    }
    label.append(" (");
    label.append(groupName);
    label.append(")");
    return label;
}

// A stored name without ':' has an empty prefix, so it matches only a registry whose id is empty.
bool CAudioParamRegistry::isCompatiblePreset(const CAudioPreset& preset) const
{
    CString prefixPart, name;
    splitPresetName(preset.name, prefixPart, name);
    return prefixPart.length() == id.length() && prefixPart.compare(id) == 0;
}

// The map and the pending list are counted under their own mutexes, one after the other.
std::uint32_t CAudioParamRegistry::getPresetEntryLimit()
{
    std::uint32_t members = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(mapMutex);
        members += std::uint32_t(params.count());
    }
    {
        std::lock_guard<std::recursive_mutex> guard(pendingMutex);
        members += std::uint32_t(pending.count());
    }
    // With 100 members the limit is 100 * 2 + 256 = 456, and it never goes above
    // CAudioPreset::kMaxEntries.
    return std::min(members * 2 + 256, CAudioPreset::kMaxEntries);
}

CError* CAudioParamRegistry::applyPreset(const CAudioPreset& preset, CAudioParamUndoRecord* record,
                                         bool withPersistent, std::int32_t group)
{
    CAudioParamChangeContext context;
    context.undo = record;
    if (CError* error = applyEntries(preset.entries, false, withPersistent, &context, group,
                                     CAudioParam::kAllElements, false))
        return addError(error, ZEL_HERE, getFullName());
    // The name is set only after the entries applied without error. A request for all groups (-1)
    // names group 0.
    setCurrentPresetName(preset.name, false, true, true, this, record, group < 0 ? 0 : group);
    return nullptr;
}

CError* CAudioParamRegistry::activatePreset(CInputStream& in, bool withPersistent, std::int32_t group,
                                            std::int32_t program, const void* sender, CPresetUndo undoMode)
{
    // Entries without a parameter would be passed over when applied: a preset about to be
    // refused holds none of them.
    CAudioPreset preset;
    // readKept is given hasMember, so entries whose names match no member are dropped as the
    // preset is read.
    const auto isMember = [this](const CString& key) { return hasMember(key); };
    if (CError* error = preset.readKept(in, getPresetEntryLimit(), isMember))
        return addError(error, ZEL_HERE, getFullName());
    // The prefix is checked before any lock is taken or record made.
    if (!isCompatiblePreset(preset))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");

    // With kNewHistory no record is made, since the history is cleared further on instead.
    CAudioParamUndoRecord* record =
        undoMode == CPresetUndo::kStep ? newUndoRecord(makeActivateLabel(group)) : nullptr;
    CError* error = nullptr;
    bool refused = false;
    {
        CLock lock(*this);
        // A damaged value is found before anything is written, so a refused preset changes
        // nothing. The reason goes to the log; the caller learns that the preset was refused.
        if (CError* damage = checkEntries(preset.entries, withPersistent)) {
            showErrorMessage("A preset was refused: it holds a value the plug-in cannot use. Nothing was changed.", damage);
            refused = true;
        } else {
            // The program switch comes after checkEntries, so a refused preset leaves the current
            // program unchanged too.
            if (program >= 0)
                setCurrentProgram(program, sender);
            error = applyPreset(preset, record, withPersistent, group);
            // Inside the lock, so that no edit made after the values lands before the clear.
            if (undoMode == CPresetUndo::kNewHistory && undo)
                undo->clearHistory();
        }
    }
    // Also after a failure part-way: the record holds what was written and can undo it; an
    // empty record is dropped.
    if (record)
        undo->submitUndoData(record);
    // A damaged preset is reported with the same error as an incompatible prefix; the details went
    // to showErrorMessage.
    if (refused)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioParamRegistry::activateBank(CInputStream& in, bool withPersistent)
{
    if (!master)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamRegistry_activateBank_NonMasterRegistry Activating bank in a non-master registry is an error.");
    CAudioPresetBank bank;
    if (CError* error = bank.read(in, getPresetEntryLimit()))
        return addError(error, ZEL_HERE, getFullName());

    CLock lock(*this);
    const std::int32_t programs = sessionBank.getPresetCount();
    // Only min(bank presets, session programs) programs are replaced. With 5 presets and 8
    // programs, programs 5 to 7 keep their contents and extra presets are ignored.
    const std::int32_t n = bank.getPresetCount() < programs ? bank.getPresetCount() : programs;
    // Every preset is checked before any program changes, and the first one that fails refuses the
    // whole bank.
    for (std::int32_t i = 0; i < n; ++i) {
        CError* damage = nullptr;
        if (isCompatiblePreset(bank.getPreset(i)) && !(damage = checkEntries(bank.getPreset(i).entries, true)))
            continue;
        showErrorMessage("A bank was refused: one of its presets holds a value the plug-in cannot use. Nothing was "
                         "changed.",
                         damage);
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
    }

    for (std::int32_t i = 0; i < n; ++i) {
        CAudioPreset& program = sessionBank.getPreset(i);
        program.name = bank.getPreset(i).name;
        program.cloneEntries(bank.getPreset(i));
        // The parked histories of overwritten programs are dropped. The index test matters because
        // programHistories can be empty after a memory failure.
        if (i < programHistories.count()) {
            delete programHistories[i];
            programHistories[i] = nullptr;
        }
    }
    // currentProgram is below the program count, so this test is true exactly when the current
    // program was overwritten. Only then are the live values applied and the history cleared;
    // otherwise listeners are just notified.
    if (bank.getPresetCount() > currentProgram) {
        if (undo)
            undo->clearHistory();
        // A partial apply is shown to the user, not returned: the bank still counts as loaded.
        showErrorMessage(kNotAppliedWhole, applyPreset(currentPreset(), nullptr, withPersistent, CAudioParam::kAllGroups));
    } else {
        sendUpdate(this);
    }
    return nullptr;
}

CError* CAudioParamRegistry::acquirePreset(bool fromFactory, std::int32_t index, std::int32_t group,
                                           COutputStream& out)
{
    CError* error = nullptr;
    // The factory bank is read here without taking the registry lock.
    if (master && fromFactory) {
        // The factory bank does not change after set-up: no lock.
        if (index < 0 || index >= factoryBank.getPresetCount())
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                            CString::fromInt(index));
        error = factoryBank.getPreset(index).write(out);
    } else if (master) {
        CLock lock(*this);
        if (index == -1)
            index = currentProgram;
        if (index < 0 || index >= sessionBank.getPresetCount())
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                            CString::fromInt(index));
        // Only the current program is captured from the live values first; any other program is
        // written as parked.
        if (index == currentProgram)
            capturePreset(currentPreset(), CAudioParam::kAllGroups);
        error = sessionBank.getPreset(index).write(out);
    } else {
        CLock lock(*this);
        // A non-master registry ignores fromFactory and index, and writes a temporary capture of
        // group.
        CAudioPreset live;
        capturePreset(live, group);
        error = live.write(out);
    }
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioParamRegistry::acquireBank(bool fromFactory, COutputStream& out)
{
    if (!master)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a non-master registry is an error.");
    CError* error = nullptr;
    if (fromFactory) {
        error = factoryBank.write(out);
    } else {
        CLock lock(*this);
        // The current program is refreshed from the live values, persistent ones spreading to the
        // other programs, before the whole bank is written.
        captureProgramForBank(currentPreset());
        error = sessionBank.write(out);
    }
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CAudioParamRegistry::activateFactoryPreset(std::int32_t index)
{
    if (!master)
        return;
    CLock lock(*this);
    // The index is checked inside the lock; an index out of range does nothing.
    if (index < 0 || index >= factoryBank.getPresetCount())
        return;
    CAudioParamUndoRecord* record = newUndoRecord(kRomPresetActivate);
    // withPersistent is false, so persistent parameters keep their values.
    showErrorMessage(kNotAppliedWhole, applyPreset(factoryBank.getPreset(index), record, false, CAudioParam::kAllGroups));
    if (record)
        undo->submitUndoData(record);
}

void CAudioParamRegistry::setDefaultPreset(CInputStream& in)
{
    if (!master)
        return;
    CAudioPreset preset;
    // A damaged message changes nothing; the log says why.
    if (CError* error = preset.read(in, getPresetEntryLimit())) {
        showErrorMessage("A new default preset arrived damaged; the defaults stay as they were.", error);
        return;
    }
    CLock lock(*this);
    // toDefaults writes the default values, not the current ones. The null context makes
    // applyEntries use a queue of the registry's own.
    showErrorMessage("The new default preset could not be applied whole; some parameters keep their earlier defaults.",
                     applyEntries(preset.entries, true, false, nullptr, CAudioParam::kAllGroups,
                                  CAudioParam::kAllElements, false));
}

void CAudioParamRegistry::activateDefaultPreset()
{
    if (!master)
        return;
    CAudioParamUndoRecord* record = newUndoRecord(kMasterReset);
    CAudioParamChangeQueue queue;
    CAudioParamChangeContext context;
    context.undo = record;
    context.changes = &queue;

    // Taken in the registry's usual order, so that a reset never interleaves with a program
    // switch, and with one collector hold, so that the host hears of each change once.
    CLock lock(*this);
    // The hold is added after the registry lock and before the map mutex, following the registry's
    // lock order.
    collector->addCollectorHold();
    {
        std::lock_guard<std::recursive_mutex> guard(mapMutex);
        // Pending parameters are bound first, so those accepted but not yet in the map are reset
        // too.
        bindPendingParams();
        for (auto& node : params) {
            CAudioParam& param = *node.value;
            CAudioParamLock paramLock(param, nullptr);
            const CAudioParamInfo* info = param.getInfo();
            // Parameters without info, or not storable, keep their values. Unlike resetToDefaults,
            // global parameters get no special treatment here.
            if (info && info->isStorable)
                param.resetToDefault(CAudioParam::kAllGroups, CAudioParam::kAllElements, &paramLock, &context, false);
        }
        // The preset-name parameter is reset with a null lock argument, outside any paramLock of
        // the loop.
        if (presetNameParam)
            presetNameParam->resetToDefault(CAudioParam::kAllGroups, CAudioParam::kAllElements, nullptr, &context,
                                            false);
        // The provider gets the same record and queue after the resets, so its routing changes
        // land in the same undo step.
        if (routingProvider)
            routingProvider->updateRouting(record, queue);
        // The queue is handed over while the map mutex is still held, before the record is
        // submitted.
        collector->requeueChanges(queue);
        if (record)
            undo->submitUndoData(record);
    }
    collector->flushNotifications(1);
}

void CAudioParamRegistry::updateShadowPreset()
{
    CLock lock(*this);
    // The shadow is created on first use and kept until exchangeShadowPreset replaces it.
    if (!shadowPreset)
        shadowPreset = new CAudioPreset();
    capturePreset(*shadowPreset, CAudioParam::kAllGroups);
    if (undo)
        undo->copyHistory(shadowHistory);
}

void CAudioParamRegistry::exchangeShadowPreset()
{
    CLock lock(*this);
    // With no shadow yet, the first exchange copies the live state into it, so live and shadow
    // start out equal. The recursive mutex lets updateShadowPreset take the lock again.
    if (!shadowPreset)
        updateShadowPreset();
    // The live state is captured before the shadow is applied, because that capture becomes the
    // next shadow.
    auto* live = new CAudioPreset();
    capturePreset(*live, CAudioParam::kAllGroups);
    showErrorMessage(kNotAppliedWhole, applyPreset(*shadowPreset, nullptr, false, CAudioParam::kAllGroups));
    if (undo) {
        CHistoryList* aside = nullptr;
        undo->swapHistory(aside, shadowHistory);
        shadowHistory = aside;
    }
    // The old shadow is replaced by the capture even when the apply stopped part way.
    delete shadowPreset;
    shadowPreset = live;
}

void CAudioParamRegistry::setRoutingInfoProvider(CAudioRoutingInfoProvider* provider)
{
    // Setting the provider under the registry lock keeps it from changing while an apply under
    // that lock is using it.
    CLock lock(*this);
    routingProvider = provider;
}

} // namespace zel
