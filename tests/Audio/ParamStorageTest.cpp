/*
 * Tests for CAudioParamStorage, which holds the values of one parameter as groups of elements
 * under a fixed layout, along with an item table for string or raw elements. The file-local
 * helpers build CAudioParamChange values over a std::vector and read groups, defaults and texts
 * back out. With them, the tests cover in-memory changes, growth and truncation, and the element
 * bound. They also cover value and change records written through CWriteSeqBuffer and read back
 * through CMemoryReader, parsing of the def-values text, and clamping. The DefValues fixture
 * defines its parameters once per suite in the shared test tree from ParamTestSupport.
 */
#include "ParamTestSupport.h"

#include "Audio/AudioParamStorage.h"
#include "Core/MemoryReader.h"

#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Values = std::vector<double>;

// A layout of one double value per element; any change whose layout differs from the storage's is
// ignored, so changes made with these helpers must name the same layout the storage was
// initialised with.
constexpr CAudioParamLayout kDoubles { 1, kParamDouble, false, false };
constexpr CAudioParamLayout kStrings { 1, kParamString, false, false };

// The element count is the number of values divided by the layout's values per element, so a
// layout of 2 with four values makes a two-element change. An empty vector yields a null values
// pointer and a count of zero, which the truncation tests use to cut a group without writing.
CAudioParamChange makeChange(std::int32_t group, std::int32_t first, const Values& values, bool truncate = false,
                             CAudioParamLayout layout = kDoubles, const CAudioParamData* items = nullptr)
{
    CAudioParamChange change;
    change.group = group;
    change.first = first;
    change.count = std::int32_t(values.size() / layout.valuesPerElement());
    change.truncate = truncate;
    change.layout = layout;
    change.values = values.empty() ? nullptr : values.data();
    change.items = items;
    return change;
}

// Copies a group's values, elements times values per element. An empty group gives an empty vector
// without touching the pointer, which may not be valid then.
Values groupOf(const CAudioParamStorage& storage, std::int32_t g)
{
    const double* v = storage.getValues(g);
    const std::int32_t n = storage.getElementCount(g) * std::int32_t(storage.getLayout().valuesPerElement());
    return n ? Values(v, v + n) : Values();
}

Values defaultsOf(const CAudioParamStorage& storage)
{
    return Values(storage.getDefaultValues(), storage.getDefaultValues() + storage.getDefaultCount());
}

// In a string layout each value is an item id into the storage's own item table, so the texts are
// looked up there rather than in the table the change came from.
std::vector<std::string> textsOf(const CAudioParamStorage& storage, std::int32_t g)
{
    std::vector<std::string> texts;
    for (double id : groupOf(storage, g))
        texts.push_back(str(storage.getItems().getString(std::int32_t(id))));
    return texts;
}

// A string storage whose group 0 holds the texts.
void fillStrings(CAudioParamStorage& storage, std::initializer_list<const char*> texts)
{
    // The source table is local and gone when this returns; the later texts checks rely on the
    // storage holding items of its own.
    CAudioParamData source;
    Values ids;
    for (const char* text : texts)
        ids.push_back(source.addString(text));
    storage.initLayout(kStrings);
    // Truncate makes group 0 hold exactly these texts, whatever it held before.
    storage.applyChange(makeChange(0, 0, ids, true, kStrings, &source));
}

// Group -1 writes every group; a single group index writes that group alone. The save itself is
// checked here, so callers only compare bytes.
Bytes saved(const CAudioParamStorage& storage, std::int32_t group = -1)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(storage.save(out, group)), "");
    return bytesOf(out);
}

// Returns the load error's message, empty on success.
std::string load(CAudioParamStorage& storage, const Bytes& bytes)
{
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    return messageOf(storage.load(in));
}

