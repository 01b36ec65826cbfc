// The preset selector of enumerated registries and the I/O-setup test of routing presets.

#include "Audio/AudioParamRegistry.h"

#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/Rounding.h"

namespace zel {

namespace {

// Only kNotIdentity is tested differently: kAnyNonZero and kAnyNonZeroMute take the same branch in
// testRoutingEntry, and any other value makes it answer false at the first value.
enum RoutingTestMode : std::int32_t {
    kAnyNonZero = 0,
    kNotIdentity = 1,
    kAnyNonZeroMute = 2,
};

// Reads an entry's value record with the layout the record itself declares.
bool readRoutingValues(const CByteBuffer& value, CAudioParamStorage& out)
{
    CMemoryReader reader(value.getData(), std::int32_t(value.getSize()));
    CString definitionName;
    std::int64_t recordStart = 0;
    std::uint32_t version = 0;
    CAudioParamLayout layout;
    // The name, version, element size and data type are read only to learn the layout. The
    // position after the name is kept so that load reads the record again from its version onward.
    CError* error = reader.readString(definitionName);
    if (!error)
        error = reader.getPosition(&recordStart);
    if (!error)
        error = reader.readU32(version);
    if (!error)
        error = reader.readU32(layout.elementSize);
    if (!error)
        error = reader.readU32(layout.dataType);
    if (!error && layout.isValid()) {
        error = reader.setPosition(recordStart);
        if (!error) {
            out.initLayout(layout);
            error = out.load(reader);
        }
    }
    // An entry that cannot be read holds no routing, which false says.
    if (error) {
        destroyError(error);
        return false;
    }
    // A layout that reads without error but is not valid also ends here as false, so nothing is
    // loaded into out.
    return layout.isValid();
}

} // namespace

// Looks only at group 0, over elementCount × valuesPerElement rounded values. Example for
// kNotIdentity: 0,1,2 gives false, because every value equals its index; 0,2,1 gives true at i =
// 1. An empty or unreadable entry gives false.
bool testRoutingEntry(const CByteBuffer& value, std::int32_t mode)
{
    CAudioParamStorage values;
    if (!readRoutingValues(value, values) || values.getGroupCount() < 1 || values.getElementCount(0) < 1)
        return false;
    const double* v = values.getValues(0);
    const std::int64_t n = std::int64_t(values.getElementCount(0)) * values.getLayout().valuesPerElement();
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t k = roundToInt64(v[i]);
        switch (mode) {
        case kAnyNonZero:
        case kAnyNonZeroMute:
            if (k != 0)
                return true;
            break;
        case kNotIdentity:
            if (k != i)
                return true;
            break;
        default:
            return false;
        }
    }
    return false;
}

// A missing entry counts as unused. Sidechain counts as used when its map is not the identity or
// when any mute value is non-zero. The answer is false only when a used feature is not allowed.
bool matchesIOSetup(const CAudioPreset::CEntries& entries, bool allowMsPairs, bool allowSidechain)
{
    const auto* msPairs = entries.find(CString("ms-pairs"));
    const auto* sidechain = entries.find(CString("sidechain"));
    const auto* sidechainMute = entries.find(CString("sidechain-mute"));
    const bool msUsed = msPairs && testRoutingEntry(msPairs->value, kAnyNonZero);
    bool sidechainUsed = sidechain && testRoutingEntry(sidechain->value, kNotIdentity);
    if (sidechainMute && testRoutingEntry(sidechainMute->value, kAnyNonZeroMute))
        sidechainUsed = true;
    if (msUsed && !allowMsPairs)
        return false;
    return allowSidechain || !sidechainUsed;
}

// An index outside the bank, including the -1 that onSelectorChange's indexOf gives for unusable
// values, resets the targeted elements to their defaults.
void CAudioParamRegistry::applySelectedPreset(std::int32_t index, std::int32_t group, std::int32_t element,
                                              bool truncate, CAudioParamChangeContext& context)
{
    if (index >= 0 && index < enumeratedBank->getPresetCount())
        showErrorMessage(kNotAppliedWhole, applyEntries(enumeratedBank->getPreset(index).entries, false, false,
                                                        &context, group, element, truncate));
    else
        resetToDefaults(&context, group, element, truncate);
}

void CAudioParamRegistry::onSelectorChange(const CAudioParamChange& change, CAudioParamChangeContext* context)
{
    if (!enumeratedBank)
        return;
    // The caller's queue and direct flag, but no undo: the selector's own change is the step.
    CAudioParamChangeContext selectorContext;
    if (context) {
        selectorContext.changes = context->changes;
        selectorContext.direct = context->direct;
    }
    // indexOf expects hasValues to have been checked. A value that rounds outside the int32 range
    // becomes -1, which applySelectedPreset turns into a reset.
    const bool hasValues = change.values && change.count > 0;
    const auto indexOf = [&change](std::int32_t i) {
        const std::int64_t k = roundToInt64(change.values[i]);
        return k < INT32_MIN || k > INT32_MAX ? -1 : std::int32_t(k);
    };

    // Without element enumeration, only a change that starts at element 0 selects anything: its
    // first value picks the preset for every element of the group.
    if (!elementEnumerated) {
        if (change.first > 0)
            return;
        applySelectedPreset(hasValues ? indexOf(0) : -1, change.group, CAudioParam::kAllElements, false,
                            selectorContext);
        return;
    }
    // Only a truncating change from element 0 carries no values and still resets the whole group.
    if (!hasValues) {
        if (change.first == 0 && change.truncate)
            resetToDefaults(&selectorContext, change.group, CAudioParam::kAllElements, false);
        return;
    }
    // Each value picks the preset for element first + i. Truncation goes only with the last one,
    // so elements before it are not cut off.
    for (std::int32_t i = 0; i < change.count; ++i)
        applySelectedPreset(indexOf(i), change.group, change.first + i, change.truncate && i == change.count - 1,
                            selectorContext);
}

} // namespace zel
