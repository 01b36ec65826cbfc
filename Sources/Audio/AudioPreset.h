#pragma once

#include "Core/AppData.h"
#include "Core/Array.h"
#include "Core/ByteBuffer.h"
#include "Core/String.h"
#include "Core/TreeMap.h"
#include "Core/ZelMemAllocator.h"

#include <cstddef>
#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

// The tags of the compressed blocks that hold one preset (preset files, the plug-in state,
// presets kept in app data) and one bank (bank files, the factory bank).
inline constexpr std::uint32_t kPresetBlockTag = blockTag("aprs");
inline constexpr std::uint32_t kBankBlockTag = blockTag("abnk");

// What a file (or an embedded resource) is by the tag of its first block: a preset file, a
// bank file, a file of another kind, or none that can be opened. Tells a user who picked the
// wrong file so in words, where the loader's error gives the numbers.
enum class EPresetFileKind { kUnopened, kOther, kPreset, kBank };
EPresetFileKind presetFileKindOf(const CString& fileName);

// A named set of parameter values: one entry per parameter, keyed by the parameter's name
// relative to the registry that made the preset. An entry's value is the parameter's saved
// value entry (definition name and value record) kept as opaque bytes: reading and copying
// presets never decodes them; only a registry applying a preset does.
//
// Format: name (string), u32 entry count, then per entry the key (string) and the value (raw
// block), in ascending key order.
class CAudioPreset : public CMemAllocated {
public:
    using CEntries = CTreeMap<CString, CByteBuffer>;

    CAudioPreset() noexcept = default;
    CAudioPreset(const CAudioPreset&) = delete;
    CAudioPreset& operator=(const CAudioPreset&) = delete;

    // More entries than a preset of any registry holds: a preset that declares more is
    // damaged, and is refused before its entries cost time or memory.
    static constexpr std::uint32_t kMaxEntries = 4096;
    // The most a compressed block of one preset (a preset file, the plug-in state) may
    // inflate to: room for kMaxEntries entries of 1 KiB on average. Most records are a few
    // numbers; the few texts (at most kMaxStreamString bytes each) fit many times over. A
    // larger block is refused before it is inflated.
    static constexpr std::uint32_t kMaxBlockSize = kMaxEntries * 1024;

    [[nodiscard]] CError* write(COutputStream& out) const;
    // Replaces the entries (and then the name) with what it reads; a preset that declares
    // more than maxEntries entries is refused. A failure leaves the entries read until then.
    [[nodiscard]] CError* read(CInputStream& in, std::uint32_t maxEntries = kMaxEntries)
    {
        return readEntries(in, maxEntries, nullptr, nullptr);
    }
    // As read, keeping only the entries whose key `keeps(key)` accepts: the others are passed
    // over and cost no memory, so that a preset about to be refused holds little.
    template <typename Keeps>
    [[nodiscard]] CError* readKept(CInputStream& in, std::uint32_t maxEntries, Keeps keeps)
    {
        return readEntries(
            in, maxEntries, [](void* test, const CString& key) { return (*static_cast<Keeps*>(test))(key); }, &keeps);
    }
    // A preset file: an embedded resource of that name, else a file, holding one compressed
    // block "aprs" of at most kMaxBlockSize bytes. Bytes after the preset inside the block are
    // ignored.
    [[nodiscard]] CError* loadFile(const CString& fileName);
    // Writes a preset file as a whole new version that replaces the old one only once it is
    // complete, so a failed save never leaves a damaged file behind.
    [[nodiscard]] CError* saveFile(const CString& fileName) const;

    // Name and entries become deep copies of other's (the entry tree keeps its shape).
    void copyFrom(const CAudioPreset& other);
    // The entries become a deep copy of other's; the name stays.
    void cloneEntries(const CAudioPreset& other) { entries = other.entries; }
    void clear() { entries.clear(); }