TEST(ParamStorage, WholeStorageChangeAndGrowthFromDefaults)
{
    CAudioParamStorage storage;
    // A whole-storage change on a storage with no layout initialises it: the change's layout is
    // adopted and its values become both group 0 and the default elements.
    storage.applyChange(makeChange(CAudioParamChange::kWholeStorage, 0, { 1, 2, 3 }));
    EXPECT_TRUE(storage.isInitialised());
    EXPECT_EQ(storage.getGroupCount(), 1);
    EXPECT_EQ(groupOf(storage, 0), (Values { 1, 2, 3 }));
    EXPECT_EQ(defaultsOf(storage), (Values { 1, 2, 3 }));

    // Elements 3 and 4 have no default element of their own and take element 0's.
    storage.applyChange(makeChange(0, 5, { 9 }));
    EXPECT_EQ(groupOf(storage, 0), (Values { 1, 2, 3, 1, 1, 9 }));

    CAudioParamStorage fromDefaults;
    fromDefaults.initLayout(kDoubles);
    const Values defaults { 5, 6, 7, 8 };
    // Four defaults are set, but the group below only grows to element 2, so elements 0 and 1 come
    // from defaults 5 and 6 and default 8 is never used.
    fromDefaults.setDefaultValues(defaults.data(), 4, nullptr);
    fromDefaults.setGroupCount(1);
    fromDefaults.applyChange(makeChange(0, 2, { 0 }));
    EXPECT_EQ(groupOf(fromDefaults, 0), (Values { 5, 6, 0 }));
}

TEST(ParamStorage, TruncateAndGroupGrowth)
{
    CAudioParamStorage storage;
    storage.initLayout(kDoubles);
    storage.applyChange(makeChange(0, 0, { 1, 2, 3, 4, 5 }));
    // With no values and no truncate nothing changes; the same change with truncate cuts group 0
    // to its first element.
    storage.applyChange(makeChange(0, 1, {}, false));
    EXPECT_EQ(storage.getElementCount(0), 5);
    storage.applyChange(makeChange(0, 1, {}, true));
    EXPECT_EQ(groupOf(storage, 0), (Values { 1 }));
    // Truncating at element 0 with values replaces the group's contents with exactly those values.
    storage.applyChange(makeChange(0, 0, { 7, 8 }, true));
    EXPECT_EQ(groupOf(storage, 0), (Values { 7, 8 }));

    // Writing to group 3 creates groups 1 and 2 as empty groups and makes the group count 4.
    storage.applyChange(makeChange(3, 0, { 4 }));
    ASSERT_EQ(storage.getGroupCount(), 4);
    EXPECT_EQ(storage.getElementCount(1), 0);
    EXPECT_EQ(storage.getElementCount(2), 0);
    EXPECT_EQ(groupOf(storage, 3), (Values { 4 }));
    // setGroupCount returns the resulting count; shrinking drops groups 2 and 3.
    EXPECT_EQ(storage.setGroupCount(2), 2);
    EXPECT_EQ(storage.getGroupCount(), 2);
}

TEST(ParamStorage, ChangesThatDoNotFitAreIgnored)
{
    CAudioParamStorage storage;
    storage.applyChange(makeChange(0, 0, { 1 })); // not initialised
    EXPECT_EQ(storage.getGroupCount(), 0);

    storage.initLayout(kDoubles);
    storage.applyChange(makeChange(0, 0, { 1 }));
    // Each entry differs from kDoubles in exactly one of the four layout fields, and each must be
    // refused on its own.
    const CAudioParamLayout others[] = {
        { 2, kParamDouble, false, false },
        { 1, kParamString, false, false },
        { 1, kParamDouble, true, false },
        { 1, kParamDouble, false, true },
    };
    for (const CAudioParamLayout& layout : others)
        storage.applyChange(makeChange(0, 0, Values(layout.valuesPerElement(), 9.0), true, layout));
    // A negative group or a negative first element is refused rather than treated as an index.
    storage.applyChange(makeChange(-1, 0, { 9 }));
    storage.applyChange(makeChange(0, -1, { 9 }));
    EXPECT_EQ(storage.getGroupCount(), 1);
    EXPECT_EQ(groupOf(storage, 0), (Values { 1 }));
}

// A group grows up to kMaxElementCount elements, however far a change reaches.
TEST(ParamStorage, GroupsGrowOnlyWithinTheElementBound)
{
    constexpr std::int32_t kMax = CAudioParamLayout::kMaxElementCount;
    CAudioParamStorage storage;
    storage.initLayout(kDoubles);
    // First element kMax would need kMax + 1 elements, one past the bound; INT32_MAX checks that
    // the bound is not bypassed by overflow when adding the count.
    storage.applyChange(makeChange(0, kMax, { 9 }));
    storage.applyChange(makeChange(0, INT32_MAX, { 9 }));
    storage.applyChange(makeChange(CAudioParamChange::kWholeStorage, 0, Values(kMax + 1, 9.0)));
    // None of the refused changes creates even the group, so the count stays 0.
    EXPECT_EQ(storage.getGroupCount(), 0);
    // Element kMax - 1 makes exactly kMax elements, the largest group allowed.
    storage.applyChange(makeChange(0, kMax - 1, { 9 }));
    ASSERT_EQ(storage.getGroupCount(), 1);
    EXPECT_EQ(storage.getElementCount(0), kMax);
}

