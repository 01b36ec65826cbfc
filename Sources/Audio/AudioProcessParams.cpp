// Parameters of a process: bindings, listeners, filters, timers and the update step.

#include "Audio/AudioProcessBase.h"

#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioProcessDef.h"
#include "Core/Error.h"

namespace zel {

namespace {

constexpr std::int32_t kTimersPerBlock = 32;

// What a binding reads when there is no definition behind it: a storage without values.
const CAudioParamStorage& emptyParamStorage()
{
    static const CAudioParamStorage empty {};
    return empty;
}

} // namespace

double readParamValue(const CAudioParamStorage* storage, std::int32_t group, std::int32_t element, double missing)
{
    if (!storage || !storage->isInitialised())
        return missing;
    const CAudioParamLayout& layout = storage->getLayout();
    const std::int32_t stride = std::int32_t(layout.valuesPerElement());
    if (layout.isSingleGroup)
        group = 0;
    if (layout.isSingleElement)
        element = 0;
    if (group >= 0 && group < storage->getGroupCount() && element >= 0 && element < storage->getElementCount(group)) {
        if (const double* values = storage->getValues(group))
            return values[element * stride];
    }
    const std::int32_t defaults = storage->getDefaultCount() / stride;
    if (defaults == 0)
        return missing;
    return storage->getDefaultValues()[(element >= 0 && element < defaults ? element : 0) * stride];
}

void CAudioProcessBase::bindParam(const CAudioParamAllocDef& allocation, const CAudioParamStorage** valueSlot,
                                  std::uint32_t* changeMask)
{
    const CString name = CString::concat(CString::concat(getFullName(), "."), allocation.getParamName());
    const CAudioParamDef* own = definition ? definition->findParamDef(allocation.getParamName()) : nullptr;
    CAudioParamCollector* collector = getCollector();
    if (collector && (collector->isParamRenamed(name) || (own && own->getInfo().isGlobal))) {
        addListener(collector->findParam(name), valueSlot, changeMask,
                    allocation.usesAllGroups() ? CAudioParam::kAllGroups : groupIndex,
                    allocation.usesAllElements() ? CAudioParam::kAllElements : elementIndex);
        return;
    }
    // Constant: the definition's defaults, seen as changed only after a layout change.
    *valueSlot = own ? &own->getInfo().defaultValues : &emptyParamStorage();
    if (!unboundMasks.append(unboundMaskCount, changeMask))
        noteOutOfMemory();
}

void CAudioProcessBase::bindParamByIndex(std::int32_t index, const CAudioParamStorage** valueSlot,
                                         std::uint32_t* changeMask)
{
    if (!definition)
        return;
    if (const auto* entry = definition->getAllocations().find(index))
        bindParam(*entry->value, valueSlot, changeMask);
}

void CAudioProcessBase::listenParam(const CString& name, const CAudioParamStorage** valueSlot,
                                    std::uint32_t* changeMask, bool allGroups, bool allElements)
{
    CAudioParamCollector* collector = getCollector();
    if (!collector) {
        *valueSlot = &emptyParamStorage();
        *changeMask = 0;
        return;
    }
    addListener(collector->findParam(name), valueSlot, changeMask, allGroups ? CAudioParam::kAllGroups : groupIndex,
                allElements ? CAudioParam::kAllElements : elementIndex);
}

void CAudioProcessBase::addListener(CAudioParam& param, const CAudioParamStorage** valueSlot,
                                    std::uint32_t* changeMask, std::int32_t group, std::int32_t element)
{
    // Room first: a listener the process does not hold would outlive it.
    CAudioParamListener* listener = nullptr;
    if (listeners.growToHold(listenerCount))
        listener = param.addListener(valueSlot, &updatePending, changeMask, group, element);
    if (listener)
        listeners[listenerCount++] = listener;
    else
        noteOutOfMemory();
}

CError* CAudioProcessBase::createParamFilter(const CAudioParamFilterDef& filterDefinition, const CString& groupPath)
{
    const CString base = groupPath.isEmpty() ? getFullName() : CString::concat(getFullName(), groupPath);
    CAudioParamFilter* filter = filters.growToHold(filterCount) ? filterDefinition.createFilter() : nullptr;
    if (!filter)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessBase_createParamFilter_NoMemory Not enough memory for the filter '%1'.",
                        filterDefinition.getFullName());
    CStringArray sources;
    CStringArray destinations;
    for (const CString& name : filterDefinition.getSourceNames())
        sources.add(CAudioProcessDefBase::resolveName(name, base));
    for (const CString& name : filterDefinition.getDestinationNames())
        destinations.add(CAudioProcessDefBase::resolveName(name, base));
    if (CError* error = filter->init(&filterDefinition, getCollector(), sources, destinations)) {
        delete filter;
        return addError(error, ZEL_HERE, getFullName());
    }
    filter->attach();
    filters[filterCount++] = filter;
    return nullptr;
}

