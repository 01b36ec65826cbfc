#include "Audio/Processes/AudioTerminal.h"

#include "Audio/AudioBuffer.h"
#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessEnv.h"
#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/Rounding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zel {

namespace {

constexpr double kMinCrossfadeTime = 0.0001;

// Whether a change mask names the group a module reads. Storages without values or with a
// single group report their changes as group 0.
bool maskHits(const CAudioParamAllocEntry& entry, std::int32_t group)
{
    const CAudioParamStorage* storage = entry.storage;
    const bool asGroup0 = !storage || !storage->isInitialised() || storage->getLayout().isSingleGroup;
    const std::int32_t bit = asGroup0 ? 0 : group;
    return bit >= 0 && bit < 32 && (entry.changeMask >> bit) & 1u;
}

} // namespace

// --- CAudioModule

void CAudioModule::registerParam(std::int32_t slot, CModuleParam& param)
{
    if (slot >= 0 && slot < slotCount)
        slotChanged[slot] = &param.changed;
    owner->regModuleParam(slot, param.slot);
}

double* CAudioModule::newBuffer() const noexcept
{
    return allocAudioBuffer(pool, moduleBufferBytes(owner->getBlockLength()));
}

void CAudioModule::passInput(std::int32_t i) noexcept
{
    passChannel(i, inputs[i]);
}

void CAudioModule::passChannel(std::int32_t i, CAudioChannel* const* source) noexcept
{
    double* buffer = source && *source ? (*source)->buffer : nullptr;
    if (buffer && runStart > 0) {
        // A buffer is passed whole: the run's part of it goes as a copy.
        double* part = newBuffer();
        if (part)
            std::memcpy(part, buffer + runStart, sizeof(double) * blockLength);
        outputs[i].buffer = part;
        return;
    }
    if (buffer)
        retainAudioBuffer(buffer);
    outputs[i].buffer = buffer;
}

void CAudioModule::outputNoise(std::int32_t i, CDenormNoiseState& state) noexcept
{
    double* buffer = newBuffer();
    if (buffer)
        fillDenormNoise(state, buffer, std::int32_t(blockLength));
    outputs[i].buffer = buffer;
}

CAudioModuleHolder::~CAudioModuleHolder()
{
    delete previous;
    delete module;
}

// --- CAudioProcessTerminalBase

CAudioProcessTerminalBase::~CAudioProcessTerminalBase()
{
    for (std::int32_t i = spareCount - 1; i >= 0; --i)
        delete spares[i];
    for (std::int32_t i = holderCount - 1; i >= 0; --i)
        delete holders[i];
}

CError* CAudioProcessTerminalBase::init()
{
    highestAllocIndex = -1;
    allocationCount = 0;
    if (const CAudioProcessDefBase* def = getDefinition()) {
        // Sized once: the parameters' listeners keep the addresses of the entries' fields.
        if (!allocations.setCapacity(def->getAllocations().count()))
            return addError(CAudioBuildFaults::outOfMemoryError(getFullName()), ZEL_HERE, getFullName());
        for (const auto& item : def->getAllocations()) {
            const CAudioParamAllocDef& allocation = *item.value;
            CAudioParamAllocEntry& entry = allocations[allocationCount++];
            entry = { allocation.getIndex(), 0, allocation.isSmoothUpdate(), allocation.usesAllGroups(), nullptr };
            highestAllocIndex = std::max(highestAllocIndex, entry.index);
            bindParam(allocation, &entry.storage, &entry.changeMask);
        }
    }
    runCount = 0;
    runListChanged = 0;

    bool ok = false;
    const double time = getDefinition() ? getDefinition()->getAttrString("xfade-length").toDouble(&ok) : 0.0;
    crossfadeTime = ok && time >= kMinCrossfadeTime ? time : kMinCrossfadeTime;
    return nullptr;
}

void CAudioProcessTerminalBase::regModuleParam(std::int32_t slot, const CAudioParamStorage* const*& out)
{
    for (std::int32_t i = 0; i < allocationCount; ++i) {
        if (allocations[i].index == slot) {
            out = &allocations[i].storage;
            return;
        }
    }
    char message[96];
    std::snprintf(message, sizeof message, "regModuleParam error %i: the slot is left unbound.", int(slot));
    logObjectProblem(message, getFullName());
}

