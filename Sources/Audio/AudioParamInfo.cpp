#include "Audio/AudioParamInfo.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Audio/ParamRecordIo.h"
#include "Core/AppData.h"
#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/MemoryReader.h"
#include "Core/Object.h"
#include "Core/Stream.h"

#include <cmath>

namespace zel {

namespace {

constexpr std::uint32_t kDataSetVersion = 1;
constexpr std::int32_t kShortNameLength = 7;

// A state name and its short name from one "Name|Short" part: both trimmed, the short name
// cut to 7 characters; a part of '|' only keeps its name and gets an empty short name.
void splitStateName(CString& stateName, CString& shortName)
{
    CStringArray parts;
    stateName.split(parts, '|', true, true);
    if (parts.isEmpty()) {
        shortName.assign("");
        return;
    }
    stateName = parts[0].trim();
    shortName = (parts.count() >= 2 ? parts[1].trim() : stateName).mid(0, kShortNameLength);
}

[[nodiscard]] CError* noNameMemory(const CObject& owner)
{
    return addError(nullptr, ZEL_HERE, owner.getFullName(),
                    "@zelstr_CAudioParamInfo_parseStateNames_OutOfMemory No memory for the state names.");
}

[[nodiscard]] CError* outOfMemory()
{
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CAudioParamInfo_OutOfMemory No memory for the audio parameter's definition.");
}

} // namespace

CError* CAudioParamInfo::parseConverterNames()
{
    const CObject* shared = getSharedRoot();
    for (const CString& converterName : converterNames) {
        CObject* found = shared && !converterName.isEmpty() ? shared->findObjectByPath(converterName) : nullptr;
        auto* converter = dynamic_cast<CAudioParamConverter*>(found);
        if (!converter)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter '%1' not found.",
                            converterName);
        if (!converters.add(converter))
            return outOfMemory();
    }
    if (converters.count() < elementSize)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined %1 (should be %2).",
                        decimal(converters.count()), decimal(elementSize));
    return nullptr;
}

CError* CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText)
{
    if (dataType == kParamString || dataType == kParamRaw) {
        if (!minValues.setCount(elementSize) || !maxValues.setCount(elementSize))
            return outOfMemory();
        for (std::int32_t i = 0; i < elementSize; ++i)
            maxValues[i] = kItemIdMax;
        return nullptr;
    }

    // Only the blank separates; a value that does not parse takes the converter's fallback.
    const auto readValue = [this](const CStringArray& parts, std::int32_t i) {
        const CAudioParamConverter* converter = getConverter(i);
        return converter ? converter->textToRealRaw(*this, i, parts[i], nullptr) : 0.0;
    };
    CStringArray parts;
    minText.split(parts, ' ', true, true);
    if (parts.count() < elementSize)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values defined %1 (should be %2).",
                        decimal(parts.count()), decimal(elementSize));
    if (!minValues.setCount(elementSize))
        return outOfMemory();
    for (std::int32_t i = 0; i < elementSize; ++i)
        minValues[i] = readValue(parts, i);

    maxText.split(parts, ' ', true, true);
    if (parts.count() < elementSize)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined %1 (should be %2).",
                        decimal(parts.count()), decimal(elementSize));
    if (!maxValues.setCount(elementSize))
        return outOfMemory();
    for (std::int32_t i = 0; i < elementSize; ++i) {
        maxValues[i] = readValue(parts, i);
        if (maxValues[i] - minValues[i] == 0.0)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference detected in element %1.",
                            decimal(i));
    }
    return nullptr;
}

CError* CAudioParamInfo::parseStateNames(const CObject& owner, const CString& text)
{
    if (text.isEmpty())
        return nullptr;
    if (text.charAt(0) == '@')
        return readBankStateNames(owner, text);
    text.split(stateNames, ';', true, true);
    // The short names are appended: on a fresh info both lists end equally long.
    for (CString& stateName : stateNames) {
        CString* shortName = stateShortNames.addEmpty();
        if (!shortName)
            return noNameMemory(owner);
        splitStateName(stateName, *shortName);
    }
    return nullptr;
}

