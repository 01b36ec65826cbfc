// CAudioParamStorage: the value record (the persistent form of a storage) and the change
// record (a change on its way through the editor-processor link).

#include "Audio/AudioParamStorage.h"

#include "Audio/ParamRecordIo.h"
#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/Stream.h"
#include "Core/WriteSeqBuffer.h"

namespace zel {

namespace {

// Written first by save and compared exactly by readRecord, so a record of any other version is
// refused before anything else is read.
constexpr std::uint32_t kRecordVersion = 1;

// The caller passes its own ZEL_HERE, so the error names the place that ran out of memory rather
// than this helper.
[[nodiscard]] CError* outOfMemory(const char* file, int line)
{
    return addError(nullptr, file, line, emptyString,
                    "@zelstr_CAudioParamStorage_OutOfMemory Not enough memory for the parameter values.");
}

// The id is printed as a signed 32-bit number, so an id above INT32_MAX from a damaged record
// shows up negative.
[[nodiscard]] CError* itemNotFound(std::uint32_t id)
{
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CAudioParamStorage_ItemNotFound Record names item %1, which its item table does not hold.",
                    decimal(std::int32_t(id)));
}

} // namespace

// --- Value record

CError* CAudioParamStorage::save(COutputStream& out, std::int32_t group) const
{
    // -1 selects all groups; any other value must lie in [0, groupCount). With groupCount 3, group
    // 3 or -2 is refused before anything is written.
    if (group != -1 && (group < 0 || group >= groupCount))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamStorage_save_NoGroup Group %1 does not exist.", decimal(group));
    // The groups written are the half-open range [first, last). With groupCount 3 and group -1
    // this is 0..3; with group 1 it is 1..2, a single group.
    const std::int32_t first = group == -1 ? 0 : group;
    const std::int32_t last = group == -1 ? groupCount : group + 1;

    // The header is four u32 fields: version, element size, data type and group count. readRecord
    // reads and checks them in this same order.
    CError* error = out.writeU32(kRecordVersion);
    if (!error)
        error = out.writeU32(layout.elementSize);
    if (!error)
        error = out.writeU32(layout.dataType);
    if (!error)
        error = out.writeU32(std::uint32_t(last - first));
    if (error)
        return addError(error, ZEL_HERE);

    // Without items, each group is its element count followed directly by count * stride doubles,
    // with no table.
    if (!layout.holdsItems()) {
        for (std::int32_t g = first; g < last && !error; ++g) {
            error = out.writeU32(std::uint32_t(elementCounts[g]));
            if (!error)
                error = writeF64s(out, blocks[g], elementCounts[g] * stride());
        }
        return error ? addError(error, ZEL_HERE) : nullptr;
    }

    // The item table comes first but is known only once the elements are numbered: build
    // the group part aside, numbering a fresh copy of each element's item 1, 2, 3 ...
    CWriteSeqBuffer groupPart;
    // Collects a copy of each referenced item under fresh ids, so the record does not depend on
    // the ids this storage uses internally.
    CAudioParamData table;
    for (std::int32_t g = first; g < last && !error; ++g) {
        error = groupPart.writeU32(std::uint32_t(elementCounts[g]));
        for (std::int32_t e = 0; e < elementCounts[g] && !error; ++e) {
            // copyOrBlank returns the id in table, and 0 means the copy could not be made, which
            // is reported as out of memory.
            const std::uint32_t id = copyOrBlank(table, blocks[g][e], &items, layout.dataType);
            error = id ? groupPart.writeU32(id) : outOfMemory(ZEL_HERE);
        }
    }
    // The table goes to the stream before the group part. This lets readRecord load it before it
    // meets the ids that refer to it.
    if (!error)
        error = table.save(out);
    if (!error)
        error = groupPart.writeTo(&out);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CAudioParamStorage::load(CInputStream& in)
{
    // The record is read into a separate storage with the same layout, so a read that fails part
    // way leaves this storage as it was. Only a complete read is moved in by takeGroupsFrom.
    CAudioParamStorage loaded;
    loaded.initLayout(layout);
    if (CError* error = loaded.readRecord(in))
        return addError(error, ZEL_HERE);
    takeGroupsFrom(loaded);
    return nullptr;
}

// The caller must have set the layout, since the element size and data type read from the stream
// are compared with it.
CError* CAudioParamStorage::readRecord(CInputStream& in)
{
    std::uint32_t version = 0, elementSize = 0, dataType = 0, groups = 0;
    if (CError* error = in.readU32(version))
        return addError(error, ZEL_HERE);
    if (version != kRecordVersion)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                        decimal(version));
    CError* error = in.readU32(elementSize);
    if (!error)
        error = in.readU32(dataType);
    if (error)
        return addError(error, ZEL_HERE);
    // The element size and data type must equal this storage's layout exactly, and the layout
    // itself must be valid.
    if (elementSize != layout.elementSize || dataType != layout.dataType || !layout.isValid())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, dtype=%2; should be: esize=%3, dtype=%4).",
                        decimal(elementSize), decimal(dataType), decimal(layout.elementSize),
                        decimal(layout.dataType));

    // Every group takes at least its u32 element count.
    error = in.readU32(groups);
    // Before setGroupCount sizes anything, checkRecordRoom is asked for 4 bytes per group, the
    // least a group can take. With groups = 1000 it asks for 4000 bytes.
    if (!error)
        error = checkRecordRoom(in, 4 * std::uint64_t(groups));
    if (error)
        return addError(error, ZEL_HERE);
    setGroupCount(std::int32_t(groups));

    // The table is read only for item layouts and before any group, in the order save writes them.
    CAudioParamData table;
    if (layout.holdsItems()) {
        if (CError* tableError = table.load(in))
            return addError(tableError, ZEL_HERE);
    }
    // Each element costs one 4-byte id with items, or 8 bytes per double times the stride. With
    // stride 2 and n = 10, 160 bytes are checked.
    const std::uint64_t bytesPerElement = layout.holdsItems() ? 4 : 8 * std::uint64_t(stride());
    for (std::int32_t g = 0; g < groupCount; ++g) {
        std::uint32_t n = 0;
        error = in.readU32(n);
        if (!error)
            error = checkRecordRoom(in, bytesPerElement * n);
        // The room check comes before reserveElements, so a count from a damaged stream is refused
        // rather than reserved. A failed reserve is reported as out of memory.
        if (!error && !reserveElements(g, n))
            error = outOfMemory(ZEL_HERE);
        if (error)
            return addError(error, ZEL_HERE);

        if (!layout.holdsItems()) {
            if (CError* readError = readF64s(in, blocks[g], std::int32_t(n) * stride()))
                return addError(readError, ZEL_HERE);
            // The count is set only after all of the group's doubles have been read.
            elementCounts[g] = std::int32_t(n);
            continue;
        }
        for (std::uint32_t e = 0; e < n; ++e) {
            std::uint32_t id = 0;
            if (CError* readError = in.readU32(id))
                return addError(readError, ZEL_HERE);
            // copyItem returns the new id in items, or 0. On 0, findItem tells a missing id
            // (itemNotFound) apart from a failed copy (out of memory).
            const std::uint32_t copy = items.copyItem(std::int32_t(id), table);
            if (!copy)
                return addError(table.findItem(std::int32_t(id)) ? outOfMemory(ZEL_HERE) : itemNotFound(id), ZEL_HERE);
            blocks[g][e] = copy;
            // The count grows one element at a time, so after a failure part way it covers exactly
            // the items already copied into this storage.
            elementCounts[g] = std::int32_t(e + 1);
        }
    }
    return nullptr;
}

