#include "Audio/Converters/AudioParamConverters.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/Converters/ConverterText.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"

namespace zel {

using namespace converter;

namespace {

constexpr std::int32_t kShortNameLength = 7;
constexpr std::int32_t kTinyNameLength = 3;

// The position of the first name whose lower-case form is key, or -1.
std::int32_t findLowered(const CStringArray& names, const CString& key)
{
    for (std::int32_t i = 0; i < names.count(); ++i) {
        if (names[i].toLower() == key)
            return i;
    }
    return -1;
}

} // namespace

void CAudioParamConverterEnum::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "is-boolean", CAudioParamConverterEnum, attrIsBoolean);
    ZEL_ATTR_HANDLER(info, "state-names", CAudioParamConverterEnum, attrStateNames);
}

CError* CAudioParamConverterEnum::attrIsBoolean(CAttrValue& value)
{
    boolean = value.getBool();
    return nullptr;
}

CError* CAudioParamConverterEnum::attrStateNames(CAttrValue& value)
{
    value.getString().split(stateNames, ';', true, true);
    stateShortNames.clear();
    CStringArray parts;
    for (CString& stateName : stateNames) {
        stateName.split(parts, '|', true, true);
        if (parts.count() >= 2) {
            stateName = parts[0];
            stateShortNames.add(parts[1].mid(0, kShortNameLength));
        } else {
            stateShortNames.add(stateName.mid(0, kShortNameLength));
        }
    }
    return nullptr;
}

bool CAudioParamConverterEnum::parseStateName(const CString& text, const CAudioParamInfo& info, std::int32_t base,
                                              std::int32_t& index) const
{
    const CString key = text.trim().toLower();
    if (boolean) {
        // Absolute states, not offset by base.
        if (key == "false" || key == "0") {
            index = 0;
            return true;
        }
        if (key == "true" || key == "1") {
            index = 1;
            return true;
        }
    }
    std::int32_t found = findLowered(stateNames, key);
    if (found < 0)
        found = findLowered(info.stateNames, key);
    if (found < 0) {
        const CString shortKey = key.mid(0, kShortNameLength);
        found = findLowered(stateShortNames, shortKey);
        if (found < 0)
            found = findLowered(info.stateShortNames, shortKey);
    }
    if (found < 0)
        return false;
    index = base + found;
    return true;
}

double CAudioParamConverterEnum::parseText(const CAudioParamInfo& info, const CString& text, std::int32_t base,
                                           bool* ok) const
{
    bool parsed = false;
    std::int32_t value = text.toInt(base, &parsed);
    if (!parsed)
        parsed = parseStateName(text, info, base, value);
    report(ok, parsed);
    return parsed ? value : base;
}

double CAudioParamConverterEnum::textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                                            bool* ok) const
{
    const auto base = std::int32_t(roundToInt64(lowOf(info, element)));
    return clampToElement(info, element, parseText(info, text, base, ok));
}

double CAudioParamConverterEnum::textToRealRaw(const CAudioParamInfo& info, std::int32_t, const CString& text,
                                               bool* ok) const
{
    return parseText(info, text, 0, ok);
}

CString CAudioParamConverterEnum::realToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData&,
                                             std::int32_t mode, double value) const
{
    const std::int64_t n = roundToInt64(value);
    if (stateNames.isEmpty() && info.stateNames.isEmpty())
        return CString::fromInt(n);

    const std::int64_t index = n - roundToInt64(lowOf(info, element));
    const CStringArray* names = nullptr;
    const CStringArray* shortNames = nullptr;
    if (index >= 0 && index < stateNames.count()) {
        names = &stateNames;
        shortNames = &stateShortNames;
    } else if (index >= 0 && index < info.stateNames.count()) {
        names = &info.stateNames;
        shortNames = &info.stateShortNames;
    } else {
        return mode == kTextShort ? "Rsv" : "Reserve";
    }
    const auto i = std::int32_t(index);
    if (mode != kTextShort && mode != kTextHost)
        return (*names)[i];
    const CString& shortName = i < shortNames->count() ? (*shortNames)[i] : emptyString;
    return mode == kTextShort ? shortName.mid(0, kTinyNameLength) : shortName;
}

} // namespace zel