CError* CAudioParamInfo::readBankStateNames(const CObject& owner, const CString& text)
{
    // "@/name" names a block of the global store, "@name" one of the local store.
    const bool global = text.length() >= 2 && text.charAt(1) == '/';
    CAppData& store = globalOrLocalAppData(global);
    CByteBuffer data;
    store.readData(text.mid(global ? 2 : 1), data, kAppDataList, CAudioPresetBank::kMaxListBlockSize, false);
    if (data.isEmpty())
        return addError(nullptr, ZEL_HERE, owner.getFullName(),
                        "@zelstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.", text);

    // A u32 that is not 0 when a bank follows; each preset of the bank names one state.
    CMemoryReader in(data.getData(), std::int32_t(data.getSize()));
    std::uint32_t hasBank = 0;
    if (CError* error = in.readU32(hasBank))
        return addError(error, ZEL_HERE, owner.getFullName());
    if (hasBank == 0)
        return nullptr;
    CAudioPresetBank bank;
    if (CError* error = bank.read(in))
        return addError(error, ZEL_HERE, owner.getFullName());

    CString registryId, presetName;
    CStringArray parts;
    for (std::int32_t i = 0; i < bank.getPresetCount(); ++i) {
        splitPresetName(bank.getPreset(i).name, registryId, presetName);
        presetName.split(parts, ';', true, true);
        CString* stateName = stateNames.addEmpty();
        CString* shortName = stateName ? stateShortNames.addEmpty() : nullptr;
        if (!shortName)
            return noNameMemory(owner);
        if (parts.isEmpty())
            continue;
        *stateName = (parts.count() >= 2 ? parts[0] : presetName).trim();
        *shortName = (parts.count() >= 2 ? parts[1].trim() : *stateName).mid(0, kShortNameLength);
    }
    return nullptr;
}

bool CAudioParamInfo::findSwitchValue(const CString& switchName, double& value) const
{
    if (switchValues.isEmpty() || switchNames.isEmpty() || !(switchName == switchNames[0]))
        return false;
    value = switchValues[0];
    return true;
}

bool CAudioParamInfo::findSwitchName(CString& switchName, double value) const
{
    if (switchValues.isEmpty())
        return false;
    const double s = switchValues[0];
    const double distance = std::fabs(value - s);
    if (!(distance < 0.005 * s || distance < 0.005))
        return false;
    switchName = switchNames.isEmpty() ? emptyString : switchNames[0];
    return true;
}

// --- Data set

