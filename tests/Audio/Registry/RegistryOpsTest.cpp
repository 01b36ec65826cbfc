// Registry operations on the product's instance: the plug-in state, presets and banks, refused
// input, "Master reset" and the A/B comparison.

#include "RegistryTestSupport.h"

#include "Audio/AudioParamStorage.h"
#include "Core/MemoryReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace zel;
using namespace zel::test;

namespace {

// The master registry's keys as the factory bank holds them.
const char* const kKeys[] = {
    "bypass-enable", "groupsel", "instance-name", "io-params.group-names", "io-params.grouping",
    "io-params.in-channel-names", "io-params.in-routing", "io-params.out-routing", "io-params.show-all-channels",
    "modPlinkar.hardness", "modPlinkar.ingain", "modPlinkar.outgain", "modPlinkar.residue", "preset-name",
};
const char* const kStringKeys[] = { "instance-name", "io-params.group-names", "io-params.in-channel-names",
                                     "preset-name" };

bool isStringKey(const char* key)
{
    return std::any_of(std::begin(kStringKeys), std::end(kStringKeys), [key](const char* k) { return !std::strcmp(k, key); });
}

std::unique_ptr<CAudioPreset> readPreset(const Bytes& bytes)
{
    auto preset = std::make_unique<CAudioPreset>();
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    EXPECT_EQ(messageOf(preset->read(in)), "");
    return preset;
}

std::unique_ptr<CAudioPresetBank> readBank(const Bytes& bytes)
{
    auto bank = std::make_unique<CAudioPresetBank>();
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    EXPECT_EQ(messageOf(bank->read(in)), "");
    return bank;
}

Bytes acquire(CAudioParamRegistry& registry, bool fromFactory, std::int32_t index, std::int32_t group = -1)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(registry.acquirePreset(fromFactory, index, group, out)), "");
    return bytesOf(out);
}

std::string activate(CAudioParamRegistry& registry, const Bytes& preset, bool withPersistent = false,
                     std::int32_t group = -1)
{
    CMemoryReader in(preset.data(), std::int32_t(preset.size()));
    return messageOf(registry.activatePreset(in, withPersistent, group));
}

std::string activateBank(CAudioParamRegistry& registry, const Bytes& bank)
{
    CMemoryReader in(bank.data(), std::int32_t(bank.size()));
    return messageOf(registry.activateBank(in, false));
}

// A value entry of one group of doubles, as a parameter saves it.
CByteBuffer doubleEntry(const char* definition, const Values& values)
{
    CAudioParamStorage storage;
    const CAudioParamLayout layout { 1, kParamDouble, false, false };
    storage.initLayout(layout);
    CAudioParamChange change;
    change.count = std::int32_t(values.size());
    change.truncate = true;
    change.layout = layout;
    change.values = values.data();
    storage.applyChange(change);
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(out.writeString(CString(definition))), "");
    EXPECT_EQ(messageOf(storage.save(out, -1)), "");
    CByteBuffer entry;
    EXPECT_EQ(messageOf(out.moveTo(entry)), "");
    return entry;
}

// Everything the master registry stores, as text, for comparing instances.
std::vector<std::string> snapshot(CProductInstance& instance)
{
    std::vector<std::string> out;
    for (const char* key : kKeys) {
        std::string line = std::string(key) + ":";
        if (isStringKey(key)) {
            for (const std::string& text : instance.texts(key))
                line += " '" + text + "'";
        } else {
            // Piecewise: " " + a temporary string trips a false -Wrestrict warning of GCC 12.
            for (double v : instance.values(key))
                line.append(" ").append(std::to_string(v));
        }
        out.push_back(line);
    }
    return out;
}

