// The embedded factory bank: its programs and values as the product specifies them, its
// identity with the plug-in code, and a rewrite that gives the same bytes.

#include "Audio/Registry/RegistryTestSupport.h"

#include "Core/Application.h"
#include "Core/ResourceReader.h"

#include <cmath>

using namespace zel;
using namespace zel::test;

namespace {

constexpr const char* kFactoryFile = "FactoryROM.cbf";

struct CExpectedEntry {
    const char* key;
    bool strings;
    Values values;
    Texts texts;
};

// The entries of the program "Default", in key order.
std::vector<CExpectedEntry> defaultEntries()
{
    return {
        { "bypass-enable", false, { 0 }, {} },
        { "groupsel", false, { 0 }, {} },
        { "instance-name", true, {}, { "" } },
        { "io-params.group-names", true, {}, { "STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8" } },
        { "io-params.grouping", false, { 0, 0 }, {} },
        { "io-params.in-channel-names", true, {}, { "L", "R" } },
        { "io-params.in-routing", false, { 1, 2 }, {} },
        { "io-params.out-routing", false, { 1, 2 }, {} },
        { "io-params.show-all-channels", false, { 0 }, {} },
        { "modPlinkar.hardness", false, { 1 }, {} },
        { "modPlinkar.ingain", false, { 1 }, {} },
        { "modPlinkar.outgain", false, { 1 }, {} },
        { "modPlinkar.residue", false, { 0 }, {} },
        { "preset-name", true, {}, { "Default" } },
    };
}

struct CExpectedProgram {
    const char* name;
    double hardness;
    double ingain;
};

const CExpectedProgram kPrograms[] = {
    { "Default", 1, 1 },
    { "+3dB Hard-Clip", 1, 1.416478435507746 },
    { "+3dB Soft-Clip", 0, 1.416478435507746 },
    { "+5dB Hard-Clip", 1, 1.7782794100389228 },
    { "+5dB Soft-Clip", 0, 1.7782794100389228 },
    { "+8dB Hard-Clip", 1, 2.51188643150958 },
    { "+8dB Soft-Clip", 0, 2.51188643150958 },
};

Bytes embeddedBytes()
{
    CResourceReader reader;
    EXPECT_EQ(messageOf(reader.open(CString(kFactoryFile))), "");
    std::int64_t size = 0;
    EXPECT_EQ(messageOf(reader.getSize(&size)), "");
    Bytes bytes(std::size_t(size > 0 ? size : 0));
    EXPECT_EQ(messageOf(reader.read(bytes.data(), std::int32_t(bytes.size()))), "");
    return bytes;
}

TEST(FactoryBankTest, EveryProgramHoldsTheListedValues)
{
    ensureProduct();
    ASSERT_NE(getSharedRoot(), nullptr);
    CAudioPresetBank bank;
    ASSERT_EQ(messageOf(bank.loadFile(CString(kFactoryFile))), "");
    EXPECT_EQ(str(bank.name), "Bank");
    ASSERT_EQ(bank.getPresetCount(), 7);

    for (std::int32_t p = 0; p < 7; ++p) {
        const CExpectedProgram& program = kPrograms[p];
        const CAudioPreset& preset = bank.getPreset(p);
        SCOPED_TRACE(program.name);
        EXPECT_EQ(str(preset.name), std::string(kCode) + ":" + program.name);

        std::vector<CExpectedEntry> expected = defaultEntries();
        expected[9].values = { program.hardness };
        expected[10].values = { program.ingain };
        expected[13].texts = { program.name };
        ASSERT_EQ(preset.entries.count(), 14);
        auto node = preset.entries.begin();
        for (const CExpectedEntry& entry : expected) {
            SCOPED_TRACE(entry.key);
            EXPECT_EQ(str(node->key), entry.key);
            const CDecodedEntry decoded = decodeEntry(node->value);
            ASSERT_TRUE(decoded.ok);
            EXPECT_EQ(decoded.definition, std::string("audio.modMain.") + entry.key);
            EXPECT_EQ(decoded.groups, 1);
            // Exact doubles: the file holds these bits.
            EXPECT_EQ(decoded.values, entry.values);
            EXPECT_EQ(decoded.texts, entry.texts);
            ++node;
        }
    }
    // The gains are the linear factors of +5 dB and +8 dB, and about +3.02 dB.
    EXPECT_EQ(kPrograms[3].ingain, std::pow(10.0, 5.0 / 20.0));
    EXPECT_NEAR(std::log10(kPrograms[1].ingain) * 20.0, 3.0242, 1e-4);
}

TEST(FactoryBankTest, WrittenAgainItGivesTheSameBytes)
{
    ensureProduct();
    const Bytes embedded = embeddedBytes();
    ASSERT_FALSE(embedded.empty());
    CAudioPresetBank bank;
    ASSERT_EQ(messageOf(bank.loadFile(CString(kFactoryFile))), "");

    CWriteSeqBuffer contents;
    ASSERT_EQ(messageOf(bank.write(contents)), "");
    CByteBuffer raw;
    ASSERT_EQ(messageOf(contents.moveTo(raw)), "");
    CWriteSeqBuffer block;
    ASSERT_EQ(messageOf(block.writeCompressedData(raw, kBankBlockTag)), "");
    EXPECT_EQ(bytesOf(block), embedded);
}

TEST(FactoryBankTest, ProgramsBelongToTheMasterRegistryOfThePluginCode)
{
    ensureProduct();
    const CObject* project = getSharedRoot()->findObjectByPath("project");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(str(project->getAttrString("plugin-code")), kCode);

    CProductInstance instance;
    EXPECT_EQ(str(instance.master->getId()), kCode);
    EXPECT_EQ(instance.master->getProgramCount(), 7);
    EXPECT_EQ(str(instance.master->getFactoryBank().name), "Factory ROM");
    CStringArray names;
    std::int32_t current = 99;
    instance.master->getProgramNames(false, names, current);
    ASSERT_EQ(names.count(), 7);
    EXPECT_EQ(current, 0);
    for (std::int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(str(names[i]), std::string(kCode) + ":" + kPrograms[i].name);
    instance.master->getProgramNames(true, names, current);
    EXPECT_EQ(names.count(), 7);
    EXPECT_EQ(current, -1);

    // The other registries keep no programs.
    EXPECT_EQ(instance.io->getProgramCount(), 0);
    EXPECT_EQ(instance.io->getCurrentProgram(), -1);
    EXPECT_EQ(str(instance.io->getProgramName(0)), "");
}

} // namespace