void CAudioProcessTerminalBase::findPortChannels(CAudioChannel* const** out, CAudioChannel* const* const* keys,
                                                 std::int32_t count, std::int32_t portIndex) const noexcept
{
    CAudioPort* port = findPort(portIndex);
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = nullptr;
        if (!port || !keys[i] || !*keys[i])
            continue;
        const CAudioChannel& key = **keys[i];
        CAudioChannel* const* sameTag = nullptr;
        for (std::uint32_t m = 0; m < port->channelCount; ++m) {
            const CAudioChannel& record = port->channels[m];
            if (record.tag != key.tag)
                continue;
            if (record.channel == key.channel) {
                out[i] = &port->inputChannels[m];
                break;
            }
            sameTag = &port->inputChannels[m];
        }
        if (!out[i] && count == 1)
            out[i] = sameTag;
    }
}

void CAudioProcessTerminalBase::reset()
{
    CAudioProcessBase::reset();
    for (std::int32_t i = 0; i < holderCount; ++i)
        holders[i]->module->reset();
    cancelFades();
    if (runListChanged) {
        runListChanged = 0;
        rebuildModuleList();
    }
}

void CAudioProcessTerminalBase::update()
{
    if (layoutChanged) {
        cancelFades();
        regroupModules();
        outputLayoutChanged = 1;
        // At least one sample, so that the oscillator's step stays finite at any rate.
        const double samples = roundToWhole(crossfadeTime * inputSampleRate);
        fadeLength = samples >= 1.0 ? std::int32_t(std::min(samples, 1073741824.0)) : 1;
        for (std::int32_t i = 0; i < holderCount; ++i) {
            CAudioModule& module = *holders[i]->module;
            markAllSlots(module);
            module.fullUpdate = 1;
            module.changed = 1;
        }
        for (std::int32_t i = 0; i < holderCount; ++i)
            updateModule(*holders[i]->module);
        clearSlotFlags();
    } else {
        parameterPass();
    }

    finishFades();

    if (outputLayoutChanged) {
        outputLayoutChanged = 0;
        outputListChanged = 0;
        updateOutputLayout();
    }
    rebuildChangedLists();
}

void CAudioProcessTerminalBase::rebuildChangedLists()
{
    if (outputListChanged) {
        outputListChanged = 0;
        rebuildOutputList();
    }
    if (runListChanged) {
        runListChanged = 0;
        rebuildModuleList();
    }
}

void CAudioProcessTerminalBase::parameterPass()
{
    bool smooth = getDefinition() && getDefinition()->isSmoothUpdate();
    bool anyChange = false;
    for (std::int32_t e = 0; e < allocationCount; ++e) {
        const CAudioParamAllocEntry& entry = allocations[e];
        if (entry.changeMask == 0)
            continue;
        anyChange = true;
        smooth = smooth || entry.smooth;
        for (std::int32_t i = 0; i < holderCount; ++i) {
            CAudioModule& module = *holders[i]->module;
            if (!entry.allGroups && !maskHits(entry, module.group))
                continue;
            if (entry.index < module.slotCount && module.slotChanged[entry.index])
                *module.slotChanged[entry.index] = 1;
            module.changed = 1;
        }
    }
    if (!anyChange)
        return;

    for (std::int32_t i = 0; i < holderCount; ++i) {
        CAudioModuleHolder& holder = *holders[i];
        if (!holder.module->changed)
            continue;
        if (!smooth) {
            updateModule(*holder.module);
        } else if (holder.fading) {
            // The running fade ends first; the next one starts from the latest values.
            holder.refade = 1;
            holder.module->changed = 0;
        } else if (startCrossfade(holder) && !addFading(&holder)) {
            // No room in the list of fades (preparation sizes it): the new instance takes over.
            endFade(holder);
        }
    }
    clearSlotFlags();
}

void CAudioProcessTerminalBase::updateModule(CAudioModule& module)
{
    module.update();
    module.fullUpdate = 0;
    module.changed = 0;
}

void CAudioProcessTerminalBase::markAllSlots(CAudioModule& module) const
{
    for (std::int32_t e = 0; e < allocationCount; ++e) {
        const std::int32_t index = allocations[e].index;
        if (index < module.slotCount && module.slotChanged[index])
            *module.slotChanged[index] = 1;
    }
}

void CAudioProcessTerminalBase::clearSlots(CAudioModule& module) const
{
    for (std::int32_t e = 0; e < allocationCount; ++e) {
        const std::int32_t index = allocations[e].index;
        if (index < module.slotCount && module.slotChanged[index])
            *module.slotChanged[index] = 0;
    }
}

