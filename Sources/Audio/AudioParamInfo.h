#pragma once

#include "Audio/AudioParamStorage.h"
#include "Audio/CountedArray.h"
#include "Core/String.h"
#include "Core/StringArray.h"
#include "Core/ZelMemAllocator.h"

#include <cstddef>
#include <cstdint>

namespace zel {

class CAudioParamConverter;
class CError;
class CInputStream;
class CObject;
class COutputStream;

// The description of one parameter: layout, flags for storing, names, one converter and
// one range per element, state names, switch values and default values. A definition fills
// its own from its attributes; the editor side rebuilds copies from the parameter info data
// set. Filled once, then only read: no lock.
class CAudioParamInfo : public CMemAllocated {
public:
    // The range of every element of a string or raw parameter: its item ids.
    static constexpr double kItemIdMax = 8388608.0;

    CAudioParamInfo() noexcept = default;
    CAudioParamInfo(const CAudioParamInfo&) = delete;
    CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;

    // Resolves the converter names from the shared root, appending to the converters.
    [[nodiscard]] CError* parseConverterNames();
    // Fills the minimum and maximum values from blank-separated texts, each read with its
    // element's converter.
    [[nodiscard]] CError* parseMinMaxValues(const CString& minText, const CString& maxText);
    // Fills the state names and short names from "Name|Short;..." or, for a text beginning
    // with '@', from a bank in an app data store. owner is the definition that holds this info.
    [[nodiscard]] CError* parseStateNames(const CObject& owner, const CString& text);

    // The parameter info data set, version 1.
    [[nodiscard]] CError* save(COutputStream& out) const;
    // Replaces the contents with a data set read from the stream; a failure leaves what was
    // read up to there.
    [[nodiscard]] CError* load(CInputStream& in);

    // The first switch entry: its value when name is its name, its name when value lies within
    // 0.005 x the value, or within 0.005, of it.
    [[nodiscard]] bool findSwitchValue(const CString& switchName, double& value) const;
    [[nodiscard]] bool findSwitchName(CString& switchName, double value) const;

    CAudioParamLayout getLayout() const noexcept
    {
        return { std::uint32_t(elementSize), std::uint32_t(dataType), isSingleGroup, isSingleElement };
    }
    // The element's converter and range; null and 0 for an element the info does not describe.
    const CAudioParamConverter* getConverter(std::int32_t element) const noexcept
    {
        return element >= 0 && element < converters.count() ? converters[element] : nullptr;
    }
    double getMin(std::int32_t element) const noexcept
    {
        return element >= 0 && element < minValues.count() ? minValues[element] : 0.0;
    }
    double getMax(std::int32_t element) const noexcept
    {
        return element >= 0 && element < maxValues.count() ? maxValues[element] : 0.0;
    }

    std::int32_t elementSize = 0;
    std::int32_t dataType = kParamDouble;
    bool isSingleGroup = false;
    bool isSingleElement = false;
    bool isGlobal = false;
    bool isStorable = false;
    bool isPersistent = false;
    CString visualName;
    CString name;         // full name of the definition in the shared tree
    CString registryName; // path of the registry the parameter is tied to, or empty
    CStringArray converterNames;
    CCountedArray<CAudioParamConverter*> converters; // objects of the shared tree, not owned
    CCountedArray<double> maxValues;
    CCountedArray<double> minValues;
    CStringArray stateNames;
    CStringArray stateShortNames;
    CCountedArray<double> switchValues;
    CStringArray switchNames;
    CAudioParamStorage defaultValues;

private:
    // The state names of the '@' form: one per preset of a bank kept in an app data store.
    [[nodiscard]] CError* readBankStateNames(const CObject& owner, const CString& text);
};

// Loads a parameter info data set into slot, creating an empty info first when slot is null.
// On failure the info is destroyed and slot set to null.
[[nodiscard]] CError* loadParamInfo(CAudioParamInfo*& slot, CInputStream& in);

} // namespace zel