// setGroupCount(0) drops this storage's own groups first. The blocks are then taken over from
// other pointer by pointer, not copied value by value.
void CAudioParamStorage::takeGroupsFrom(CAudioParamStorage& other)
{
    setGroupCount(0);
    blocks.growToAtLeast(other.groupCount);
    elementCounts.growToAtLeast(other.groupCount);
    for (std::int32_t g = 0; g < other.groupCount; ++g) {
        // For item layouts the loop below replaces each id, which refers to other.items, with the
        // id of a copy made in this storage's items.
        blocks[g] = other.blocks[g];
        elementCounts[g] = other.elementCounts[g];
        // The items move into this store, under ids of its own.
        for (std::int32_t e = 0; layout.holdsItems() && e < elementCounts[g]; ++e)
            blocks[g][e] = copyOrBlank(items, blocks[g][e], &other.items, layout.dataType);
    }
    groupCount = other.groupCount;
    other.groupCount = 0; // the blocks are this storage's now
}

// --- Change record

CError* CAudioParamStorage::saveChange(const CAudioParamChange& change, COutputStream& out)
{
    const CAudioParamLayout& layout = change.layout;
    // There are eight u32 fields in a fixed order, and loadChange reads them back in that order. A
    // negative group, first or count reads back as negative and is refused there.
    const std::uint32_t fields[8] = {
        std::uint32_t(change.group), std::uint32_t(change.first), std::uint32_t(change.count),
        change.truncate ? 1u : 0u, layout.elementSize, layout.dataType, layout.isSingleGroup ? 1u : 0u,
        layout.isSingleElement ? 1u : 0u,
    };
    for (std::uint32_t field : fields) {
        if (CError* error = out.writeU32(field))
            return addError(error, ZEL_HERE);
    }
    // This check comes after the header, so on this error the eight fields are already in the
    // stream.
    if (change.count > 0 && !change.values)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamStorage_saveChange_NoValues Change of %1 elements without values.",
                        decimal(change.count));

    if (!layout.holdsItems()) {
        // count * elementSize doubles follow the header directly.
        if (CError* error = writeF64s(out, change.values, change.count * std::int32_t(layout.elementSize)))
            return addError(error, ZEL_HERE);
        return nullptr;
    }
    // For item layouts the ids come first and the table after them, the reverse of the value
    // record's order.
    CAudioParamData table;
    for (std::int32_t i = 0; i < change.count; ++i) {
        // A 0 from copyOrBlank means no copy could be made and is reported as out of memory.
        const std::uint32_t id = copyOrBlank(table, change.values[i], change.items, layout.dataType);
        CError* error = id ? out.writeU32(id) : outOfMemory(ZEL_HERE);
        if (error)
            return addError(error, ZEL_HERE);
    }
    if (CError* error = table.save(out))
        return addError(error, ZEL_HERE);
    return nullptr;
}