void CAudioProcessTerminalBase::clearSlotFlags()
{
    for (std::int32_t i = 0; i < holderCount; ++i)
        clearSlots(*holders[i]->module);
}

void CAudioProcessTerminalBase::regroupModules()
{
    CAudioPort& port = *getPort(0);
    CAudioModule* placed[CAudioPort::kMaxChannels];
    std::int32_t placedCount = 0;

    const auto addHolder = [&](std::int32_t group, std::int32_t channel) {
        CAudioModule* module = acquireModule();
        if (!module)
            return false;
        auto* holder = holders.growToHold(holderCount) ? new CAudioModuleHolder() : nullptr;
        if (!holder) {
            spare(module);
            noteOutOfMemory();
            return false;
        }
        holder->module = module;
        module->group = group;
        module->channel = channel;
        holders[holderCount++] = holder;
        runListChanged = 1;
        placed[placedCount++] = module;
        return true;
    };

    if (getDefinition() && getDefinition()->isTerminalWhole()) {
        if (holderCount == 0)
            addHolder(groupIndex, -1);
        if (holderCount == 1) {
            CAudioModule& module = *holders[0]->module;
            module.inputCount = std::int32_t(port.channelCount);
            for (std::uint32_t m = 0; m < port.channelCount; ++m)
                module.inputs[m] = &port.inputChannels[m];
        }
    } else {
        std::int64_t tagOf[CAudioPort::kMaxChannels];
        std::uint32_t positionOf[CAudioPort::kMaxChannels] = {};
        std::fill(std::begin(tagOf), std::end(tagOf), -1);
        for (std::uint32_t m = 0; m < port.channelCount; ++m) {
            const std::int32_t number = port.channels[m].channel;
            tagOf[number] = port.channels[m].tag;
            positionOf[number] = m;
        }
        // Modules whose channel remains keep their place; the others wait among the spares.
        for (std::int32_t i = 0; i < holderCount;) {
            CAudioModuleHolder* holder = holders[i];
            const std::int32_t number = holder->module->channel;
            if (number >= 0 && number < CAudioPort::kMaxChannels && tagOf[number] != -1) {
                holder->module->group = std::int32_t(tagOf[number]);
                tagOf[number] = -1;
                ++i;
                continue;
            }
            spare(holder->module);
            holder->module = nullptr;
            delete holder;
            std::copy(holders.data() + i + 1, holders.data() + holderCount, holders.data() + i);
            --holderCount;
            runListChanged = 1;
        }
        for (std::int32_t number = 0; number < CAudioPort::kMaxChannels; ++number) {
            if (tagOf[number] != -1)
                addHolder(std::int32_t(tagOf[number]), number);
        }
        for (std::int32_t i = 0; i < holderCount; ++i) {
            CAudioModule& module = *holders[i]->module;
            module.inputCount = 1;
            module.inputs[0] = &port.inputChannels[positionOf[module.channel]];
        }
    }

    for (std::int32_t i = 0; i < holderCount; ++i) {
        CAudioModule& module = *holders[i]->module;
        module.sampleRate = inputSampleRate;
        module.inputLatency = inputLatency;
        placeOutputs(module);
    }
    for (std::int32_t i = 0; i < placedCount; ++i)
        placed[i]->init();
}

void CAudioProcessTerminalBase::placeOutputs(CAudioModule& module) const
{
    module.outputCount = module.inputCount;
    for (std::int32_t j = 0; j < module.outputCount; ++j) {
        const CAudioChannel& input = **module.inputs[j];
        CAudioChannel& output = module.outputs[j];
        output.channel = input.channel;
        output.tag = input.tag;
        output.latency = module.inputLatency;
        output.buffer = nullptr;
    }
}

CAudioModule* CAudioProcessTerminalBase::acquireModule()
{
    if (spareCount > 0)
        return spares[--spareCount];
    return makeModule();
}

