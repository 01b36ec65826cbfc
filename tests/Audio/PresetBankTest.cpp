// Presets and banks: their byte format, reading untrusted data, files and sorting.

#include "ParamTestSupport.h"

#include "Audio/AudioPreset.h"
#include "Core/ByteBuffer.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "support/TestFolder.h"
#include "support/AllocationFailure.h"
#include "support/ZlibBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Copies the test's byte vector into the buffer type that preset entries hold as values.
CByteBuffer bufferOf(const Bytes& bytes)
{
    CByteBuffer buffer;
    buffer.assign(bytes.data(), std::uint32_t(bytes.size()));
    return buffer;
}

// Assigning through operator[] replaces any value already stored under the key, so a key is never
// stored twice.
void setEntry(CAudioPreset& preset, const char* key, const Bytes& value)
{
    preset.entries[CString(key)] = bufferOf(value);
}

// Serializes the preset to memory and records a test failure if the write reports an error. The
// bytes are returned either way, so the caller can still compare them.
Bytes written(const CAudioPreset& preset)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(preset.write(out)), "");
    return bytesOf(out);
}

Bytes written(const CAudioPresetBank& bank)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(bank.write(out)), "");
    return bytesOf(out);
}

// Works for both presets and banks, since it only needs a read method that takes a CMemoryReader.
// It returns the reader's error text, or an empty string when the read succeeds.
template <typename T>
std::string readFrom(T& target, const Bytes& bytes)
{
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    return messageOf(target.read(in));
}

// Lists the keys in the map's own iteration order, which the tests use to check how entries are
// sorted.
Names keysOf(const CAudioPreset& preset)
{
    Names keys;
    for (auto& node : preset.entries)
        keys.push_back(str(node.key));
    return keys;
}

Names namesOf(const CAudioPresetBank& bank)
{
    Names names;
    for (std::int32_t i = 0; i < bank.getPresetCount(); ++i)
        names.push_back(str(bank.getPreset(i).name));
    return names;
}

// Rebuilds the given bank in place and returns it, so the result can be passed straight to
// written(). Each preset gets one "value" entry holding its name's length, so presets with names
// of different lengths serialize differently.
CAudioPresetBank& makeBank(CAudioPresetBank& bank, const char* name, const Names& presets)
{
    bank.name = name;
    // Clearing first drops any presets the bank already held, so only the listed names remain.
    bank.setPresetCount(0);
    for (const std::string& presetName : presets) {
        CAudioPreset* preset = bank.addPreset();
        preset->name = presetName.c_str();
        setEntry(*preset, "value", { std::uint8_t(presetName.size()) });
    }
    return bank;
}

TEST(PresetTest, FormatWritesEntriesInKeyOrder)
{
    CAudioPreset empty;
    empty.name = "P";
    // A preset is written as a 32-bit little-endian name length, the name's bytes and a 32-bit
    // entry count. Each entry then follows as a key length, the key, a value length and the value.
    // Here that is length 1, "P" and zero entries.
    EXPECT_EQ(written(empty), hexBytes("01000000 50 00000000"));

    CAudioPreset preset;
    preset.name = "X:Y";
    setEntry(preset, "preset-name", { 1 });
    setEntry(preset, "bypass-enable", { 2, 3 });
    setEntry(preset, "io-params.grouping", {});
    // Keys come out in byte order, not in the order they were set.
    EXPECT_EQ(keysOf(preset), (Names { "bypass-enable", "io-params.grouping", "preset-name" }));
    // The entries are written in the same key order, and the empty value of "io-params.grouping"
    // still gets its zero length field.
    EXPECT_EQ(written(preset), hexBytes("03000000 583A59 03000000"
                                        "0D000000 6279706173732D656E61626C65 02000000 0203"
                                        "12000000 696F2D706172616D732E67726F7570696E67 00000000"
                                        "0B000000 7072657365742D6E616D65 01000000 01"));

    // A key that is a prefix of another comes first.
    CAudioPreset prefixed;
    setEntry(prefixed, "ab", {});
    setEntry(prefixed, "a", {});
    // The shorter key sorts first even though it was set second.
    EXPECT_EQ(keysOf(prefixed), (Names { "a", "ab" }));
}