TEST(ParamStorage, EveryStringElementOwnsOneItem)
{
    CAudioParamStorage storage;
    fillStrings(storage, { "L", "R", "C" });
    EXPECT_EQ(storage.getItems().getCount(), 3);
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string> { "L", "R", "C" }));

    CAudioParamData source;
    // Replacing element 1's text keeps the item count at 3, so the old item of that element is
    // released rather than left in the table.
    storage.applyChange(makeChange(0, 1, { double(source.addString("Right")) }, false, kStrings, &source));
    EXPECT_EQ(storage.getItems().getCount(), 3);
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string> { "L", "Right", "C" }));

    // Truncation and dropping groups release the items of the removed elements, down to an empty
    // table.
    storage.applyChange(makeChange(0, 1, {}, true, kStrings));
    EXPECT_EQ(storage.getItems().getCount(), 1);
    storage.setGroupCount(0);
    EXPECT_EQ(storage.getItems().getCount(), 0);

    // Growth copies the default's item for each new element.
    CAudioParamStorage whole;
    CAudioParamData items;
    // A whole-storage change of a string layout also stores the default element's text as an item
    // of its own.
    whole.applyChange(makeChange(CAudioParamChange::kWholeStorage, 0, { double(items.addString("G")) }, false,
                                 kStrings, &items));
    whole.applyChange(makeChange(0, 3, { double(items.addString("last")) }, false, kStrings, &items));
    EXPECT_EQ(textsOf(whole, 0), (std::vector<std::string> { "G", "G", "G", "last" }));
    EXPECT_EQ(whole.getItems().getCount(), 5); // four elements and the default's own item
}

// Compares exact record bytes for a single-zero double group, a one-text string group and empty
// storages of both layouts.
TEST(ParamStorage, ValueRecordBytes)
{
    CAudioParamStorage zero;
    zero.initLayout(kDoubles);
    zero.applyChange(makeChange(0, 0, { 0.0 }));
    EXPECT_EQ(saved(zero), hexBytes("01000000 01000000 00000000 01000000 01000000 0000000000000000"));

    CAudioParamStorage text;
    fillStrings(text, { "Default" });
    const Bytes record = saved(text);
    EXPECT_EQ(record, hexBytes("01000000 01000000 01000000 01000000"
                               "01000000 01000000 01000000 07000000 44656661756c74"
                               "01000000 01000000"));
    // The string record's length is checked separately, so a change that still matches a prefix of
    // the expected bytes is caught.
    EXPECT_EQ(record.size(), 47u);

    CAudioParamStorage empty;
    empty.initLayout(kDoubles);
    EXPECT_EQ(saved(empty), hexBytes("01000000 01000000 00000000 00000000"));
    // Re-initialising with the string layout changes the empty record, so initLayout replaces the
    // layout of a storage that already had one.
    empty.initLayout(kStrings);
    EXPECT_EQ(saved(empty), hexBytes("01000000 01000000 01000000 00000000 00000000"));
}