TEST(RegistryOpsTest, PluginStateRoundTripsOntoAFreshInstance)
{
    CProductInstance saved;
    saved.edit("modPlinkar.hardness", { 0.25 });
    saved.edit("modPlinkar.ingain", { 2.0 });
    saved.edit("bypass-enable", { 1.0 });
    saved.edit("io-params.in-routing", { 2.0, 1.0 });
    saved.editText("instance-name", "Lead vocal");
    saved.editText("io-params.group-names", "MAIN");
    const Bytes state = saved.saveState();

    // The state is an "aprs" block holding the current program, entries in key order.
    CMemoryReader block(state.data(), std::int32_t(state.size()));
    CByteBuffer contents;
    ASSERT_EQ(messageOf(block.readCompressedData(contents, kPresetBlockTag, CAudioPreset::kMaxBlockSize)), "");
    const auto program = readPreset(Bytes(contents.getData(), contents.getData() + contents.getSize()));
    EXPECT_EQ(str(program->name), "ZPLK:Default");
    std::vector<std::string> keys;
    for (auto& node : program->entries)
        keys.push_back(str(node.key));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (const char* key : kKeys)
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;

    CProductInstance restored;
    const std::vector<std::string> before = snapshot(restored);
    ASSERT_EQ(messageOf(restored.loadState(state)), "");
    EXPECT_EQ(snapshot(restored), snapshot(saved));
    EXPECT_EQ(restored.audioValues("modPlinkar.hardness"), Values { 0.25 });
    EXPECT_EQ(str(restored.master->getCurrentProgramName()), "ZPLK:Default");
    EXPECT_EQ(restored.history(), Texts { "Master preset activate" });

    // One undo step takes the whole restore back.
    restored.undo->setHistoryPos(0, true);
    EXPECT_EQ(snapshot(restored), before);
}

TEST(RegistryOpsTest, IncompatiblePresetsAreRefusedAndChangeNothing)
{
    CProductInstance instance;
    instance.edit("modPlinkar.hardness", { 0.5 });
    const Bytes masterPreset = acquire(*instance.master, false, -1);
    instance.edit("modPlinkar.hardness", { 0.75 });

    EXPECT_EQ(activate(*instance.io, masterPreset), "Incompatible preset.");
    const auto unnamed = readPreset(masterPreset);
    unnamed->name = "Default";
    EXPECT_EQ(activate(*instance.master, presetBytes(*unnamed)), "Incompatible preset.");
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.75 });
    EXPECT_EQ(instance.history(), (Texts { "Edit", "Edit" }));
}

TEST(RegistryOpsTest, DamagedPresetsAndBanksAreRefusedAndChangeNothing)
{
    CProductInstance instance;
    instance.edit("modPlinkar.hardness", { 0.5 });
    instance.edit("modPlinkar.residue", { 1.0 });
    const auto damaged = readPreset(acquire(*instance.master, false, -1));
    CAudioPreset& preset = *damaged;
    instance.edit("modPlinkar.hardness", { 0.75 });
    instance.edit("modPlinkar.residue", { 0.0 });
    const Texts history = instance.history();

    // "hardness" comes before the damaged "residue": it must not be written either.
    CByteBuffer& residue = preset.entries.find(CString("modPlinkar.residue"))->value;
    residue.setSize(residue.getSize() - 3);
    EXPECT_EQ(activate(*instance.master, presetBytes(preset)), "Incompatible preset.");
    // So is a value that is not a finite number.
    for (const double bad : { std::nan(""), HUGE_VAL }) {
        residue = doubleEntry("audio.modMain.modPlinkar.residue", { bad });
        EXPECT_EQ(activate(*instance.master, presetBytes(preset)), "Incompatible preset.");
    }
    // A value of another layout is as damaged as a short one.
    residue = doubleEntry("audio.modMain.modPlinkar.residue", { 1.0 });
    preset.entries.find(CString("preset-name"))->value = doubleEntry("audio.modMain.preset-name", { 1.0 });
    EXPECT_EQ(activate(*instance.master, presetBytes(preset)), "Incompatible preset.");
    // A stream that ends early fails with the reader's message.
    Bytes truncated = presetBytes(preset);
    truncated.resize(truncated.size() / 2);
    EXPECT_NE(activate(*instance.master, truncated), "");

    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.75 });
    EXPECT_EQ(instance.audioValues("modPlinkar.hardness"), Values { 0.75 });
    EXPECT_EQ(instance.values("modPlinkar.residue"), Values { 0.0 });
    EXPECT_EQ(instance.history(), history);

    // A bank with one damaged program changes no program.
    CAudioPresetBank bank;
    bank.name = "Mine";
    bank.appendPresetCopy(*readPreset(acquire(*instance.master, true, 1)));
    bank.appendPresetCopy(preset);
    bank.getPreset(1).name = "ZPLK:Broken";
    EXPECT_EQ(activateBank(*instance.master, bankBytes(bank)), "Incompatible bank.");
    bank.getPreset(1).name = "ZMIO:Other";
    bank.getPreset(1).entries.clear();
    EXPECT_EQ(activateBank(*instance.master, bankBytes(bank)), "Incompatible bank.");
    bank.getPreset(1).copyFrom(*readPreset(acquire(*instance.master, true, 2)));
    bank.getPreset(1).entries.find(CString("modPlinkar.hardness"))->value =
        doubleEntry("audio.modMain.modPlinkar.hardness", { std::nan("") });
    EXPECT_EQ(activateBank(*instance.master, bankBytes(bank)), "Incompatible bank.");
    EXPECT_EQ(str(instance.master->getProgramName(0)), "ZPLK:Default");
    EXPECT_EQ(str(instance.master->getProgramName(1)), "ZPLK:+3dB Hard-Clip");
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.75 });
}