    CString name;
    CEntries entries;

private:
    // read, keeping the entries that keeps(test, key) accepts, or all without keeps.
    [[nodiscard]] CError* readEntries(CInputStream& in, std::uint32_t maxEntries,
                                      bool (*keeps)(void* test, const CString& key), void* test);
};

// A named list of owned presets, in bank order.
//
// Format: name (string), u32 preset count, then the presets in the preset format.
class CAudioPresetBank : public CMemAllocated {
public:
    CAudioPresetBank() noexcept = default;
    CAudioPresetBank(const CAudioPresetBank&) = delete;
    CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;

    // The most a compressed bank block may inflate to: a bank holds many presets, each a few
    // KiB as presets are, so thousands of them, or four at the largest a preset may be.
    static constexpr std::uint32_t kMaxBlockSize = 4 * CAudioPreset::kMaxBlockSize;
    // The most a stored list of banks (a u32 count, then the banks) may inflate to: a list
    // holds any number of banks, so the largest block a stream allows.
    static constexpr std::uint32_t kMaxListBlockSize = kMaxStreamBlock;

    [[nodiscard]] CError* write(COutputStream& out) const;
    // Reads the name, then the presets into the bank's presets in order, so that the bank
    // ends with as many presets as were declared. A failure ends it: the presets from the
    // failing one on keep what they held (or what was read into them), and presets that were
    // declared but never reached are not made. Each preset may hold up to maxEntries entries.
    [[nodiscard]] CError* read(CInputStream& in, std::uint32_t maxEntries = CAudioPreset::kMaxEntries);
    // A bank file or the embedded factory bank: one compressed block "abnk" of at most
    // kMaxBlockSize bytes.
    [[nodiscard]] CError* loadFile(const CString& fileName);
    // Replaces the file only once the new version is complete (see CAudioPreset::saveFile).
    [[nodiscard]] CError* saveFile(const CString& fileName) const;

    // Appends empty presets or destroys presets from the end; below 0 counts as 0.
    void setPresetCount(std::int32_t n) { presets.setCount(n > 0 ? n : 0); }
    // Appends an empty preset, owned by the bank, and returns it.
    CAudioPreset* addPreset() { return presets.add(); }
    // Appends a copy of the preset; false, with nothing appended, without memory for it.
    bool appendPresetCopy(const CAudioPreset& preset)
    {
        CAudioPreset* copy = presets.add();
        if (copy)
            copy->copyFrom(preset);
        return copy != nullptr;
    }
    // Inserts an empty preset at the index (0 to the preset count) and returns it.
    CAudioPreset* insertPreset(std::int32_t index) { return presets.insertAt(index); }
    void removePreset(std::int32_t index) { presets.removeAt(index); }
    // The name and deep copies of every preset of other; other is another bank.
    void copyFrom(const CAudioPresetBank& other);
    // out (another bank) becomes a copy of this bank with its presets ordered by name, the
    // names compared with A to Z lowered. Presets whose lowered names are equal keep no
    // defined order among themselves.
    void sortPresets(CAudioPresetBank& out) const;

    std::int32_t getPresetCount() const noexcept { return presets.count(); }
    CAudioPreset& getPreset(std::int32_t i) const noexcept { return presets[i]; }

    CString name;

private:
    CPtrArray<CAudioPreset> presets;
};

// A list of banks as app data keeps it (a block "alst"): u32 bank count, then the banks.
// Reading appends the banks to `banks` as it reaches them; a count that the bytes left cannot
// back is refused before anything is read, and a failure keeps the banks read until then.
[[nodiscard]] CError* readBankList(CInputStream& in, CPtrArray<CAudioPresetBank>& banks);
[[nodiscard]] CError* writeBankList(COutputStream& out, const CPtrArray<CAudioPresetBank>& banks);
// The same from a whole stored block, all or nothing: `banks` is replaced only when the whole
// list could be read, so a damaged block never leaves some of them replaced.
[[nodiscard]] CError* readPresetBankList(const CByteBuffer& block, CPtrArray<CAudioPresetBank>& banks);

} // namespace zel