TEST(ParamStorage, ValueRecordsRenumberItemsAndRoundTrip)
{
    // Elements holding items 7, 3, 9 are written as 1, 2, 3.
    CAudioParamStorage storage;
    storage.initLayout(kStrings);
    // Eight items added straight to the store push the ids of the texts copied in later away from
    // 1, 2, 3.
    for (int i = 0; i < 8; ++i)
        storage.getItems().addString("x");
    CAudioParamData items;
    const double a = items.addString("a"), b = items.addString("b"), c = items.addString("c");
    storage.applyChange(makeChange(0, 0, { a, b, c }, true, kStrings, &items));
    // Removing item 1 leaves a gap among the ids, so the saved ids can only be 1, 2, 3 if saving
    // renumbers them.
    storage.getItems().removeItem(1); // make the store's ids uneven
    const Bytes record = saved(storage);
    // Only the trailing bytes are compared, where the renumbered ids are written.
    EXPECT_EQ(Bytes(record.end() - 16, record.end()), hexBytes("03000000 01000000 02000000 03000000"));

    CAudioParamStorage back;
    back.initLayout(kStrings);
    EXPECT_EQ(load(back, record), "");
    EXPECT_EQ(textsOf(back, 0), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(back.getItems().getCount(), 3);
    // Saving the loaded copy gives the same bytes, so the renumbering is stable across a load and
    // save.
    EXPECT_EQ(saved(back), record);

    // One group alone is written with a group count of 1 and loads as group 0.
    CAudioParamStorage groups;
    groups.initLayout({ 2, kParamDouble, false, false });
    // Group 2 of a two-value layout gets two elements; groups 0 and 1 are created empty.
    groups.applyChange(makeChange(2, 0, { 1.5, -2.5, 3, 4 }, false, { 2, kParamDouble, false, false }));
    const Bytes single = saved(groups, 2);
    EXPECT_EQ(Bytes(single.begin() + 12, single.begin() + 20), hexBytes("01000000 02000000"));
    CAudioParamStorage loaded;
    loaded.initLayout({ 2, kParamDouble, false, false });
    // Loading a one-group record fills group 0 of the target, whatever group it was saved from.
    EXPECT_EQ(load(loaded, single), "");
    ASSERT_EQ(loaded.getGroupCount(), 1);
    EXPECT_EQ(groupOf(loaded, 0), (Values { 1.5, -2.5, 3, 4 }));

    CWriteSeqBuffer out;
    // Saving a group past the end fails with a message naming it, rather than writing an empty
    // record.
    EXPECT_EQ(messageOf(groups.save(out, 3)), "Group 3 does not exist.");
}

TEST(ParamStorage, DamagedRecordsLeaveTheValues)
{
    CAudioParamStorage text;
    fillStrings(text, { "keep", "me" });
    // A valid two-text record that the cases below damage or replace.
    const Bytes good = saved(text);

    struct Case {
        Bytes record;
        const char* message;
    };
    const Bytes inTable(good.begin(), good.begin() + 34); // inside the text "keep"
    const Bytes short1(good.begin(), good.end() - 3);
    Bytes foreignId = good;
    // Overwrites a byte of the last element's id in place, keeping the record's length.
    foreignId[foreignId.size() - 4] = 0x09; // element 1 names item 9, which the table lacks
    // Each record fails at a different check, from the version and format header through the item
    // table and the declared sizes to an id the table lacks. The large byte counts in the last
    // messages lie beyond the 32-bit range, which shows the declared size is computed without
    // wrapping before it is compared.
    const Case cases[] = {
        { hexBytes("02000000 01000000 01000000 00000000"), "Unsupported data set version 2." },
        { hexBytes("01000000 02000000 00000000 00000000"),
          "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=1)." },
        { inTable, "Premature end of memory resource while reading (pos 32, count 4, size 34)." },
        { short1, "Record declares 8 bytes, more than the 5 bytes available." },
        { foreignId, "Record names item 9, which its item table does not hold." },
        { hexBytes("01000000 01000000 01000000 FFFFFF7F 00000000"),
          "Record declares 8589934588 bytes, more than the 4 bytes available." },
        { hexBytes("01000000 01000000 01000000 01000000 00000000 FFFFFF0F"),
          "Record declares 1073741820 bytes, more than the 0 bytes available." },
    };
    // Every failed load must leave the texts and the item count as they were, so a load validates
    // the whole record before it replaces anything.
    for (const Case& c : cases) {
        EXPECT_EQ(load(text, c.record), c.message);
        EXPECT_EQ(textsOf(text, 0), (std::vector<std::string> { "keep", "me" }));
        EXPECT_EQ(text.getItems().getCount(), 2);
    }

    CAudioParamStorage doubles;
    doubles.initLayout(kDoubles);
    doubles.applyChange(makeChange(0, 0, { 4, 5 }));
    // The same all-or-nothing rule holds for the double layout: values 4 and 5 survive a record
    // whose value count runs past its end.
    EXPECT_EQ(load(doubles, hexBytes("01000000 01000000 00000000 02000000 01000000 0000000000000840 03000000")),
              "Record declares 24 bytes, more than the 0 bytes available.");
    EXPECT_EQ(groupOf(doubles, 0), (Values { 4, 5 }));
    EXPECT_EQ(load(doubles, hexBytes("01000000 01000000 00000000 01000000 FFFFFF3F")),
              "Record declares 8589934584 bytes, more than the 0 bytes available.");
}

TEST(ParamStorage, ChangeRecords)
{
    CAudioParamData items;
    const Values ids { double(items.addString("A")), double(items.addString("B")) };
    // Removing the first item leaves the table's ids uneven before the change is written.
    items.removeItem(std::int32_t(ids[0]));
    const Values written { ids[1], double(items.addString("C")) };
    const CAudioParamChange change = makeChange(4, 1, written, true, kStrings, &items);
    CWriteSeqBuffer out;
    ASSERT_EQ(messageOf(CAudioParamStorage::saveChange(change, out)), "");
    const Bytes record = bytesOf(out);
    // The record holds the header fields, the renumbered ids and the texts of the two items it
    // refers to; the removed item is not written.
    EXPECT_EQ(record, hexBytes("04000000 01000000 02000000 01000000 01000000 01000000 00000000 00000000"
                               "01000000 02000000"
                               "02000000 01000000 01000000 01000000 42 02000000 01000000 01000000 43"));

    CAudioParamChangeBuffer buffer;
    CAudioParamChange back;
    int source = 0;
    CMemoryReader in(record.data(), std::int32_t(record.size()));
    // The loaded change's values and items point into the buffer, so the buffer must outlive the
    // change; the source pointer is passed through as given.
    ASSERT_EQ(messageOf(CAudioParamStorage::loadChange(buffer, in, back, &source)), "");
    EXPECT_EQ(back.group, 4);
    EXPECT_EQ(back.first, 1);
    EXPECT_TRUE(back.truncate);
    EXPECT_EQ(back.layout, kStrings);
    EXPECT_EQ(back.source, &source);
    ASSERT_EQ(back.count, 2);
    // The ids come back as 1 and 2, the numbering of the record's own item table, and id 2 names
    // the text "C".
    EXPECT_EQ(back.values[0], 1.0);
    EXPECT_EQ(back.values[1], 2.0);
    EXPECT_EQ(back.items, &buffer.items);
    EXPECT_EQ(str(back.items->getString(2)), "C");

    const CAudioParamChange empty = makeChange(0, 0, {});
    out.clear();
    ASSERT_EQ(messageOf(CAudioParamStorage::saveChange(empty, out)), "");
    const Bytes emptyRecord = bytesOf(out);
    CMemoryReader emptyIn(emptyRecord.data(), std::int32_t(emptyRecord.size()));
    // An empty change round-trips to a zero count with a null values pointer, as makeChange builds
    // it.
    ASSERT_EQ(messageOf(CAudioParamStorage::loadChange(buffer, emptyIn, back, nullptr)), "");
    EXPECT_EQ(back.count, 0);
    EXPECT_EQ(back.values, nullptr);
}

TEST(ParamStorage, BadChangeRecordsAreRefused)
{
    const char* const records[] = {
        "FFFFFFFF 00000000 00000000 00000000 01000000 00000000 00000000 00000000", // group -1
        "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000", // element size 0
        "00000000 00000000 00000000 00000000 01000000 03000000 00000000 00000000", // data type 3
        "00000000 FFFFFF7F 01000000 00000000 01000000 00000000 00000000 00000000", // first + count overflow
        // An id that its item table does not hold.
        "00000000 00000000 01000000 00000000 01000000 01000000 00000000 00000000 05000000 00000000",
        // More values than bytes.
        "00000000 00000000 00001000 00000000 01000000 00000000 00000000 00000000",
    };
    // Each record gets a fresh buffer and change, so one failure cannot affect the next; only a
    // non-empty message is required.
    for (const char* hex : records) {
        const Bytes record = hexBytes(hex);
        CAudioParamChangeBuffer buffer;
        CAudioParamChange change;
        CMemoryReader in(record.data(), std::int32_t(record.size()));
        EXPECT_NE(messageOf(CAudioParamStorage::loadChange(buffer, in, change, nullptr)), "") << hex;
    }
}

class DefValues : public ::testing::Test {
protected:
    // Runs once for the whole suite; each definition gets a fresh name under "audio.defs". A
    // failed definition leaves its pointer null, which the tests assert before use.
    static void SetUpTestSuite()
    {
        doubles = defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.real" },
                                { "min-values", "-100" }, { "max-values", "100" }, { "def-values", "0" } });
        pairs = defineParam({ { "element-size", "2" }, { "converter", "shared::audio.paramcvt.real" },
                              { "converter2", "shared::audio.paramcvt.real" }, { "min-values", "10 10" },
                              { "max-values", "8192 8192" }, { "def-values", "480 192" } });
        strings = defineParam({ { "element-size", "1" }, { "data-type", "string" },
                                { "converter", "shared::audio.paramcvt.text" }, { "def-values", "" } });
    }

    // Parses the text against the definition's converters and ranges, replacing the storage's
    // values and defaults.
    static std::string parse(CAudioParamStorage& storage, const char* text, const CAudioParamInfo* info)
    {
        return messageOf(storage.parseDefValues(text, *info));
    }

    static inline const CAudioParamInfo* doubles = nullptr;
    static inline const CAudioParamInfo* pairs = nullptr;
    static inline const CAudioParamInfo* strings = nullptr;
};