TEST(RegistryOpsTest, PresetsWithMoreEntriesThanTheInstanceCanUseAreRefused)
{
    CProductInstance instance;
    instance.edit("modPlinkar.hardness", { 0.5 });
    const auto saved = readPreset(acquire(*instance.master, false, -1));
    instance.edit("modPlinkar.hardness", { 0.75 });
    const std::uint32_t limit = instance.master->getPresetEntryLimit();
    ASSERT_GE(limit, 2 * saved->entries.count());
    ASSERT_LT(limit, CAudioPreset::kMaxEntries);

    // Entries of keys the instance does not know, as a preset of another version has a few of.
    const auto withUnknownKeys = [&](std::uint32_t total) {
        CAudioPreset preset;
        preset.copyFrom(*saved);
        for (std::int32_t i = 0; preset.entries.count() < std::int32_t(total); ++i)
            preset.entries[CString::concat("unknown.", CString::fromInt(i))] = CByteBuffer();
        return presetBytes(preset);
    };
    for (const std::uint32_t total : { limit + 1, CAudioPreset::kMaxEntries + 1 }) {
        SCOPED_TRACE(total);
        EXPECT_NE(activate(*instance.master, withUnknownKeys(total)).find("more than the"), std::string::npos);
        EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.75 });
    }
    // Without a registry to ask, a reader still refuses what no registry can use.
    CAudioPreset bare;
    const Bytes tooMany = withUnknownKeys(CAudioPreset::kMaxEntries + 1);
    CMemoryReader in(tooMany.data(), std::int32_t(tooMany.size()));
    EXPECT_NE(messageOf(bare.read(in)), "");
    EXPECT_EQ(bare.entries.count(), 0);

    EXPECT_EQ(activate(*instance.master, withUnknownKeys(limit)), "");
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.5 });
}

TEST(RegistryOpsTest, APresetThatLacksAnEntryResetsItsParameter)
{
    CProductInstance instance;
    instance.edit("modPlinkar.residue", { 1.0 });
    instance.edit("modPlinkar.hardness", { 0.5 });
    const auto lacking = readPreset(acquire(*instance.master, false, -1));
    CAudioPreset& preset = *lacking;
    preset.entries.erase(CString("modPlinkar.residue"));
    instance.edit("modPlinkar.hardness", { 0.75 });

    ASSERT_EQ(activate(*instance.master, presetBytes(preset)), "");
    EXPECT_EQ(instance.values("modPlinkar.residue"), Values { 0.0 });
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.5 });
    std::uint32_t position = 0;
    EXPECT_EQ(instance.history(&position), (Texts { "Edit", "Edit", "Edit", "Master preset activate" }));

    instance.undo->setHistoryPos(std::int32_t(position) - 1, true);
    EXPECT_EQ(instance.values("modPlinkar.residue"), Values { 1.0 });
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.75 });
}