TEST(PresetTest, ReadReplacesEntriesAndKeepsTheLastOfTwinKeys)
{
    CAudioPreset preset;
    preset.name = "old";
    setEntry(preset, "stale", { 9 });
    // The data declares two entries with the same key "k". The read drops the old name and the
    // "stale" entry, and the second "k" overwrites the first.
    EXPECT_EQ(readFrom(preset, hexBytes("01000000 4E 02000000 01000000 6B 01000000 01 01000000 6B 01000000 02")), "");
    EXPECT_EQ(str(preset.name), "N");
    ASSERT_EQ(keysOf(preset), (Names { "k" }));
    // Value 2 comes from the second of the twin entries.
    EXPECT_EQ(preset.entries.find(CString("k"))->value.getData()[0], 2);

    // A round trip gives the same bytes.
    const Bytes bytes = written(preset);
    CAudioPreset again;
    EXPECT_EQ(readFrom(again, bytes), "");
    EXPECT_EQ(written(again), bytes);
}

TEST(PresetTest, DamagedDataFailsWithTheReadersMessages)
{
    struct Case {
        const char* what;
        const char* hex;
        const char* message;
    };
    // Worked numbers: 00010000 is a count of 256 entries. Each entry takes at least 8 bytes for
    // its two length fields, so 256 entries need 2048 bytes, but only 4 are left. A count above
    // 4096 is refused on its own, before the byte check.
    const Case cases[] = {
        { "a block that ends early", "01000000 4E 01000000 01000000 6B 05000000 0102",
          "Raw block of 5 bytes exceeds the 2 bytes available." },
        { "an entry count the bytes cannot hold", "01000000 4E 00010000 00000000",
          "Record declares 2048 bytes, more than the 4 bytes available." },
        { "more entries than any preset holds", "01000000 4E FFFFFFFF 00000000",
          "The preset holds 4294967295 entries, more than the 4096 it may hold." },
        { "a name that ends early", "05000000 4E", "Premature end of memory resource while reading (pos 4, count 5, size 5)." },
    };
    for (const Case& c : cases) {
        CAudioPreset preset;
        // Each case starts from a fresh preset, so its message comes from that case's bytes alone.
        EXPECT_EQ(readFrom(preset, hexBytes(c.hex)), c.message) << c.what;
    }

    // A name beyond the string limit.
    CWriteSeqBuffer longName;
    // 61441 goes in the name length field, followed by that many bytes, so only the string length
    // limit can reject the read.
    ASSERT_EQ(longName.writeU32(61441), nullptr);
    const std::vector<std::uint8_t> letters(61441, 'a');
    ASSERT_EQ(longName.write(letters.data(), std::int32_t(letters.size())), nullptr);
    CAudioPreset preset;
    // The data holds every declared byte, so this error comes from the length limit alone and not
    // from the data ending early.
    EXPECT_EQ(readFrom(preset, bytesOf(longName)), "String length 61441 too long in readString().");

    // What was read before the failure stays.
    EXPECT_EQ(readFrom(preset, hexBytes("01000000 4E 02000000 01000000 61 01000000 07 05000000 6263")),
              "Premature end of memory resource while reading (pos 23, count 5, size 25).");
    // The second key declares 5 bytes at position 23 of 25, so the read fails. By then the first
    // entry "a" is already in the map, and it stays there.
    EXPECT_EQ(keysOf(preset), (Names { "a" }));
}

TEST(BankTest, ReadResizesTheBankToTheDeclaredCount)
{
    CAudioPresetBank three;
    // The reference bytes of a three-preset bank named "B".
    const Bytes bytes = written(makeBank(three, "B", { "p0", "p1", "p2" }));

    CAudioPresetBank seven;
    makeBank(seven, "old", { "a", "b", "c", "d", "e", "f", "g" });
    // Seven presets shrink to the three that were declared, and the bank name is replaced.
    EXPECT_EQ(readFrom(seven, bytes), "");
    EXPECT_EQ(namesOf(seven), (Names { "p0", "p1", "p2" }));
    EXPECT_EQ(str(seven.name), "B");

    CAudioPresetBank one;
    makeBank(one, "old", { "a" });
    // A one-preset bank grows to three.
    EXPECT_EQ(readFrom(one, bytes), "");
    EXPECT_EQ(namesOf(one), (Names { "p0", "p1", "p2" }));
    // Writing the grown bank gives the original bytes back, so the new presets are fully read and
    // hold no leftovers.
    EXPECT_EQ(written(one), bytes);
}