TEST_F(DefValues, Grammar)
{
    ASSERT_TRUE(doubles && pairs && strings);
    CAudioParamStorage storage;
    // Commas separate elements; eight elements make a group of eight, and the defaults match that
    // group.
    EXPECT_EQ(parse(storage, "1,2,0,0,0,0,0,0", doubles), "");
    EXPECT_EQ(groupOf(storage, 0), (Values { 1, 2, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(defaultsOf(storage), groupOf(storage, 0));

    // A semicolon starts a new group; the default elements come from group 0 alone, so they are
    // just the first 0.
    EXPECT_EQ(parse(storage, "0;1", doubles), "");
    ASSERT_EQ(storage.getGroupCount(), 2);
    EXPECT_EQ(groupOf(storage, 1), (Values { 1 }));
    EXPECT_EQ(defaultsOf(storage), (Values { 0 }));

    EXPECT_EQ(parse(storage, "500", doubles), ""); // read with the converter, clamped
    EXPECT_EQ(groupOf(storage, 0), (Values { 100 }));

    // Within a two-value element, a blank separates the values.
    EXPECT_EQ(parse(storage, "480 192", pairs), "");
    EXPECT_EQ(groupOf(storage, 0), (Values { 480, 192 }));

    EXPECT_EQ(parse(storage, "L,R", strings), "");
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string> { "L", "R" }));
    // For strings, an empty text parses as one empty element, while for doubles an empty text is
    // an error.
    EXPECT_EQ(parse(storage, "", strings), "");
    EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string> { "" }));
    EXPECT_EQ(parse(storage, "1;", strings), "");
    EXPECT_EQ(textsOf(storage, 1), (std::vector<std::string> { "" }));
}