void CAudioProcessBase::runUpdate()
{
    if (forceAllChanged) {
        for (std::int32_t i = 0; i < listenerCount; ++i)
            *listeners[i]->groupMask = ~0u;
        for (std::int32_t i = 0; i < unboundMaskCount; ++i)
            *unboundMasks[i] = ~0u;
    }

    // A timer fires at the first update after the one in which its time ran out.
    const double elapsed = double(blockLength) / inputSampleRate;
    CAudioProcessTimer* previous = nullptr;
    for (CAudioProcessTimer* timer = firstTimer; timer;) {
        CAudioProcessTimer* next = timer->next;
        if (timer->secondsLeft <= 0.0) {
            *timer->flag = 1;
            (previous ? previous->next : firstTimer) = next;
            if (lastTimer == timer)
                lastTimer = previous;
            timer->next = freeTimers;
            freeTimers = timer;
        } else {
            timer->secondsLeft -= elapsed;
            previous = timer;
        }
        timer = next;
    }

    update();

    if (forceAllChanged) {
        forceAllChanged = 0;
        for (std::int32_t i = 0; i < unboundMaskCount; ++i)
            *unboundMasks[i] = 0;
    }
    for (std::int32_t i = 0; i < listenerCount; ++i)
        *listeners[i]->groupMask = 0;
    layoutChanged = 0;
    updatePending = firstTimer ? 1 : 0;
}

void CAudioProcessBase::addTimer(std::int32_t samples, std::uint8_t* flag)
{
    if (!freeTimers) {
        auto* block = static_cast<CAudioProcessTimer*>(memAlloc(sizeof(CAudioProcessTimer) * kTimersPerBlock));
        if (!block || !timerBlocks.append(timerBlockCount, block)) {
            if (block)
                memFree(block);
            noteOutOfMemory();
            return;
        }
        for (std::int32_t i = kTimersPerBlock - 1; i >= 0; --i) {
            block[i].next = freeTimers;
            freeTimers = &block[i];
        }
    }
    CAudioProcessTimer* timer = freeTimers;
    freeTimers = timer->next;
    *timer = { double(samples) / inputSampleRate, flag, nullptr };
    (lastTimer ? lastTimer->next : firstTimer) = timer;
    lastTimer = timer;
    updatePending = 1;
}

void CAudioProcessBase::dropParams()
{
    for (std::int32_t i = 0; i < listenerCount; ++i)
        listeners[i]->param->removeListener(listeners[i]);
    listenerCount = 0;
    if (CAudioParamCollector* collector = getCollector()) {
        for (const CString& name : registeredRenames)
            collector->removeParamRename(name);
    }
    registeredRenames.clear();
    for (std::int32_t i = 0; i < timerBlockCount; ++i)
        memFree(timerBlocks[i]);
    timerBlockCount = 0;
    for (std::int32_t i = filterCount - 1; i >= 0; --i)
        delete filters[i];
    filterCount = 0;
}

} // namespace zel