// The values and item table land in buffer, and change is left pointing into it. change therefore
// stays usable only while buffer holds this load's data.
CError* CAudioParamStorage::loadChange(CAudioParamChangeBuffer& buffer, CInputStream& in, CAudioParamChange& change,
                                       void* source)
{
    std::uint32_t fields[8];
    for (std::uint32_t& field : fields) {
        if (CError* error = in.readU32(field))
            return addError(error, ZEL_HERE);
    }
    change.group = std::int32_t(fields[0]);
    change.first = std::int32_t(fields[1]);
    change.count = std::int32_t(fields[2]);
    change.truncate = fields[3] != 0;
    change.layout = CAudioParamLayout { fields[4], fields[5], fields[6] != 0, fields[7] != 0 };
    change.source = source;
    // Both pointers are cleared first, so that on any failure below change does not point at a
    // previous load's data.
    change.values = nullptr;
    change.items = nullptr;

    const CAudioParamLayout& layout = change.layout;
    // first + count is summed in 64 bits so it cannot overflow. first = INT32_MAX - 10 with count
    // 20 is refused.
    if (change.group < 0 || change.first < 0 || change.count < 0 || !layout.isValid()
        || std::int64_t(change.first) + change.count > INT32_MAX)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamStorage_loadChange_Invalid Invalid change record (group %1, first %2, count %3, esize=%4, dtype=%5).",
                        decimal(change.group), decimal(change.first), decimal(change.count),
                        decimal(layout.elementSize), decimal(layout.dataType));

    // The product is formed in 64 bits, since valuesPerElement times count can exceed 32 bits.
    const std::uint64_t valueCount = std::uint64_t(layout.valuesPerElement()) * std::uint32_t(change.count);
    // The room needed is 4 bytes per value with items, else 8. This is checked before
    // buffer.values is sized.
    if (CError* error = checkRecordRoom(in, valueCount * (layout.holdsItems() ? 4 : 8)))
        return addError(error, ZEL_HERE);
    if (!buffer.values.setCount(std::int32_t(valueCount)))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamStorage_loadChange_OutOfMemory No memory for %1 values.", decimal(std::int64_t(valueCount)));

    if (!layout.holdsItems()) {
        if (CError* error = readF64s(in, buffer.values.data(), std::int32_t(valueCount)))
            return addError(error, ZEL_HERE);
    } else {
        // The ids come before the table in the stream, so they are held aside until the table has
        // been loaded.
        CCountedArray<std::uint32_t> ids;
        if (!ids.setCount(change.count))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioParamStorage_loadChange_OutOfMemory No memory for %1 values.",
                            decimal(change.count));
        for (std::int32_t i = 0; i < change.count; ++i) {
            if (CError* error = in.readU32(ids[i]))
                return addError(error, ZEL_HERE);
        }
        if (CError* error = buffer.items.load(in))
            return addError(error, ZEL_HERE);
        for (std::int32_t i = 0; i < change.count; ++i) {
            // Every id must name an item of the loaded table. The id itself is stored as the value
            // and resolved later through buffer.items.
            if (!buffer.items.findItem(std::int32_t(ids[i])))
                return addError(itemNotFound(ids[i]), ZEL_HERE);
            buffer.values[i] = std::int32_t(ids[i]);
        }
    }
    // A change with no values gets a null values pointer, as saveChange allows when count is 0.
    change.values = valueCount > 0 ? buffer.values.data() : nullptr;
    change.items = &buffer.items;
    return nullptr;
}

} // namespace zel