TEST_F(DefValues, ErrorsAtTheirPositions)
{
    ASSERT_TRUE(doubles && pairs);
    CAudioParamStorage storage;
    // The position is the offset where the short element ends: in "1 2,3" the element "3" ends at
    // the end of the text, offset 5; in "1,3 4" the element "1" ends at the comma, offset 1.
    EXPECT_EQ(parse(storage, "1 2,3", pairs), "Not enough default elements at pos 5.");
    EXPECT_EQ(parse(storage, "1,3 4", pairs), "Not enough default elements at pos 1.");
    // Too many values for an element, or a trailing empty group, gives only the general error with
    // no position.
    EXPECT_EQ(parse(storage, "1 2 3", pairs), "Default values parsing error.");
    EXPECT_EQ(parse(storage, "1;", doubles), "Default values parsing error.");
    EXPECT_EQ(parse(storage, "", doubles), "Default values parsing error.");
    EXPECT_EQ(parse(storage, "1, 2", doubles), "Default values parsing error."); // blanks are not trimmed
}

TEST(ParamStorage, ClampToRange)
{
    // Minimum 10 and maximum 0 are given the wrong way round on purpose.
    const CAudioParamInfo* reversed = defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.real" },
                                                    { "min-values", "10" }, { "max-values", "0" }, { "def-values", "5" } });
    ASSERT_NE(reversed, nullptr);
    CAudioParamStorage storage;
    storage.initLayout(kDoubles);
    storage.applyChange(makeChange(0, 0, { 12, -1, 5 }));
    storage.applyChange(makeChange(1, 0, { 11 }));
    storage.clampToRange(*reversed);
    // The bounds are applied as a range from 0 to 10: 12 drops to 10, -1 rises to 0 and 5 stays.
    // Every group is clamped, so 11 in group 1 becomes 10.
    EXPECT_EQ(groupOf(storage, 0), (Values { 10, 0, 5 }));
    EXPECT_EQ(groupOf(storage, 1), (Values { 10 }));
}

} // namespace