TEST(RegistryOpsTest, OneGroupActivationNamesTheGroup)
{
    // A second routing registry without a group-names parameter: its group's number stands in.
    CProductInstance instance(false);
    CAudioParamRegistry* plain = nullptr;
    ASSERT_EQ(messageOf(makeRegistry(*instance.plugin, "routing-plain",
                                     { { "hierarchy", "plugin.modMain.io-params" }, { "id", "ZMIO" },
                                       { "preset-naming", "Routing preset" }, { "def-name-remap", "plugin=audio" },
                                       { "param-undo", "^interface-base" }, { "param-collector", "^param-collector" } },
                                     &plain)),
              "");
    instance.start();

    const Bytes routing = acquire(*instance.io, false, -1);
    EXPECT_EQ(str(readPreset(routing)->name), "ZMIO:");
    ASSERT_EQ(activate(*instance.io, routing, false, 2), "");
    EXPECT_EQ(instance.history(), Texts { "Routing preset activate (G-3)" });
    EXPECT_EQ(instance.values("io-params.in-routing", 2), (Values { 1.0, 2.0 }));

    instance.edit("io-params.in-routing", { 2.0, 1.0 });
    ASSERT_EQ(activate(*plain, routing, false, 0), "");
    EXPECT_EQ(instance.history().back(), "Routing preset activate (1)");
    EXPECT_EQ(instance.values("io-params.in-routing"), (Values { 1.0, 2.0 }));
}

class RegistryBankTest : public ::testing::Test {
protected:
    // A bank of n programs "ZPLK:B<i>" whose hardness is i / 10.
    Bytes bankOf(std::int32_t n)
    {
        CAudioPresetBank bank;
        bank.name = "Loaded";
        const auto base = readPreset(acquire(*instance.master, true, 0));
        for (std::int32_t i = 0; i < n; ++i) {
            CAudioPreset* preset = bank.addPreset();
            preset->copyFrom(*base);
            preset->name = ("ZPLK:B" + std::to_string(i)).c_str();
            preset->entries[CString("modPlinkar.hardness")] =
                doubleEntry("audio.modMain.modPlinkar.hardness", { i / 10.0 });
        }
        return bankBytes(bank);
    }

    Texts programNames()
    {
        CStringArray names;
        std::int32_t current = 0;
        instance.master->getProgramNames(false, names, current);
        Texts out;
        for (const CString& name : names)
            out.push_back(str(name));
        return out;
    }

    CProductInstance instance;
};

TEST_F(RegistryBankTest, ABankReplacesProgramsInPlace)
{
    instance.master->setCurrentProgram(1, nullptr);
    instance.edit("modPlinkar.outgain", { 0.5 }, "Parked");
    instance.master->setCurrentProgram(5, nullptr);
    instance.edit("modPlinkar.hardness", { 0.25 });
    CRegistryUpdates updates(*instance.master);

    ASSERT_EQ(activateBank(*instance.master, bankOf(3)), "");
    EXPECT_EQ(programNames(), (Texts { "ZPLK:B0", "ZPLK:B1", "ZPLK:B2", "ZPLK:+5dB Hard-Clip", "ZPLK:+5dB Soft-Clip",
                                       "ZPLK:+8dB Hard-Clip", "ZPLK:+8dB Soft-Clip" }));
    EXPECT_EQ(updates.senders.size(), 1u);
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.25 });
    EXPECT_EQ(instance.history(), Texts { "Edit" });

    // The history parked with program 1 went with its old contents.
    instance.master->setCurrentProgram(1, nullptr);
    EXPECT_EQ(instance.history(), Texts {});
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.1 });

    // With the current program among those replaced, it is applied and the history cleared.
    instance.edit("modPlinkar.hardness", { 0.9 });
    ASSERT_EQ(activateBank(*instance.master, bankOf(3)), "");
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.1 });
    EXPECT_EQ(instance.history(), Texts {});
}

