// Binding a parameter to its definition, default values and the value entries of presets.

#include "Audio/AudioParam.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamRegistryLink.h"
#include "Audio/AudioParamUndoRecord.h"
#include "Audio/ParamRounding.h"
#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"

#include <cstdio>

namespace zel {

namespace {

// A truncating change of a whole group (or of part of one) made by this parameter.
CAudioParamChange makeChange(CAudioParam& param, std::int32_t group, std::int32_t first, std::int32_t count,
                             bool truncate, const CAudioParamLayout& layout, const double* values,
                             const CAudioParamData* items)
{
    CAudioParamChange change;
    change.group = group;
    change.first = first;
    change.count = count;
    change.truncate = truncate;
    change.source = &param;
    change.layout = layout;
    change.values = count > 0 ? values : nullptr;
    change.items = items;
    return change;
}

} // namespace

void CAudioParam::setInfo(const CAudioParamInfo& newInfo, CAudioParamLock* lock, CAudioParamChangeContext* context)
{
    CAudioParamLock held(*this, lock);
    if (info && info->name == newInfo.name && info->getLayout() == newInfo.getLayout())
        return;
    info = &newInfo;

    registry = nullptr;
    if (!newInfo.registryName.isEmpty() && newInfo.elementSize == 1 && newInfo.dataType == kParamDouble) {
        if (CObject* found = collector->findObjectByPath(newInfo.registryName))
            registry = dynamic_cast<CAudioParamRegistryLink*>(found);
    }

    CAudioParamChangeContext bindContext;
    if (context) {
        bindContext.changes = context->changes;
        bindContext.direct = context->direct;
    }
    const CAudioParamStorage& source = newInfo.defaultValues;
    const CAudioParamLayout layout = newInfo.getLayout();
    for (std::int32_t g = 0; g < source.getGroupCount(); ++g) {
        const CAudioParamChange change =
            makeChange(*this, g == 0 ? CAudioParamChange::kWholeStorage : g, 0, source.getElementCount(g), true,
                       layout, source.getValues(g), &source.getItems());
        applyChange(change, &held, &bindContext);
        defaults.applyChange(change);
    }
}

const CAudioParamDef* findParamDefinition(const CAudioParamNameRemaps& remaps, const CString& fullName)
{
    CObject* root = getSharedRoot();
    if (!root)
        return nullptr;
    for (const CAudioParamNameRemap& remap : remaps) {
        const std::uint32_t n = remap.from.length();
        if (fullName.length() < n || fullName.mid(0, std::int32_t(n)) != remap.from)
            continue;
        const CString path = CString::concat(remap.to, fullName.mid(std::int32_t(n)));
        if (const auto* definition = dynamic_cast<CAudioParamDef*>(root->findObjectByPath(path)))
            return definition;
    }
    return nullptr;
}

bool CAudioParam::bindInfo(const CAudioParamNameRemaps& remaps, CAudioParamLock* lock, CAudioParamChangeContext* context)
{
    CAudioParamLock held(*this, lock);
    if (info)
        return true;
    const CAudioParamDef* definition = findParamDefinition(remaps, getFullName());
    if (!definition)
        return false;
    setInfo(definition->getInfo(), &held, context);
    return true;
}

void CAudioParam::resetToDefault(std::int32_t group, std::int32_t element, CAudioParamLock* lock,
                                 CAudioParamChangeContext* context, bool fromFirst)
{
    CAudioParamLock held(*this, lock);
    if (!info || (group >= 0 && group >= current.getGroupCount()))
        return;

    const auto resetGroup = [&](std::int32_t g) {
        const bool has = defaults.isInitialised() && g < defaults.getGroupCount();
        const std::int32_t count = has ? defaults.getElementCount(g) : 0;
        applyChange(makeChange(*this, g, 0, count, true, defaults.getLayout(), has ? defaults.getValues(g) : nullptr,
                               &defaults.getItems()),
                    &held, context);
    };
    if (group < 0) {
        const std::int32_t groups = current.getGroupCount() > defaults.getGroupCount() ? current.getGroupCount()
                                                                                       : defaults.getGroupCount();
        for (std::int32_t g = 0; g < groups; ++g)
            resetGroup(g);
        return;
    }
    if (element == kAllElements) {
        resetGroup(group);
        return;
    }

    // Elements missing before the one reset come from the current values' defaults.
    const CAudioParamLayout& layout = current.getLayout();
    const std::int32_t n = current.getElementCount(group);
    for (std::int32_t k = n < element ? n : element; k < element; ++k)
        applyChange(makeChange(*this, group, k, 1, false, layout, defaultElement(k), &current.getItems()), &held,
                    context);

    const std::int32_t sg = fromFirst ? 0 : group;
    const std::int32_t se = fromFirst ? 0 : element;
    if (defaults.isInitialised() && sg < defaults.getGroupCount() && defaults.getElementCount(sg) > se) {
        const double* value = defaults.getValues(sg) + std::int64_t(se) * defaults.getLayout().valuesPerElement();
        applyChange(makeChange(*this, group, element, 1, false, defaults.getLayout(), value, &defaults.getItems()),
                    &held, context);
    } else {
        applyChange(makeChange(*this, group, element, 1, false, layout, defaultElement(se), &current.getItems()),
                    &held, context);
    }
}

void CAudioParam::loadDefaultValues(std::uint32_t group, std::uint32_t element, bool truncate, CAudioParamLock* lock,
                                    CAudioParamChangeContext* context)
{
    CAudioParamLock held(*this, lock);
    if (!info)
        return;
    const CAudioParamLayout& layout = current.getLayout();
    const CAudioParamData* items = &current.getItems();
    const std::int32_t defaultCount = defaultElementCount();
    const double* defaultValues = current.getDefaultValues();
    const CAudioParamStorage& infoDefaults = info->defaultValues;
    const bool infoHasGroup0 = infoDefaults.isInitialised() && infoDefaults.getGroupCount() > 0;
    const std::int32_t g = std::int32_t(group);
    const std::int32_t e = std::int32_t(element);

    if (g < 0) {
        const std::int32_t groups = current.getGroupCount() > 1 ? current.getGroupCount() : 1;
        for (std::int32_t i = 0; i < groups; ++i)
            applyChange(makeChange(*this, i, 0, i == 0 ? defaultCount : 0, true, layout,
                                   i == 0 ? defaultValues : nullptr, items),
                        &held, context);
        return;
    }
    if (e == kAllElements) {
        if (g == 0)
            applyChange(makeChange(*this, 0, 0, defaultCount, true, layout, defaultValues, items), &held, context);
        else if (g == CAudioParamChange::kWholeStorage)
            applyChange(makeChange(*this, g, 0, infoHasGroup0 ? infoDefaults.getElementCount(0) : 0, true, layout,
                                   infoHasGroup0 ? infoDefaults.getValues(0) : nullptr, &infoDefaults.getItems()),
                        &held, context);
        else
            applyChange(makeChange(*this, g, 0, 0, true, layout, nullptr, items), &held, context);
        return;
    }
    if (g != CAudioParamChange::kWholeStorage) {
        applyChange(makeChange(*this, g, e, 1, truncate, layout, defaultElement(e), items), &held, context);
        return;
    }
    if (e < 1) {
        applyChange(makeChange(*this, g, 0, 1, true, layout, infoHasGroup0 ? infoDefaults.getValues(0) : nullptr,
                               &infoDefaults.getItems()),
                    &held, context);
        return;
    }
    if (e != defaultCount) {
        char line[1024];
        std::snprintf(line, sizeof line, "Unexpected Element %i (expected %i), param '%s'; the element is not set.", e,
                      defaultCount, getFullName().toNarrow().text());
        logObjectProblem(line, getFullName());
        return;
    }

    // The layout gains one element at its end: the current defaults, then the definition's.
    const std::int64_t stride = layout.valuesPerElement();
    CCountedArray<double> values;
    // Without memory the parameter keeps the elements it has.
    if (!values.setCount(std::int32_t((e + 1) * stride)))
        return;
    CAudioParamData temporary;
    const std::int32_t infoElements = infoHasGroup0 ? infoDefaults.getElementCount(0) : 0;
    const double* added = infoElements > e ? infoDefaults.getValues(0) + e * stride
                                           : (infoElements > 0 ? infoDefaults.getValues(0) : nullptr);
    for (std::int32_t k = 0; k <= e; ++k) {
        const double* from = k < e ? defaultValues + k * stride : added;
        const CAudioParamData& store = k < e ? current.getItems() : infoDefaults.getItems();
        for (std::int64_t c = 0; c < stride; ++c) {
            const double value = from ? from[c] : 0.0;
            values[std::int32_t(k * stride + c)] =
                layout.holdsItems() ? temporary.copyItem(itemIdOf(value), store) : value;
        }
    }
    applyChange(makeChange(*this, g, 0, e + 1, true, layout, values.data(), layout.holdsItems() ? &temporary : items),
                &held, context);
}

void CAudioParam::save(CByteBuffer& out, CAudioParamLock* lock, std::int32_t group)
{
    CAudioParamLock held(*this, lock);
    CWriteSeqBuffer buffer;
    CError* error = buffer.writeString(info ? info->name : emptyString);
    if (!error)
        error = current.save(buffer, group);
    constexpr const char* kNotSaved = "A parameter's value could not be saved; what is saved lacks it.";
    showErrorMessage(kNotSaved, error);
    showErrorMessage(kNotSaved, buffer.moveTo(out));
}

CError* CAudioParam::load(const CByteBuffer& in, CAudioParamLock* lock, bool toDefaults,
                          CAudioParamChangeContext* context, std::uint32_t group, std::uint32_t element, bool truncate)
{
    CAudioParamChangeContext none;
    if (!context)
        context = &none;
    CAudioParamLock held(*this, lock);
    const auto fail = [this](CError* error) { return addError(error, ZEL_HERE, getFullName()); };

    CMemoryReader reader(in.getData(), std::int32_t(in.getSize()));
    CString definitionName;
    if (CError* error = reader.readString(definitionName))
        return fail(error);

    if (toDefaults) {
        if (CError* error = defaults.load(reader))
            return fail(error);
        if (info)
            defaults.clampToRange(*info);
        return nullptr;
    }

    if (group == std::uint32_t(kAllGroups)) {
        const CString& fullName = getFullName();
        const std::int32_t a = current.getGroupCount();
        CAudioParamUndoRecord* undo = context->undo;
        if (undo) {
            for (std::int32_t i = 0; i < a; ++i)
                recordUndoBefore(*undo, fullName, i, current, false);
        }
        if (CError* error = current.load(reader)) {
            // The values stayed as they were: the snapshots say so, so that a redo of the
            // record changes nothing either.
            if (undo) {
                for (std::int32_t i = 0; i < a; ++i)
                    recordUndoAfter(*undo, fullName, i, current, false);
            }
            return fail(error);
        }
        if (info)
            current.clampToRange(*info);
        const std::int32_t b = current.getGroupCount();
        if (undo) {
            for (std::int32_t i = a; i < b; ++i)
                recordUndoBefore(*undo, fullName, i, current, true);
            for (std::int32_t i = 0; i < b; ++i)
                recordUndoAfter(*undo, fullName, i, current, false);
            for (std::int32_t i = b; i < a; ++i)
                recordUndoAfter(*undo, fullName, i, current, true);
        }
        const CAudioParamLayout layout = current.getLayout();
        for (std::int32_t i = 0; i < b; ++i)
            forwardChange(makeChange(*this, i, 0, current.getElementCount(i), true, layout, current.getValues(i),
                                     &current.getItems()),
                          held, context, true);
        for (std::int32_t i = b; i < a; ++i)
            forwardChange(makeChange(*this, i, 0, 0, true, layout, nullptr, nullptr), held, context, false);
        return nullptr;
    }

    if (!info)
        return nullptr;
    CAudioParamStorage loaded;
    loaded.initLayout(info->getLayout());
    if (CError* error = loaded.load(reader))
        return fail(error);
    loaded.clampToRange(*info);
    if (!loaded.isInitialised() || loaded.getGroupCount() == 0 || loaded.getElementCount(0) == 0) {
        loadDefaultValues(group, element, truncate, &held, context);
        return nullptr;
    }

    const CAudioParamLayout layout = loaded.getLayout();
    const std::int32_t g = std::int32_t(group);
    const std::int32_t e = std::int32_t(element);
    const double* first = loaded.getValues(0);
    if (e == kAllElements) {
        applyChange(makeChange(*this, g, 0, loaded.getElementCount(0), true, layout, first, &loaded.getItems()), &held,
                    context);
    } else if (g != CAudioParamChange::kWholeStorage) {
        applyChange(makeChange(*this, g, e, 1, truncate, layout, first, &loaded.getItems()), &held, context);
    } else if (e < 1) {
        applyChange(makeChange(*this, g, 0, 1, true, layout, first, &loaded.getItems()), &held, context);
    } else {
        const std::int32_t defaultCount = defaultElementCount();
        if (e != defaultCount) {
            char line[1024];
            std::snprintf(line, sizeof line, "Unexpected LoadElement %i (expected %i); the element is not loaded.", e,
                          defaultCount);
            logObjectProblem(line, getFullName());
            return nullptr;
        }
        // The current defaults followed by the loaded element.
        const std::int64_t stride = layout.valuesPerElement();
        CCountedArray<double> values;
        if (!values.setCount(std::int32_t((e + 1) * stride)))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CAudioParam_load_OutOfMemory No memory to load the values of %1.", getFullName());
        CAudioParamData& items = loaded.getItems();
        const double* defaultValues = current.getDefaultValues();
        for (std::int64_t i = 0; i < e * stride; ++i)
            values[std::int32_t(i)] =
                layout.holdsItems() ? items.copyItem(itemIdOf(defaultValues[i]), current.getItems()) : defaultValues[i];
        for (std::int64_t c = 0; c < stride; ++c)
            values[std::int32_t(e * stride + c)] = first[c];
        applyChange(makeChange(*this, g, 0, e + 1, true, layout, values.data(), &items), &held, context);
    }
    return nullptr;
}

} // namespace zel