TEST(BankTest, CountsBeyondTheDataAreRefusedBeforeAnythingIsMade)
{
    CAudioPresetBank bank;
    makeBank(bank, "old", { "a", "b" });
    // 0x7FFFFFFF presets times the 8-byte minimum of a preset (name length plus entry count) gives
    // 17179869176 bytes, against the 9 that follow. The read fails before the bank is resized.
    EXPECT_EQ(readFrom(bank, hexBytes("01000000 42 FFFFFF7F 01000000 50 00000000")),
              "Record declares 17179869176 bytes, more than the 9 bytes available.");
    // The refused count leaves both old presets in place.
    EXPECT_EQ(namesOf(bank), (Names { "a", "b" }));

    // Five presets declared, the first one damaged: the presets not reached are not made, the
    // ones beyond it keep what they held.
    const std::string filler(62, 'F');
    // The filler is 62 hex digits, which is 31 bytes, so the value that declares 32 bytes runs out
    // one byte short.
    EXPECT_EQ(readFrom(bank, hexBytes(("01000000 42 05000000 01000000 50 01000000 01000000 6B 20000000" + filler).c_str())),
              "Raw block of 32 bytes exceeds the 31 bytes available.");
    // The first preset already took the name "P" before its entry failed. The bank was not grown
    // to five, and the second preset is untouched.
    EXPECT_EQ(namesOf(bank), (Names { "P", "b" }));
}

// A list of banks read while memory runs out, at each of its allocations in turn (alone, and
// with every one after it): the read fails with a message or reads the whole list, and the
// banks it keeps are whole.
TEST(BankTest, AListReadWithoutMemoryFailsAndKeepsWholeBanks)
{
    CAudioPresetBank first, second;
    makeBank(first, "A", { "a0", "a1" });
    makeBank(second, "B", { "b0", "b1", "b2" });
    CWriteSeqBuffer out;
    ASSERT_EQ(out.writeU32(2), nullptr);
    ASSERT_EQ(messageOf(first.write(out)), "");
    ASSERT_EQ(messageOf(second.write(out)), "");
    // A bank list is a 32-bit count followed by each bank's bytes.
    const Bytes list = bytesOf(out);
    // Each call makes a new reader, so every attempt starts at the beginning of the list.
    const auto read = [&list](CPtrArray<CAudioPresetBank>& banks) {
        CMemoryReader in(list.data(), std::int32_t(list.size()));
        return readBankList(in, banks);
    };

    // Counts the allocations made by one read that succeeds. These are the allocations the loop
    // below makes fail.
    const std::uint64_t count = allocationsOf([&] {
        CPtrArray<CAudioPresetBank> banks;
        EXPECT_EQ(read(banks), nullptr);
    });
    ASSERT_GT(count, 0u);
    // First pass: only the chosen allocation fails. Second pass: it and every later one fail.
    for (const bool andLater : { false, true }) {
        for (const std::uint64_t failing : failingAllocations(count)) {
            SCOPED_TRACE(testing::Message() << "allocation " << failing << (andLater ? " and later" : ""));
            CPtrArray<CAudioPresetBank> banks;
            CError* error = nullptr;
            {
                // The failure is active only inside this block, so the checks below and the error
                // cleanup can still allocate.
                const CAllocationFailure failure(failing, andLater);
                error = read(banks);
            }
            // A read that reports no error must have read both banks.
            if (!error) {
                ASSERT_EQ(banks.count(), 2);
            }
            destroyError(error);
            // Each bank that was kept must serialize exactly like its source. The first slot is
            // compared with bank "A" and any other slot with bank "B".
            for (const CAudioPresetBank& bank : banks)
                EXPECT_EQ(written(bank), written(&bank == &banks[0] ? first : second));
        }
    }
}