TEST_F(RegistryBankTest, SurplusPresetsAreNeitherCheckedNorUsed)
{
    const auto bank = readBank(bankOf(10));
    bank->getPreset(8).name = "ZMIO:Elsewhere";
    ASSERT_EQ(activateBank(*instance.master, bankBytes(*bank)), "");
    EXPECT_EQ(programNames().size(), 7u);
    EXPECT_EQ(programNames().back(), "ZPLK:B6");
    EXPECT_EQ(str(instance.master->getCurrentProgramName()), "ZPLK:B0");
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.0 });
}

TEST_F(RegistryBankTest, AcquiringProgramsAndBanks)
{
    instance.edit("modPlinkar.hardness", { 0.5 });
    const auto live = readPreset(acquire(*instance.master, false, -1));
    EXPECT_EQ(str(live->name), "ZPLK:Default");
    EXPECT_EQ(acquire(*instance.master, false, 0), presetBytes(*live));

    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(instance.master->acquirePreset(false, 7, -1, out)), "Invalid preset index 7 specified.");
    EXPECT_EQ(messageOf(instance.master->acquirePreset(true, -1, -1, out)), "Invalid preset index -1 specified.");
    EXPECT_EQ(messageOf(instance.io->acquireBank(false, out)), "Acquiring bank in a non-master registry is an error.");
    EXPECT_EQ(out.getSize(), 0u);

    // A saved bank carries the live persistent values in every program.
    instance.edit("bypass-enable", { 1.0 });
    instance.editText("instance-name", "Drums");
    ASSERT_EQ(messageOf(instance.master->acquireBank(false, out)), "");
    const auto savedBank = readBank(bytesOf(out));
    const CAudioPresetBank& saved = *savedBank;
    ASSERT_EQ(saved.getPresetCount(), 7);
    for (std::int32_t i = 0; i < 7; ++i) {
        const CAudioPreset& preset = saved.getPreset(i);
        EXPECT_EQ(decodeEntry(preset.entries.find(CString("bypass-enable"))->value).values, Values { 1.0 }) << i;
        EXPECT_EQ(decodeEntry(preset.entries.find(CString("instance-name"))->value).texts, Texts { "Drums" }) << i;
    }
    EXPECT_EQ(decodeEntry(saved.getPreset(0).entries.find(CString("modPlinkar.hardness"))->value).values,
              Values { 0.5 });
    EXPECT_EQ(decodeEntry(saved.getPreset(1).entries.find(CString("modPlinkar.hardness"))->value).values,
              Values { 1.0 });

    // The factory bank is written as embedded, under its fixed name.
    out.clear();
    ASSERT_EQ(messageOf(instance.master->acquireBank(true, out)), "");
    EXPECT_EQ(str(readBank(bytesOf(out))->name), "Factory ROM");
}

TEST(RegistryOpsTest, FactoryPresetsRenameTheCurrentProgramOnly)
{
    CProductInstance instance;
    instance.master->activateFactoryPreset(5);
    EXPECT_EQ(instance.values("modPlinkar.ingain"), Values { 2.51188643150958 });
    EXPECT_EQ(instance.texts("preset-name"), Texts { "+8dB Hard-Clip" });
    EXPECT_EQ(str(instance.master->getCurrentProgramName()), "ZPLK:+8dB Hard-Clip");
    EXPECT_EQ(instance.history(), Texts { "ROM preset activate" });
    // The stored program keeps its entries until it is captured.
    const auto stored = readPreset(acquire(*instance.master, false, 1));
    EXPECT_EQ(decodeEntry(stored->entries.find(CString("modPlinkar.ingain"))->value).values,
              Values { 1.416478435507746 });
    instance.master->activateFactoryPreset(7);
    EXPECT_EQ(instance.history().size(), 1u);
}

