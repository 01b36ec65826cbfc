// Moving values between the member parameters and presets: capture, apply and reset.

#include "Audio/AudioParamRegistry.h"

#include "Audio/AudioHostBridge.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamQueue.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"

#include <cmath>

namespace zel {

namespace {

// Whether a preset entry reads as a value of a parameter of that description: the
// definition name, then a complete value record of the description's layout.
[[nodiscard]] CError* checkValueEntry(const CByteBuffer& value, const CAudioParamInfo& info)
{
    CMemoryReader reader(value.getData(), std::int32_t(value.getSize()));
    CString definitionName;
    if (CError* error = reader.readString(definitionName))
        return addError(error, ZEL_HERE);
    CAudioParamStorage probe;
    probe.initLayout(info.getLayout());
    if (CError* error = probe.load(reader))
        return addError(error, ZEL_HERE);
    // A value that is not a number would pass every range check and reach the processing.
    for (std::int32_t g = 0; g < probe.getGroupCount(); ++g) {
        const double* values = probe.getValues(g);
        const std::int64_t n = values ? std::int64_t(probe.getElementCount(g)) * probe.getLayout().valuesPerElement() : 0;
        for (std::int64_t i = 0; i < n; ++i) {
            if (!std::isfinite(values[i]))
                return addError(nullptr, ZEL_HERE, emptyString,
                                "@zelstr_CAudioParamRegistry_checkValueEntry_NotFinite A stored value is not a finite "
                                "number.");
        }
    }
    return nullptr;
}

// The caller's change context, or a context of the run's own that collects the changes in
// ownQueue when the caller's has nowhere for them.
CAudioParamChangeContext contextOrOwn(const CAudioParamChangeContext* context, CAudioParamChangeQueue& ownQueue)
{
    CAudioParamChangeContext changeContext;
    if (context)
        changeContext = *context;
    if (!changeContext.changes && !changeContext.direct)
        changeContext.changes = &ownQueue;
    return changeContext;
}

} // namespace

bool CAudioParamRegistry::qualifies(const CAudioParamInfo& info, bool withPersistent) const noexcept
{
    return info.isStorable || (info.isPersistent && withPersistent) || (globalStorable && info.isGlobal);
}

bool CAudioParamRegistry::isResettable(const CAudioParamInfo& info) const noexcept
{
    return !info.isPersistent && (info.isStorable || (globalStorable && info.isGlobal));
}

void CAudioParamRegistry::capturePreset(CAudioPreset& preset, std::int32_t group)
{
    preset.clear();
    if (master) {
        preset.name = currentPreset().name;
    } else {
        preset.name = CString::concat(id, ":");
        if (presetNameParam) {
            CAudioParamLock lock(*presetNameParam, nullptr);
            preset.name.append(presetNameParam->getString(group < 0 ? 0 : group, 0));
        }
    }

    std::lock_guard<std::recursive_mutex> guard(mapMutex);
    bindPendingParams();
    for (auto& node : params) {
        CAudioParam& param = *node.value;
        CAudioParamLock lock(param, nullptr);
        const CAudioParamInfo* info = param.getInfo();
        if (!info || !qualifies(*info, true))
            continue;
        const CAudioParamStorage& values = param.getValues();
        if (group >= 0 && (group >= values.getGroupCount() || values.getElementCount(group) < 1))
            continue;
        param.save(preset.entries[node.key], &lock, group);
    }
}

void CAudioParamRegistry::captureProgramForBank(CAudioPreset& preset)
{
    capturePreset(preset, CAudioParam::kAllGroups);
    std::lock_guard<std::recursive_mutex> guard(mapMutex);
    for (auto& node : params) {
        bool persistent = false;
        {
            CAudioParamLock lock(*node.value, nullptr);
            const CAudioParamInfo* info = node.value->getInfo();
            persistent = info && info->isPersistent;
        }
        const auto* entry = persistent ? preset.entries.find(node.key) : nullptr;
        if (!entry)
            continue;
        for (std::int32_t i = 0; i < sessionBank.getPresetCount(); ++i) {
            CAudioPreset& program = sessionBank.getPreset(i);
            if (&program != &preset)
                program.entries[node.key] = entry->value;
        }
    }
}

bool CAudioParamRegistry::hasMember(const CString& relativeName)
{
    std::lock_guard<std::recursive_mutex> guard(mapMutex);
    return params.find(relativeName) || findParamDefinition(remaps, CString::concat(prefix, relativeName));
}

CAudioParam* CAudioParamRegistry::findOrCreateMember(const CString& relativeName)
{
    if (auto* node = params.find(relativeName))
        return node->value;
    // Only a name with a definition makes a parameter: a preset's unknown names would make
    // parameters that live as long as the instance and never take a value.
    const CString fullName = CString::concat(prefix, relativeName);
    if (!findParamDefinition(remaps, fullName))
        return nullptr;
    // A parameter created now is offered to the registries and waits in the pending list.
    collector->getParam(fullName);
    bindPendingParams();
    auto* node = params.find(relativeName);
    return node ? node->value : nullptr;
}

CError* CAudioParamRegistry::resolveEntries(const CEntries& entries, bool withPersistent,
                                            CAudioParamChangeContext& context, CResolvedEntries& out)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        CAudioParam* param = findOrCreateMember(it->key);
        if (!param)
            continue;
        CAudioParamLock lock(*param, nullptr);
        param->bindInfo(remaps, &lock, &context);
        const CAudioParamInfo* info = param->getInfo();
        if (!info || !qualifies(*info, withPersistent))
            continue;
        if (CError* error = checkValueEntry(it->value, *info))
            return addError(error, ZEL_HERE, param->getFullName());
        if (!out.add({ &it->value, param }))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CAudioParamRegistry_resolveEntries_OutOfMemory No memory to apply the preset.");
    }
    return nullptr;
}

