#pragma once

#include "Audio/AudioParamData.h"
#include "Audio/CountedArray.h"
#include "Core/Array.h"

#include <cstdint>

namespace zel {

class CAudioParamInfo;
class CError;
class CInputStream;
class COutputStream;
class CString;

// What the values of a parameter are made of.
enum AudioParamDataType : std::uint32_t {
    kParamDouble = 0, // components are doubles
    kParamString = 1, // each element is the id of a string item
    kParamRaw = 2,    // each element is the id of a raw item
};

// The shape of a parameter's value. String and raw values have one component per element.
struct CAudioParamLayout {
    // Far above any parameter's element size; layouts beyond it are refused wherever one is
    // read or taken, so that no element can ask for gigabytes.
    static constexpr std::uint32_t kMaxElementSize = 65536;
    // Far above any parameter's element count (channels, group names); a change that would
    // grow a group beyond it is refused, so that a hostile record cannot make a group
    // allocate without bound.
    static constexpr std::int32_t kMaxElementCount = 65536;

    std::uint32_t elementSize = 0;
    std::uint32_t dataType = kParamDouble;
    bool isSingleGroup = false;
    bool isSingleElement = false;

    bool operator==(const CAudioParamLayout&) const = default;
    bool holdsItems() const noexcept { return dataType == kParamString || dataType == kParamRaw; }
    // A layout values can be stored in: 1 to kMaxElementSize components of a known data type.
    bool isValid() const noexcept
    {
        return elementSize >= 1 && elementSize <= kMaxElementSize && dataType <= kParamRaw;
    }
    // Doubles per element: the element size for doubles, one id for items.
    std::uint32_t valuesPerElement() const noexcept { return holdsItems() ? 1 : elementSize; }
};

// A change of part of one group, the unit in which values are changed. It owns nothing.
struct CAudioParamChange {
    // The group that replaces the whole storage: layout, default values and a single group 0.
    static constexpr std::int32_t kWholeStorage = 9999;

    std::int32_t group = 0;
    std::int32_t first = 0;          // first element written
    std::int32_t count = 0;          // elements written
    bool truncate = false;           // the group ends after the written elements
    void* source = nullptr;          // who made the change; never serialised
    CAudioParamLayout layout;
    const double* values = nullptr;  // valuesPerElement x count values, or null
    const CAudioParamData* items = nullptr; // the items the ids of `values` name

    // A range of elements that exists and that a group may hold.
    bool isWithinElementBound() const noexcept
    {
        return first >= 0 && count >= 0 && std::int64_t(first) + count <= CAudioParamLayout::kMaxElementCount;
    }
};

// What a change read from a stream points into; valid while the buffer lives and is not reused.
struct CAudioParamChangeBuffer {
    CAudioParamData items;
    CCountedArray<double> values;
};

// The values of one parameter: groups of elements of components. Doubles for numeric
// parameters; for string and raw parameters each element holds the id of an item of the
// storage's own item store, and owns that item. Default values fill the elements that come
// into being when a group grows. All memory comes from the small-object allocator, so
// changes can be applied on the audio thread. No lock: the owner serialises all use.
class CAudioParamStorage {
public:
    CAudioParamStorage() noexcept = default;
    ~CAudioParamStorage();
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;

    // clear, then take the layout; the storage counts as initialised from then on.
    void initLayout(const CAudioParamLayout& newLayout);
    // Frees the groups, the items (ids restart at 1) and the default values; the layout and
    // the initialised flag stay.
    void clear();
    // The default values become n values; for string and raw data each is an id in `from`,
    // whose item is copied into this storage's store.
    void setDefaultValues(const double* values, std::int32_t n, const CAudioParamData* from);
    // Adds empty groups or drops groups from the end (their items with them).
    std::int32_t setGroupCount(std::int32_t n);
    // Applies the change; one that does not fit this storage is ignored.
    void applyChange(const CAudioParamChange& change);

    // --- Records

    // Writes the value record of one group (its group count reads 1) or, for -1, of all.
    [[nodiscard]] CError* save(COutputStream& out, std::int32_t group) const;
    // Reads a value record into this storage, whose layout must already be set. Read into a
    // separate storage and taken over only when complete: a damaged or mismatched record
    // leaves the values as they were. The layout and the default values never change.
    [[nodiscard]] CError* load(CInputStream& in);
    [[nodiscard]] static CError* saveChange(const CAudioParamChange& change, COutputStream& out);
    // Reads a change record into `change`, which then points into `buffer`. The record is
    // checked whole: a failure leaves a change that must not be applied.
    [[nodiscard]] static CError* loadChange(CAudioParamChangeBuffer& buffer, CInputStream& in,
                                            CAudioParamChange& change, void* source);

    // --- Definitions

    // Fills this storage from a "def-values" text (';' between groups, ',' between elements,
    // blanks between the components of one element) with the info's layout, reading doubles
    // with the info's converters, and takes the default values from group 0.
    [[nodiscard]] CError* parseDefValues(const CString& text, const CAudioParamInfo& info);
    // Clamps every component into the info's range, whichever way round its bounds are given.
    void clampToRange(const CAudioParamInfo& info);
    // The default values become the values of group 0 (none without groups); for string and
    // raw data they name group 0's own items.
    void takeDefaultsFromGroup0();

    // --- Reading

    const CAudioParamLayout& getLayout() const noexcept { return layout; }
    bool isInitialised() const noexcept { return initialised; }
    std::int32_t getGroupCount() const noexcept { return groupCount; }
    std::int32_t getElementCount(std::int32_t group) const noexcept { return elementCounts[group]; }
    // valuesPerElement x getElementCount(group) values; null for a group without a block.
    const double* getValues(std::int32_t group) const noexcept { return blocks[group]; }
    const CAudioParamData& getItems() const noexcept { return items; }
    CAudioParamData& getItems() noexcept { return items; }
    std::int32_t getDefaultCount() const noexcept { return defaults.count(); }
    const double* getDefaultValues() const noexcept { return defaults.data(); }

private:
    std::int32_t stride() const noexcept { return std::int32_t(layout.valuesPerElement()); }
    // Gives group g's block room for `elements` elements, keeping its values; false when the
    // memory cannot be had.
    bool reserveElements(std::int32_t g, std::int64_t elements);
    // Fills elements [from, to) of group g from the default values.
    void fillFromDefaults(std::int32_t g, std::int32_t from, std::int32_t to);
    // Removes the items of elements [from, to) of group g (string and raw data).
    void removeElementItems(std::int32_t g, std::int32_t from, std::int32_t to);
    // A copy in `to` of the item `id` of `from`, or a new empty item of the data type when
    // `from` lacks it, so that every element keeps an item of its own. Returns the new id.
    static std::uint32_t copyOrBlank(CAudioParamData& to, double id, const CAudioParamData* from,
                                     std::uint32_t dataType);
    void releaseDefaults();
    // Takes over other's groups and items (same layout), dropping this storage's own.
    void takeGroupsFrom(CAudioParamStorage& other);
    bool addDefValue(const CString& token, std::int32_t g, std::int32_t e, std::int32_t k, const CAudioParamInfo& info);
    [[nodiscard]] CError* readRecord(CInputStream& in);

    CAudioParamLayout layout;
    CAudioParamData items;
    CArray<double*> blocks;              // one per group; null while a group has none
    CArray<std::int32_t> elementCounts;  // parallel to blocks
    std::int32_t groupCount = 0;
    bool initialised = false;
    bool defaultsOwnItems = false;       // the default ids name items of their own
    CCountedArray<double> defaults;
};

} // namespace zel