TEST(RegistryOpsTest, MasterResetReturnsToTheDefaultPreset)
{
    CProductInstance instance;
    const Bytes bytes = acquire(*instance.master, true, 2);
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    instance.master->setDefaultPreset(in);
    // Only the defaults change.
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 1.0 });

    instance.edit("modPlinkar.hardness", { 0.6 });
    instance.edit("bypass-enable", { 1.0 });
    instance.editText("instance-name", "Bus");
    instance.editText("preset-name", "Mine");
    instance.master->activateDefaultPreset();
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.0 });
    EXPECT_EQ(instance.values("modPlinkar.ingain"), Values { 1.416478435507746 });
    EXPECT_EQ(instance.audioValues("modPlinkar.ingain"), Values { 1.416478435507746 });
    // The preset name's default came with the default preset too.
    EXPECT_EQ(instance.texts("preset-name"), Texts { "+3dB Soft-Clip" });
    EXPECT_EQ(instance.values("bypass-enable"), Values { 1.0 });
    EXPECT_EQ(instance.texts("instance-name"), Texts { "Bus" });
    EXPECT_EQ(instance.history().back(), "Master reset");
}

TEST(RegistryOpsTest, ExchangingTheShadowTwiceReturnsToTheStart)
{
    CProductInstance instance;
    // The first exchange without a shadow changes no value.
    instance.edit("modPlinkar.hardness", { 0.3 }, "A edit");
    instance.master->exchangeShadowPreset();
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.3 });

    instance.master->updateShadowPreset();
    instance.edit("modPlinkar.hardness", { 0.6 }, "B edit");
    instance.editText("preset-name", "Variant");
    const Texts historyB = instance.history();
    const std::vector<std::string> stateB = snapshot(instance);

    instance.master->exchangeShadowPreset();
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.3 });
    EXPECT_EQ(instance.texts("preset-name"), Texts { "Default" });
    EXPECT_EQ(instance.history(), (Texts { "A edit" }));
    // Persistent values are not part of the comparison.
    instance.edit("bypass-enable", { 1.0 });

    instance.master->exchangeShadowPreset();
    EXPECT_EQ(instance.values("bypass-enable"), Values { 1.0 });
    instance.edit("bypass-enable", { 0.0 });
    EXPECT_EQ(snapshot(instance), stateB);
    EXPECT_EQ(str(instance.master->getCurrentProgramName()), "ZPLK:Variant");
    Texts expected = historyB;
    expected.push_back("Edit");
    EXPECT_EQ(instance.history(), expected);
}

TEST(RegistryOpsTest, RoutingPresetsAreTestedAgainstTheIOSetup)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Values>> entries;
        bool allowMsPairs, allowSidechain, expected;
    };
    const Case cases[] = {
        { "no routing entries", {}, false, false, true },
        { "mid/side pairs not allowed", { { "ms-pairs", { 0, 0, 1 } } }, false, true, false },
        { "mid/side pairs allowed", { { "ms-pairs", { 0, 0, 1 } } }, true, false, true },
        { "identity side chain", { { "sidechain", { 0, 1, 2, 3 } } }, false, false, true },
        { "routed side chain", { { "sidechain", { 1, 0 } } }, false, false, false },
        { "routed side chain allowed", { { "sidechain", { 1, 0 } } }, false, true, true },
        { "muted side chain", { { "sidechain-mute", { 0, 1 } } }, false, false, false },
        { "values rounded half away", { { "sidechain", { 0.4, 1.49 } } }, false, false, true },
        { "mid/side fails first", { { "ms-pairs", { 1 } }, { "sidechain", { 1 } } }, false, true, false },
    };
    for (const Case& c : cases) {
        CAudioPreset preset;
        for (const auto& [key, values] : c.entries)
            preset.entries[CString(key)] = doubleEntry("audio.modMain.io-params.x", values);
        EXPECT_EQ(matchesIOSetup(preset.entries, c.allowMsPairs, c.allowSidechain), c.expected) << c.what;
    }
    // An entry that does not read as a value record is not in use.
    CByteBuffer broken;
    broken.assign("\x01\x00\x00\x00", 4);
    EXPECT_FALSE(testRoutingEntry(broken, 0));
    EXPECT_FALSE(testRoutingEntry(doubleEntry("x", { 5 }), 3));
}

} // namespace