CAudioModule* CAudioProcessTerminalBase::makeModule()
{
    // A module that cannot be made leaves its channel out of the output: a build fault. Its
    // place among the spares comes first, so that giving it back later cannot fail.
    if (!spares.growToAtLeast(moduleCount + 1)) {
        noteOutOfMemory();
        return nullptr;
    }
    CAudioModule* module = createModule();
    if (!module) {
        noteOutOfMemory();
        return nullptr;
    }
    if (CError* error = module->construct()) {
        noteBuildFault(addError(error, ZEL_HERE, getFullName()));
        delete module;
        return nullptr;
    }
    if (!module->slotChanged.growToAtLeast(highestAllocIndex + 1)) {
        noteOutOfMemory();
        delete module;
        return nullptr;
    }
    module->owner = this;
    module->poolSet = poolSet;
    module->pool = pool;
    module->element = elementIndex;
    module->slotCount = highestAllocIndex + 1;
    for (std::int32_t i = 0; i < module->slotCount; ++i)
        module->slotChanged[i] = nullptr;
    module->registerParams();
    ++moduleCount;
    return module;
}

void CAudioProcessTerminalBase::spare(CAudioModule* module) noexcept
{
    if (module)
        spares[spareCount++] = module;
}

void CAudioProcessTerminalBase::updateOutputLayout()
{
    CAudioChannel records[kMaxOutputs];
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < holderCount; ++i) {
        CAudioModule& module = *holders[i]->module;
        for (std::int32_t j = 0; j < module.outputCount && count < kMaxOutputs; ++j) {
            const CAudioChannel& output = module.outputs[j];
            records[count] = { output.channel, output.tag, output.latency, 0, nullptr, nullptr };
            outputPointers[count++] = &module.outputs[j];
        }
    }
    outputPointerCount = count;
    setOutputLayout(records, count, inputSampleRate);
}

void CAudioProcessTerminalBase::rebuildOutputList()
{
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < holderCount; ++i) {
        CAudioModule& module = *holders[i]->module;
        for (std::int32_t j = 0; j < module.outputCount && count < kMaxOutputs; ++j)
            outputPointers[count++] = &module.outputs[j];
    }
    outputPointerCount = count;
}

void CAudioProcessTerminalBase::rebuildModuleList()
{
    runCount = 0;
    // Room for every module and the terminator, or the terminal runs none.
    if (!runList.growToAtLeast(2 * holderCount + 1)) {
        noteOutOfMemory();
        return;
    }
    for (std::int32_t i = 0; i < holderCount; ++i) {
        runList[runCount++] = holders[i]->module;
        if (holders[i]->fading)
            runList[runCount++] = holders[i]->previous;
    }
    runList[runCount] = nullptr;
}

void CAudioProcessTerminalBase::process()
{
    gatherInputs();
    if (runCount > 0) {
        for (std::int32_t i = 0; i < runCount; ++i)
            runList[i]->blockLength = blockLength;
        // An instance fading out runs only as far as it is heard.
        for (std::int32_t i = 0; i < fadingCount; ++i)
            fading[i]->previous->blockLength = std::uint32_t(std::min<std::int64_t>(blockLength, fading[i]->fadeEnd()));
        for (std::int32_t i = 0; i < runCount; ++i)
            runList[i]->process();
        for (std::int32_t i = 0; i < fadingCount; ++i)
            mixCrossfade(*fading[i]);
        deliverOutputs(blockLength);
    }
    releaseInputs();
}

void CAudioProcessTerminalBase::deliverOutputs(std::uint32_t n)
{
    CAudioPortState* states[17];
    std::int32_t stateCount = 0;
    for (std::int32_t i = 0; i < getContextCount() && stateCount < 17; ++i) {
        if (CAudioPortState* state = getContextPortState(i))
            states[stateCount++] = state;
    }
    for (std::int32_t r = 0; r < outputPointerCount; ++r) {
        CAudioChannel& record = *outputPointers[r];
        double* buffer = record.buffer;
        record.buffer = nullptr;
        if (!buffer)
            continue;
        std::int32_t holdersOfBuffer = 0;
        for (std::int32_t s = 0; s < stateCount; ++s) {
            CAudioChannel* target = record.channel >= 0 && record.channel < CAudioPortState::kMaxChannels
                ? states[s]->find(record.channel)
                : nullptr;
            if (!target)
                continue;
            // A buffer the destination left unconsumed would otherwise never return.
            if (target->buffer)
                releaseAudioBuffer(target->buffer);
            if (holdersOfBuffer++ > 0)
                retainAudioBuffer(buffer);
            target->buffer = buffer;
        }
        if (holdersOfBuffer == 0)
            releaseAudioBuffer(buffer);
    }
    for (std::int32_t s = 0; s < stateCount; ++s)
        states[s]->blockLength = n;
}

} // namespace zel
