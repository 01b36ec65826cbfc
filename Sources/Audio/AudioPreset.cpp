/*
 * Serialises presets, each a name and a map of keys to raw blocks, and banks, each a name and a
 * list of presets, to streams. Either can be stored as one compressed block in a file, marked by
 * its tag. Readers check each count against the bytes left before looping, so a count the data
 * cannot back is refused. Bank lists are read into a scratch list first and only then copied into
 * the caller's list. presetFileKindOf tells files apart by their first 32-bit value, the block
 * tag.
 */
#include "Audio/AudioPreset.h"

#include "Audio/ParamRecordIo.h"
#include "Audio/CountedArray.h"
#include "Core/CompressedFileSave.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/ResourceReader.h"
#include "Core/StringArray.h"
#include "Core/WriteSeqBuffer.h"

#include <algorithm>

namespace zel {

namespace {

// The fewest bytes a preset (name and entry count) or an entry (key and value counts) takes:
// a count read from data is refused when the bytes left cannot hold that many.
constexpr std::uint64_t kMinPresetBytes = 8;
constexpr std::uint64_t kMinEntryBytes = 8;

// Reads one compressed block of the tag from an embedded resource or file into target.
template <typename T>
[[nodiscard]] CError* loadBlockFile(T& target, const CString& fileName, std::uint32_t tag)
{
    CResourceReader reader;
    if (CError* error = reader.open(fileName))
        return addError(error, ZEL_HERE, fileName);
    CByteBuffer contents;
    // The type's kMaxBlockSize bounds the block taken from the file.
    if (CError* error = reader.readCompressedData(contents, tag, T::kMaxBlockSize))
        return addError(error, ZEL_HERE, fileName);
    // The unpacked block is parsed from memory by the same read function used for any input
    // stream.
    CMemoryReader memory(contents.getData(), std::int32_t(contents.getSize()));
    if (CError* error = target.read(memory))
        return addError(error, ZEL_HERE, fileName);
    return nullptr;
}

// Writes source as the one compressed block of the tag of a file that is replaced whole.
template <typename T>
[[nodiscard]] CError* saveBlockFile(const T& source, const CString& fileName, std::uint32_t tag)
{
    CWriteSeqBuffer buffer;
    if (CError* error = source.write(buffer))
        return addError(error, ZEL_HERE, fileName);
    CByteBuffer contents;
    if (CError* error = buffer.moveTo(contents))
        return addError(error, ZEL_HERE, fileName);
    if (CError* error = saveCompressedFile(fileName, contents, tag))
        return addError(error, ZEL_HERE);
    return nullptr;
}

} // namespace

EPresetFileKind presetFileKindOf(const CString& fileName)
{
    CResourceReader reader;
    // An open failure gives kUnopened and a short tag read gives kOther; both errors are destroyed
    // because only the kind is returned.
    if (CError* error = reader.open(fileName)) {
        destroyError(error);
        return EPresetFileKind::kUnopened;
    }
    std::uint32_t tag = 0;
    if (CError* error = reader.readU32(tag)) {
        destroyError(error);
        return EPresetFileKind::kOther;
    }
    return tag == kPresetBlockTag ? EPresetFileKind::kPreset
           : tag == kBankBlockTag ? EPresetFileKind::kBank
                                  : EPresetFileKind::kOther;
}

// --- Presets

CError* CAudioPreset::write(COutputStream& out) const
{
    // Each write runs only after the earlier ones succeeded, and the first error is returned with
    // this location added.
    CError* error = out.writeString(name);
    if (!error)
        error = out.writeU32(std::uint32_t(entries.count()));
    // Entries go out in map iteration order, each key followed by its raw block.
    for (auto it = entries.begin(); !error && it != entries.end(); ++it) {
        error = out.writeString(it->key);
        if (!error)
            error = out.writeRawBlock(it->value);
    }
    if (error)
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioPreset::readEntries(CInputStream& in, std::uint32_t maxEntries,
                                  bool (*keeps)(void* test, const CString& key), void* test)
{
    // Entries are cleared up front and the name is set before the count is read, so a failed read
    // leaves a partial preset.
    entries.clear();
    CString readName;
    std::uint32_t count = 0;
    CError* error = in.readString(readName);
    if (!error) {
        name = readName;
        error = in.readU32(count);
    }
    // A count above maxEntries is refused before the room check and before any entry is read.
    if (!error && count > maxEntries)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioPreset_read_TooManyEntries The preset holds %1 entries, more than the %2 it may hold.",
                        CString::fromInt(std::int64_t(count)), CString::fromInt(std::int64_t(maxEntries)));
    if (!error)
        error = checkRecordRoom(in, kMinEntryBytes * count);
    for (std::uint32_t i = 0; !error && i < count; ++i) {
        CString key;
        error = in.readString(key);
        // A key the filter rejects has its block skipped and is not stored; the loop condition
        // still stops on a skip error.
        if (!error && keeps && !keeps(test, key)) {
            std::uint32_t size = 0;
            error = in.skipRawBlock(size);
            continue;
        }
        // findOrInsert returns the node of a key seen earlier, so a repeated key's later block is
        // read into the same entry.
        CEntries::Node* entry = error ? nullptr : entries.findOrInsert(key);
        if (!error && !entry)
            error = addError(nullptr, ZEL_HERE, emptyString,
                             "@zelstr_CAudioPreset_read_OutOfMemory No memory for the entry '%1'.", key);
        if (!error)
            error = in.readRawBlock(entry->value);
    }
    if (error)
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioPreset::loadFile(const CString& fileName) { return loadBlockFile(*this, fileName, kPresetBlockTag); }

CError* CAudioPreset::saveFile(const CString& fileName) const
{
    return saveBlockFile(*this, fileName, kPresetBlockTag);
}

void CAudioPreset::copyFrom(const CAudioPreset& other)
{
    name = other.name;
    entries = other.entries;
}

// --- Banks

CError* CAudioPresetBank::write(COutputStream& out) const
{
    CError* error = out.writeString(name);
    if (!error)
        error = out.writeU32(std::uint32_t(presets.count()));
    for (std::int32_t i = 0; !error && i < presets.count(); ++i)
        error = presets[i].write(out);
    if (error)
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioPresetBank::read(CInputStream& in, std::uint32_t maxEntries)
{
    std::uint32_t count = 0;
    CError* error = in.readString(name);
    if (!error)
        error = in.readU32(count);
    if (!error)
        error = checkRecordRoom(in, kMinPresetBytes * count);
    if (error)
        return addError(error, ZEL_HERE);

    // Presets are added as they are reached rather than all at once, so that a count the
    // data does not back never gets storage.
    const std::int32_t n = std::int32_t(count);
    // Existing presets are reused in place; any beyond the new count are dropped first.
    if (n < presets.count())
        presets.setCount(n);
    for (std::int32_t i = 0; i < n; ++i) {
        CAudioPreset* preset = i < presets.count() ? &presets[i] : presets.add();
        if (!preset)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioPresetBank_read_OutOfMemory No memory for preset %1.", decimal(i + 1));
        // A failure returns with the presets read so far, followed by any old presets not yet
        // overwritten.
        if (CError* readError = preset->read(in, maxEntries))
            return addError(readError, ZEL_HERE);
    }
    return nullptr;
}

CError* CAudioPresetBank::loadFile(const CString& fileName) { return loadBlockFile(*this, fileName, kBankBlockTag); }

CError* CAudioPresetBank::saveFile(const CString& fileName) const
{
    return saveBlockFile(*this, fileName, kBankBlockTag);
}

void CAudioPresetBank::copyFrom(const CAudioPresetBank& other)
{
    name = other.name;
    presets.clear();
    // Room for every preset is reserved up front; a failed appendPresetCopy ends the copy with the
    // presets copied so far.
    presets.growToAtLeast(other.presets.count());
    for (const CAudioPreset& preset : other.presets)
        if (!appendPresetCopy(preset))
            break; // without memory the copy ends short
}

void CAudioPresetBank::sortPresets(CAudioPresetBank& out) const
{
    const std::int32_t n = presets.count();
    CStringArray lowered;
    CCountedArray<std::int32_t> order;
    bool listed = true;
    // Names are lowered once so the order ignores case; listed turns false on the first failed add
    // and stops the loop.
    for (std::int32_t i = 0; i < n && listed; ++i)
        listed = lowered.add(presets[i].name.toLower()) && order.add(i);
    // Without memory for the sort the presets keep their order.
    if (listed)
        std::sort(order.data(), order.data() + n,
                  [&lowered](std::int32_t a, std::int32_t b) { return lowered[a].compare(lowered[b]) < 0; });

    out.name = name;
    out.presets.clear();
    out.presets.growToAtLeast(n);
    for (std::int32_t i = 0; i < n; ++i)
        if (!out.appendPresetCopy(presets[listed ? order[i] : i]))
            break; // without memory the sorted copy ends short
}

// --- Bank lists

CError* readBankList(CInputStream& in, CPtrArray<CAudioPresetBank>& banks)
{
    std::uint32_t count = 0;
    CError* error = in.readU32(count);
    // The preset minimum also fits a bank, which likewise starts with a name and a count.
    if (!error)
        error = checkRecordRoom(in, kMinPresetBytes * count); // a bank: name and preset count
    for (std::uint32_t i = 0; !error && i < count; ++i) {
        // Banks are appended to the caller's list without clearing it, so banks read earlier
        // remain on failure.
        CAudioPresetBank* bank = banks.add();
        if (!bank)
            return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_readBankList_OutOfMemory No memory for bank %1.",
                            decimal(std::int64_t(i) + 1));
        error = bank->read(in);
        // A bank that fails to read is removed again, so only fully read banks are kept.
        if (error)
            banks.removeAt(banks.count() - 1);
    }
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* writeBankList(COutputStream& out, const CPtrArray<CAudioPresetBank>& banks)
{
    CError* error = out.writeU32(std::uint32_t(banks.count()));
    for (std::int32_t i = 0; !error && i < banks.count(); ++i)
        error = banks[i].write(out);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* readPresetBankList(const CByteBuffer& block, CPtrArray<CAudioPresetBank>& banks)
{
    // Reading into a scratch list leaves banks untouched when the block is bad; banks is cleared
    // only after the whole list has been read.
    CPtrArray<CAudioPresetBank> fresh;
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    if (CError* error = readBankList(reader, fresh))
        return addError(error, ZEL_HERE);
    banks.clear();
    for (const CAudioPresetBank& bank : fresh) {
        CAudioPresetBank* copy = banks.add();
        // Running out of memory here leaves banks holding only the copies made so far.
        if (!copy)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_readPresetBankList_OutOfMemory No memory for the bank \"%1\".", bank.name);
        copy->copyFrom(bank);
    }
    return nullptr;
}

} // namespace zel