TEST(BankTest, SortPresetsIgnoresTheCaseOfAToZ)
{
    CAudioPresetBank bank;
    // Mixed case, a leading underscore and a name that extends another name.
    makeBank(bank, "B", { "b", "A", "c", "_", "B2" });
    CAudioPresetBank sorted;
    makeBank(sorted, "old", { "x" });
    bank.sortPresets(sorted);
    // "_" sorts ahead of "A". In ASCII '_' lies between the uppercase and lowercase letters, so
    // letters compare as lowercase. "b" comes before "B2" because it is a prefix of it.
    EXPECT_EQ(namesOf(sorted), (Names { "_", "A", "b", "B2", "c" }));
    EXPECT_EQ(str(sorted.name), "B");
    // Sorting leaves the source bank as it was. The destination takes the source's name and
    // replaces its own presets.
    EXPECT_EQ(namesOf(bank), (Names { "b", "A", "c", "_", "B2" }));
    // The copies are deep.
    EXPECT_EQ(keysOf(sorted.getPreset(0)), (Names { "value" }));
    EXPECT_NE(&sorted.getPreset(0).entries.first()->value, &bank.getPreset(1).entries.first()->value);
}

class PresetFileTest : public ::testing::Test {
protected:
    // Each test gets its own folder, and TearDown deletes it with everything in it.
    void SetUp() override
    {
        folder = zel::test::makeTestFolder("zel-preset-files");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Builds the path of a file inside the test folder.
    CString path(const char* name) const { return CString((folder / name).c_str()); }
    // Names come back in directory order, which is unspecified, so callers sort them before
    // comparing more than one.
    Names files() const
    {
        Names names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path folder;
};

TEST_F(PresetFileTest, FilesRoundTripAndReplaceWhole)
{
    CAudioPreset preset;
    preset.name = "ZPLK:Mine";
    setEntry(preset, "k", { 1, 2, 3 });
    ASSERT_EQ(messageOf(preset.saveFile(path("mine.cpf"))), "");
    CAudioPresetBank bank;
    makeBank(bank, "Bank", { "one", "two" });
    ASSERT_EQ(messageOf(bank.saveFile(path("mine.cbf"))), "");

    CAudioPreset presetBack;
    EXPECT_EQ(messageOf(presetBack.loadFile(path("mine.cpf"))), "");
    EXPECT_EQ(written(presetBack), written(preset));
    CAudioPresetBank bankBack;
    EXPECT_EQ(messageOf(bankBack.loadFile(path("mine.cbf"))), "");
    EXPECT_EQ(written(bankBack), written(bank));

    // Saving again replaces the file; no temporary file is left beside it.
    preset.name = "ZPLK:Changed";
    // Saving over an existing file must replace it whole.
    ASSERT_EQ(messageOf(preset.saveFile(path("mine.cpf"))), "");
    EXPECT_EQ(messageOf(presetBack.loadFile(path("mine.cpf"))), "");
    EXPECT_EQ(str(presetBack.name), "ZPLK:Changed");
    // Only the two saved files may be in the folder, which catches any temporary file left behind
    // by a save.
    Names names = files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names { "mine.cbf", "mine.cpf" }));
}