CError* CAudioParamInfo::save(COutputStream& out) const
{
    const auto flag = [](bool set) { return set ? 1u : 0u; };
    CError* error = out.writeU32(kDataSetVersion);
    for (bool set : { isGlobal, isStorable, isPersistent }) {
        if (!error)
            error = out.writeU32(flag(set));
    }
    for (const CString* text : { &visualName, &name, &registryName }) {
        if (!error)
            error = out.writeString(*text);
    }
    for (std::uint32_t field : { std::uint32_t(elementSize), std::uint32_t(dataType), flag(isSingleGroup),
                                 flag(isSingleElement) }) {
        if (!error)
            error = out.writeU32(field);
    }
    for (std::int32_t i = 0; i < elementSize && !error; ++i) {
        error = out.writeString(i < converterNames.count() ? converterNames[i] : emptyString);
        if (!error)
            error = writeF64(out, getMin(i));
        if (!error)
            error = writeF64(out, getMax(i));
    }
    if (!error)
        error = out.writeU32(std::uint32_t(stateNames.count()));
    for (std::int32_t i = 0; i < stateNames.count() && !error; ++i) {
        error = out.writeString(stateNames[i]);
        if (!error)
            error = out.writeString(i < stateShortNames.count() ? stateShortNames[i] : emptyString);
    }
    if (!error)
        error = out.writeU32(std::uint32_t(switchValues.count()));
    for (std::int32_t i = 0; i < switchValues.count() && !error; ++i) {
        error = writeF64(out, switchValues[i]);
        if (!error)
            error = out.writeString(i < switchNames.count() ? switchNames[i] : emptyString);
    }
    if (!error)
        error = defaultValues.save(out, -1);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CAudioParamInfo::load(CInputStream& in)
{
    std::uint32_t field = 0;
    if (CError* error = in.readU32(field))
        return addError(error, ZEL_HERE);
    if (field != kDataSetVersion)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.", decimal(field));

    CError* error = nullptr;
    for (bool* flag : { &isGlobal, &isStorable, &isPersistent }) {
        if (!error)
            error = in.readU32(field);
        *flag = field != 0;
    }
    for (CString* text : { &visualName, &name, &registryName }) {
        if (!error)
            error = in.readString(*text);
    }
    std::uint32_t layoutFields[4] = {};
    for (std::uint32_t& layoutField : layoutFields) {
        if (!error)
            error = in.readU32(layoutField);
    }
    if (error)
        return addError(error, ZEL_HERE);
    elementSize = std::int32_t(layoutFields[0]);
    dataType = std::int32_t(layoutFields[1]);
    isSingleGroup = layoutFields[2] != 0;
    isSingleElement = layoutFields[3] != 0;
    // Everything below sizes itself by the layout, so a data set whose layout no definition
    // could have declared is refused here. Each element takes at least 20 bytes.
    const CAudioParamLayout layout = getLayout();
    if (!layout.isValid() || (layout.holdsItems() && elementSize != 1))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamInfo_load_FormatError Unsupported parameter layout (esize=%1, dtype=%2).",
                        decimal(layoutFields[0]), decimal(layoutFields[1]));
    if (CError* roomError = checkRecordRoom(in, 20 * std::uint64_t(elementSize)))
        return addError(roomError, ZEL_HERE);

    converterNames.clear();
    minValues.clear();
    maxValues.clear();
    for (std::int32_t i = 0; i < elementSize; ++i) {
        double low = 0, high = 0;
        error = readStringEntry(in, converterNames);
        if (!error)
            error = readF64(in, low);
        if (!error)
            error = readF64(in, high);
        if (error)
            return addError(error, ZEL_HERE);
        if (!minValues.add(low) || !maxValues.add(high))
            return outOfMemory();
    }
    converters.clear();
    if (CError* convertersError = parseConverterNames())
        return addError(convertersError, ZEL_HERE);

    // A state takes at least two string counts, a switch a double and a string count.
    stateNames.clear();
    stateShortNames.clear();
    error = in.readU32(field);
    if (!error)
        error = checkRecordRoom(in, 8 * std::uint64_t(field));
    for (std::uint32_t i = 0; i < field && !error; ++i) {
        error = readStringEntry(in, stateNames);
        if (!error)
            error = readStringEntry(in, stateShortNames);
    }
    switchValues.clear();
    switchNames.clear();
    if (!error)
        error = in.readU32(field);
    if (!error)
        error = checkRecordRoom(in, 12 * std::uint64_t(field));
    for (std::uint32_t i = 0; i < field && !error; ++i) {
        double value = 0;
        error = readF64(in, value);
        if (!error)
            error = readStringEntry(in, switchNames);
        if (!error && !switchValues.add(value))
            error = outOfMemory();
    }
    if (error)
        return addError(error, ZEL_HERE);

    defaultValues.initLayout(getLayout());
    if (CError* valuesError = defaultValues.load(in))
        return addError(valuesError, ZEL_HERE);
    defaultValues.takeDefaultsFromGroup0();
    return nullptr;
}

CError* loadParamInfo(CAudioParamInfo*& slot, CInputStream& in)
{
    if (!slot)
        slot = new CAudioParamInfo();
    if (!slot)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamInfo_loadParamInfo_OutOfMemory Not enough memory for a parameter info.");
    if (CError* error = slot->load(in)) {
        delete slot;
        slot = nullptr;
        return addError(error, ZEL_HERE);
    }
    return nullptr;
}

} // namespace zel
