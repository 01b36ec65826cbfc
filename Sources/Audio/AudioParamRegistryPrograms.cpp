// The master registry's programs, the preset name, and the registry mutex with the renames
// that edits of the preset name ask for.

#include "Audio/AudioParamRegistry.h"

#include "Core/Error.h"

namespace zel {

namespace {

constexpr const char* kProgramNameChange = "Program name change";

CString storedName(const CString& id, const CString& name) { return CString::concat(CString::concat(id, ":"), name); }

} // namespace

// --- The registry mutex

void CAudioParamRegistry::lockRegistry()
{
    mutex.lock();
    ++lockDepth;
}

void CAudioParamRegistry::unlockRegistry()
{
    // Still counted while the rename runs, so that locks taken inside it are nested ones.
    if (lockDepth == 1)
        applyPendingRename();
    const bool outermost = --lockDepth == 0;
    mutex.unlock();
    if (outermost)
        drainPendingRename();
}

void CAudioParamRegistry::drainPendingRename()
{
    // Whoever holds the mutex makes the rename when it lets go (unlockRegistry), so this
    // never waits: an edit that runs inside another lock (an undo step) cannot deadlock
    // against an operation that holds the registry mutex and wants that lock.
    while (renamePending.load()) {
        if (!mutex.try_lock())
            return;
        if (lockDepth > 0) {
            // This thread is inside an operation of its own: that one ends with the rename.
            mutex.unlock();
            return;
        }
        ++lockDepth;
        applyPendingRename();
        --lockDepth;
        mutex.unlock();
    }
}

void CAudioParamRegistry::applyPendingRename()
{
    if (!renamePending.exchange(false) || !master || !presetNameParam)
        return;
    CString text;
    {
        CAudioParamLock lock(*presetNameParam, nullptr);
        text = presetNameParam->getString(0, 0);
    }
    const CString stored = storedName(id, text);
    if (stored != currentPreset().name)
        setCurrentPresetName(stored, false, true, false, this, nullptr, 0);
}

void CAudioParamRegistry::sendUpdate(const void* sender)
{
    CUpdateMessage message;
    message.sender = sender ? sender : this;
    message.key = 0;
    notifyListeners(&message);
}

// --- The name listener

void CAudioParamRegistryNameListener::update(const CUpdateMessage* message)
{
    const auto* update = static_cast<const CAudioParamUpdate*>(message);
    if (!owner || !update || update->sender == owner || !update->change || update->change->group != 0)
        return;
    // Runs with the parameter's lock held: the rename, which needs the registry mutex, waits
    // until no parameter lock is held.
    owner->collector->queueDeferredTask(this);
}

void CAudioParamRegistryNameListener::runDeferred()
{
    owner->renamePending.store(true);
    owner->drainPendingRename();
}

// --- Programs

std::int32_t CAudioParamRegistry::getProgramCount() const
{
    if (!master)
        return 0;
    const std::int32_t count = factoryBank.getPresetCount();
    return count > 0 ? count : 1;
}

std::int32_t CAudioParamRegistry::getCurrentProgram()
{
    if (!master)
        return -1;
    CLock lock(*this);
    return currentProgram;
}

CString CAudioParamRegistry::getCurrentProgramName()
{
    if (!master)
        return CString();
    CLock lock(*this);
    return currentPreset().name;
}

CString CAudioParamRegistry::getProgramName(std::int32_t index)
{
    if (!master)
        return CString();
    CLock lock(*this);
    if (index < 0 || index >= sessionBank.getPresetCount())
        return CString();
    return sessionBank.getPreset(index).name;
}

void CAudioParamRegistry::getProgramNames(bool fromFactory, CStringArray& names, std::int32_t& current)
{
    names.clear();
    current = -1;
    if (!master)
        return;
    if (fromFactory) {
        for (std::int32_t i = 0; i < factoryBank.getPresetCount(); ++i)
            names.add(factoryBank.getPreset(i).name);
        return;
    }
    CLock lock(*this);
    for (std::int32_t i = 0; i < sessionBank.getPresetCount(); ++i)
        names.add(sessionBank.getPreset(i).name);
    current = currentProgram;
}

void CAudioParamRegistry::setCurrentProgram(std::int32_t index, const void* sender)
{
    if (!master)
        return;
    CLock lock(*this);
    if (index < 0 || index >= sessionBank.getPresetCount() || index == currentProgram)
        return;

    capturePreset(currentPreset(), CAudioParam::kAllGroups);
    if (undo) {
        if (currentProgram < programHistories.count() && index < programHistories.count())
            undo->swapHistory(programHistories[currentProgram], programHistories[index]);
        else
            undo->clearHistory();
    }
    CString prefixPart, display;
    splitPresetName(sessionBank.getPreset(index).name, prefixPart, display);
    currentProgram = index;

    // Persistent parameters keep their values across programs.
    CAudioPreset program;
    program.cloneEntries(currentPreset());
    showErrorMessage(kNotAppliedWhole, applyEntries(program.entries, false, false, nullptr, CAudioParam::kAllGroups,
                                                    CAudioParam::kAllElements, false));
    if (presetNameParam)
        presetNameParam->setString(0, 0, display, const_cast<void*>(sender), nullptr, nullptr);
    sendUpdate(sender);
}

void CAudioParamRegistry::setProgramName(std::int32_t index, const CString& name, const void* sender)
{
    if (!master)
        return;
    CLock lock(*this);
    if (index == currentProgram) {
        setCurrentPresetName(storedName(id, name), true, true, true, sender, nullptr, 0);
    } else if (index >= 0 && index < sessionBank.getPresetCount()) {
        sessionBank.getPreset(index).name = storedName(id, name);
        sendUpdate(sender);
    }
}

void CAudioParamRegistry::setCurrentPresetName(const CString& stored, bool withUndo, bool renameProgram,
                                               bool setParameter, const void* sender, CAudioParamUndoRecord* record,
                                               std::int32_t group)
{
    if (master && renameProgram) {
        currentPreset().name = stored;
        sendUpdate(sender);
    }
    if (!setParameter || !presetNameParam)
        return;
    CString prefixPart, display;
    splitPresetName(stored, prefixPart, display);
    CAudioParamChangeContext context;
    if (!record && withUndo && undo) {
        CAudioParamUndoRecord* nameChange = newUndoRecord(kProgramNameChange);
        context.undo = nameChange;
        presetNameParam->setString(group, 0, display, this, nullptr, &context);
        undo->submitUndoData(nameChange);
        return;
    }
    context.undo = record;
    presetNameParam->setString(group, 0, display, this, nullptr, &context);
}

} // namespace zel