// Each file has the limit of what it holds: a block stating more than a preset may fill is
// refused as a preset file before it is inflated, and read as a bank file, whose presets
// together may fill more; past the bank's limit, a bank file is refused too.
TEST_F(PresetFileTest, EachFileKindBoundsItsBlock)
{
    CAudioPreset preset;
    preset.name = "ZPLK:Mine";
    setEntry(preset, "k", { 1, 2, 3 });
    CAudioPresetBank bank;
    makeBank(bank, "Bank", { "one", "two" });
    const auto writeFile = [&](const char* name, std::uint32_t tag, const Bytes& contents, std::uint32_t stated) {
        // The block states a size of `stated` bytes: the real contents padded with zeros. Only the
        // stated size goes past the limit, while the compressed data stays small.
        const Bytes block = zlibBlockOf(tag, stated, headThenZeros(contents, stated - contents.size()));
        std::FILE* file = std::fopen(path(name).toNarrow().text(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(block.data(), 1, block.size(), file), block.size());
        std::fclose(file);
    };
    const auto refusal = [](std::uint32_t stated, std::uint32_t limit) {
        return "Compressed data of " + std::to_string(stated) + " bytes exceeds the allowed " + std::to_string(limit)
            + " bytes.";
    };
    // One byte past the preset limit. The bank accepts this size, so its limit must be higher.
    constexpr std::uint32_t beyondAPreset = CAudioPreset::kMaxBlockSize + 1;
    writeFile("large.cpf", kPresetBlockTag, written(preset), beyondAPreset);
    writeFile("large.cbf", kBankBlockTag, written(bank), beyondAPreset);
    writeFile("huge.cbf", kBankBlockTag, written(bank), CAudioPresetBank::kMaxBlockSize + 1);

    CAudioPreset presetBack;
    // The preset file is refused by its stated size alone.
    EXPECT_EQ(messageOf(presetBack.loadFile(path("large.cpf"))), refusal(beyondAPreset, CAudioPreset::kMaxBlockSize));
    CAudioPresetBank bankBack;
    // The bank file declares the same size and still loads. The zero padding after the bank's
    // bytes does not change what is read.
    EXPECT_EQ(messageOf(bankBack.loadFile(path("large.cbf"))), "");
    EXPECT_EQ(written(bankBack), written(bank));
    EXPECT_EQ(messageOf(bankBack.loadFile(path("huge.cbf"))),
              refusal(CAudioPresetBank::kMaxBlockSize + 1, CAudioPresetBank::kMaxBlockSize));
}

TEST_F(PresetFileTest, WrongBlocksAndMissingFilesChangeNothing)
{
    CAudioPresetBank bank;
    makeBank(bank, "Bank", { "one" });
    ASSERT_EQ(messageOf(bank.saveFile(path("bank.cbf"))), "");

    CAudioPreset preset;
    preset.name = "kept";
    // A bank file's block tag does not match what a preset file expects. The preset's name is left
    // as it was.
    EXPECT_EQ(messageOf(preset.loadFile(path("bank.cbf"))),
              "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
    EXPECT_EQ(str(preset.name), "kept");
    // A missing file reports some error, and the preset keeps its name.
    EXPECT_NE(messageOf(preset.loadFile(path("missing.cpf"))), "");
    EXPECT_EQ(str(preset.name), "kept");

    // A save that cannot be made leaves the folder as it was.
    EXPECT_NE(messageOf(preset.saveFile(path("no-such-folder/p.cpf"))), "");
    // The failed save into a missing folder added no file.
    EXPECT_EQ(files(), (Names { "bank.cbf" }));
}

// What a file is, from its first block: a user who picked the wrong file is told so in words.
TEST_F(PresetFileTest, AFileIsKnownByItsFirstBlock)
{
    CAudioPreset preset;
    preset.name = "ZPLK:Mine";
    ASSERT_EQ(messageOf(preset.saveFile(path("mine.cpf"))), "");
    CAudioPresetBank bank;
    makeBank(bank, "Bank", { "one" });
    ASSERT_EQ(messageOf(bank.saveFile(path("mine.cbf"))), "");
    // Files that hold no block: plain text, two bytes, and nothing at all.
    for (const auto& [name, contents] : { std::pair { "text.cpf", "not a preset" }, std::pair { "two.cpf", "ap" },
                                          std::pair { "empty.cpf", "" } }) {
        std::FILE* file = std::fopen(path(name).toNarrow().text(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(contents, file);
        std::fclose(file);
    }
    // Each name with the kind its first block should give. A file that cannot be opened gets its
    // own kind, separate from files that are unreadable as presets.
    const struct {
        const char* name;
        EPresetFileKind kind;
    } cases[] = {
        { "mine.cpf", EPresetFileKind::kPreset }, { "mine.cbf", EPresetFileKind::kBank },
        { "text.cpf", EPresetFileKind::kOther },  { "two.cpf", EPresetFileKind::kOther },
        { "empty.cpf", EPresetFileKind::kOther }, { "missing.cpf", EPresetFileKind::kUnopened },
    };
    for (const auto& c : cases)
        EXPECT_EQ(presetFileKindOf(path(c.name)), c.kind) << c.name;
}

} // namespace