template <typename Body>
void CAudioParamRegistry::transfer(CAudioParamChangeQueue& ownQueue, Body body)
{
    // One hold for the whole run: the host hears of every written parameter once, at the end.
    collector->addCollectorHold();
    {
        std::lock_guard<std::recursive_mutex> guard(mapMutex);
        bindPendingParams();
        body();
        // Also after a failure: what was written reaches the audio side, so that it never
        // lags behind what the editor and the host show.
        if (!ownQueue.isEmpty())
            collector->requeueChanges(ownQueue);
        bindPendingParams();
    }
    collector->flushNotifications(1);
}

CError* CAudioParamRegistry::applyEntries(const CEntries& entries, bool toDefaults, bool withPersistent,
                                          CAudioParamChangeContext* context, std::int32_t group,
                                          std::int32_t element, bool truncate)
{
    CAudioParamChangeQueue ownQueue;
    CAudioParamChangeContext changeContext = contextOrOwn(context, ownQueue);
    const std::uint32_t g = std::uint32_t(group);
    const std::uint32_t e = std::uint32_t(element);
    CError* error = nullptr;
    transfer(ownQueue, [&] {
        CResolvedEntries resolved;
        error = resolveEntries(entries, withPersistent, changeContext, resolved);
        for (std::int32_t i = 0; !error && i < resolved.count(); ++i) {
            CAudioParam& param = *resolved[i].param;
            CAudioParamLock lock(param, nullptr);
            error = param.load(*resolved[i].value, &lock, toDefaults, &changeContext, g, e, truncate);
        }
        if (error || toDefaults)
            return;
        // Members the entries lack return to their defaults.
        for (auto& node : params) {
            if (entries.find(node.key))
                continue;
            CAudioParam& param = *node.value;
            CAudioParamLock lock(param, nullptr);
            param.bindInfo(remaps, &lock, &changeContext);
            const CAudioParamInfo* info = param.getInfo();
            if (info && qualifies(*info, withPersistent))
                param.loadDefaultValues(g, e, truncate, &lock, &changeContext);
        }
        if (routingProvider)
            routingProvider->updateRouting(changeContext.undo, changeContext.changes ? *changeContext.changes : ownQueue);
    });
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioParamRegistry::checkEntries(const CEntries& entries, bool withPersistent)
{
    CAudioParamChangeQueue ownQueue;
    CAudioParamChangeContext changeContext;
    changeContext.changes = &ownQueue;
    CError* error = nullptr;
    transfer(ownQueue, [&] {
        CResolvedEntries resolved;
        error = resolveEntries(entries, withPersistent, changeContext, resolved);
    });
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CAudioParamRegistry::resetToDefaults(CAudioParamChangeContext* context, std::int32_t group,
                                          std::int32_t element, bool truncate)
{
    CAudioParamChangeQueue ownQueue;
    CAudioParamChangeContext changeContext = contextOrOwn(context, ownQueue);
    transfer(ownQueue, [&] {
        for (auto& node : params) {
            CAudioParam& param = *node.value;
            CAudioParamLock lock(param, nullptr);
            param.bindInfo(remaps, &lock, &changeContext);
            const CAudioParamInfo* info = param.getInfo();
            if (info && isResettable(*info))
                param.loadDefaultValues(std::uint32_t(group), std::uint32_t(element), truncate, &lock, &changeContext);
        }
    });
}

} // namespace zel
