// The preset manager's bank and preset commands against the product instance: banks added,
// renamed, sorted and deleted; presets filed from the instance's current state, replaced,
// activated, renamed and made the default preset.

#include "UI/Presets/PresetTestSupport.h"

#include "Audio/AudioParamRegistry.h"
#include "Core/AppData.h"
#include "Core/MemoryReader.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"

namespace zel::test {

namespace {

class PresetManagerCommandsTest : public CPresetWindowTest {
protected:
    // The shown name of the instance's current program.
    std::string currentProgramName()
    {
        CString prefix, name;
        splitPresetName(instance.product.master->getCurrentProgramName(), prefix, name);
        return str(name);
    }
    std::vector<std::string> presetNames(std::int32_t bank)
    {
        std::vector<std::string> out;
        const CAudioPresetBank& shared = manager->getSharedBanks()[bank];
        for (std::int32_t i = 0; i < shared.getPresetCount(); ++i)
            out.push_back(str(shared.getPreset(i).name));
        return out;
    }
    // Edits a row's text as the list's edit box does, with its notification.
    void editRow(CTextView& list, std::int32_t row, const char* text)
    {
        list.getWrapper().setParagraphText(row, CString(text));
        CAttrMap params;
        params.getOrAdd("paragraph-index").setInt(row);
        EXPECT_EQ(messageOf(list.broadcastEvent(CString("paragraph-text-changed"), params, false)), "");
        settle();
    }

    CPresetManager* manager = nullptr;
};

TEST_F(PresetManagerCommandsTest, BanksAreAddedWhereAskedRenamedAndDeleted)
{
    CAudioPresetBank a, b, c, d;
    fillBank(a, "A", {});
    fillBank(b, "B", {});
    fillBank(c, "C", {});
    fillBank(d, "D", {});
    storeBanks({ &a, &b, &c, &d });
    manager = addManager();
    ASSERT_NE(manager, nullptr);
    CTextView& banks = *manager->getBankList();

    select(banks, 5);
    EXPECT_EQ(run(*manager, "bank-add", { { "is-insert", "true" } }), nullptr);
    EXPECT_EQ(storedBankNames(), (std::vector<std::string> { "A", "B", "C", "Bank", "D" }));
    EXPECT_EQ(banks.getWrapper().getSelectedParagraph(), 5);
    select(banks, 1);
    EXPECT_EQ(run(*manager, "bank-add", { { "is-insert", "true" } }), nullptr);
    EXPECT_EQ(storedBankNames(), (std::vector<std::string> { "Bank", "A", "B", "C", "Bank", "D" }));
    EXPECT_EQ(banks.getWrapper().getSelectedParagraph(), 2);
    EXPECT_EQ(run(*manager, "bank-add"), nullptr);
    EXPECT_EQ(storedBankNames(), (std::vector<std::string> { "Bank", "A", "B", "C", "Bank", "D", "Bank" }));
    EXPECT_EQ(banks.getWrapper().getSelectedParagraph(), 8);

    editRow(banks, 8, "Drums");
    EXPECT_EQ(storedBankNames().back(), "Drums");
    EXPECT_EQ(rowsOf(*manager, true).back(), "Drums");

    // The fixed rows are neither renamed nor deleted.
    select(banks, 0);
    editRow(banks, 0, "Mine");
    EXPECT_EQ(run(*manager, "bank-delete"), nullptr);
    EXPECT_EQ(storedBankNames().size(), 7u);
    select(banks, 3);
    EXPECT_EQ(run(*manager, "bank-delete"), nullptr);
    EXPECT_EQ(storedBankNames(), (std::vector<std::string> { "Bank", "B", "C", "Bank", "D", "Drums" }));
}

TEST_F(PresetManagerCommandsTest, PresetsAreFiledFromTheCurrentStateOfTheInstance)
{
    manager = addManager();
    ASSERT_NE(manager, nullptr);
    select(*manager->getBankList(), 1);
    EXPECT_EQ(run(*manager, "preset-add"), nullptr);
    EXPECT_TRUE(manager->getRequests().isEmpty()) << "nothing asked for the factory bank";

    EXPECT_EQ(run(*manager, "bank-add"), nullptr);
    EXPECT_EQ(run(*manager, "preset-add", { { "is-insert", "true" } }), nullptr);
    EXPECT_TRUE(manager->getRequests().isEmpty()) << "the answer has arrived";
    const std::string name = currentProgramName();
    EXPECT_EQ(presetNames(0), (std::vector<std::string> { "ZPLK:" + name }));
    EXPECT_EQ(rowsOf(*manager, false), (std::vector<std::string> { name }));
    EXPECT_EQ(manager->getPresetList()->getWrapper().getSelectedParagraph(), 0);

    // The filed preset holds the instance's values.
    EXPECT_GT(manager->getSharedBanks()[0].getPreset(0).entries.count(), 0);

    // Inserted before the selected preset; renamed in the list under the same prefix.
    editRow(*manager->getPresetList(), 0, "Mine");
    EXPECT_EQ(run(*manager, "preset-add", { { "is-insert", "true" } }), nullptr);
    EXPECT_EQ(presetNames(0), (std::vector<std::string> { "ZPLK:" + name, "ZPLK:Mine" }));
    select(*manager->getPresetList(), 1);
    EXPECT_EQ(run(*manager, "bank-sort"), nullptr);
    EXPECT_EQ(run(*manager, "preset-delete"), nullptr);
    EXPECT_EQ(presetNames(0).size(), 1u);
}

// The answer to "Update" overwrites only the preset the user confirmed; a preset saved into a
// bank that is gone when the answer comes is kept in a new bank of that name.
TEST_F(PresetManagerCommandsTest, ReplaceOverwritesOnlyTheConfirmedPreset)
{
    CAudioPresetBank bank;
    fillBank(bank, "A", { 0, 1, 2 });
    storeBanks({ &bank });
    manager = addManager();
    ASSERT_NE(manager, nullptr);
    select(*manager->getBankList(), 2);
    select(*manager->getPresetList(), 1);
    const std::vector<std::string> before = presetNames(0);

    EXPECT_EQ(run(*manager, "preset-replace"), nullptr);
    EXPECT_EQ(presetNames(0), before) << "the name stays";

    // Another window deletes the confirmed preset before the answer comes: it is appended.
    EXPECT_EQ(messageOf(manager->runEvent(CString("preset-replace"))), "");
    CAudioPresetBank changed;
    fillBank(changed, "A", { 0, 2 });
    storeBanks({ &changed });
    EXPECT_EQ(presetNames(0).size(), 3u);
    EXPECT_EQ(presetNames(0)[2], "ZPLK:" + currentProgramName());

    // The bank is gone when the answer comes: the preset is not lost.
    EXPECT_EQ(messageOf(manager->runEvent(CString("preset-add"))), "");
    storeBanks({});
    EXPECT_TRUE(manager->getRequests().isEmpty());
    ASSERT_EQ(manager->getSharedBanks().count(), 1);
    EXPECT_EQ(str(manager->getSharedBanks()[0].name), "A");
    EXPECT_EQ(presetNames(0), (std::vector<std::string> { "ZPLK:" + currentProgramName() }));
}

// Another process (a host of its own) changes the shared banks while the window is open: the
// window's commands are made to the banks as that process left them, on the banks the user
// chose, and the window shows the other process's banks when the pointer comes back to it.
TEST_F(PresetManagerCommandsTest, ChangesOfAnotherProcessAreKeptAndShown)
{
    CAudioPresetBank a, b, theirs, first;
    fillBank(a, "A", { 0 });
    fillBank(b, "B", { 1 });
    fillBank(theirs, "Theirs", {});
    fillBank(first, "First", { 2 });
    storeBanks({ &a, &b });
    appDataLocal.flush();
    manager = addManager();
    ASSERT_NE(manager, nullptr);
    select(*manager->getBankList(), 3);
    const auto namesInTheFile = [&] {
        CAppDataLocal store("Zelmora", "Audio Plug-Ins", "Plinkar");
        return storedBankNames(store);
    };
    const auto elsewhere = [&](const std::vector<const CAudioPresetBank*>& banks) {
        CAppDataLocal store("Zelmora", "Audio Plug-Ins", "Plinkar");
        storeBanks(banks, store);
    };

    elsewhere({ &a, &b, &theirs });
    EXPECT_EQ(run(*manager, "bank-add"), nullptr);
    EXPECT_EQ(namesInTheFile(), (std::vector<std::string> { "A", "B", "Theirs", "Bank" }));
    EXPECT_EQ(rowsOf(*manager, true),
              (std::vector<std::string> { "Session Bank", "Factory ROM", "A", "B", "Theirs", "Bank" }));
    EXPECT_EQ(manager->getBankList()->getWrapper().getSelectedParagraph(), 5) << "the new bank is selected";

    // A bank put first elsewhere moves the selected one down: the rename finds it there.
    select(*manager->getBankList(), 3);
    elsewhere({ &first, &a, &b, &theirs });
    editRow(*manager->getBankList(), 3, "Bee");
    EXPECT_EQ(namesInTheFile(), (std::vector<std::string> { "First", "A", "Bee", "Theirs" }));
    EXPECT_EQ(manager->getBankList()->getWrapper().getSelectedParagraph(), 4) << "the renamed bank stays selected";

    // Without a change of its own, the window shows the other's banks once the pointer is back.
    elsewhere({ &a, &b });
    EXPECT_EQ(run(*manager, "mouse-enter"), nullptr);
    EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM", "A", "B" }));
}

// Other windows add and delete banks while the answer to "Add" is on its way: the preset still
// lands in the bank it was asked for, told from a namesake by its presets.
TEST_F(PresetManagerCommandsTest, AnAddedPresetLandsInTheBankItWasAskedFor)
{
    CAudioPresetBank a, mine, namesake;
    fillBank(a, "A", { 0 });
    fillBank(mine, "Bank", { 1, 2 });
    fillBank(namesake, "Bank", {});
    storeBanks({ &a, &mine });
    manager = addManager();
    ASSERT_NE(manager, nullptr);
    const std::string added = "ZPLK:" + currentProgramName();

    const struct {
        const char* what;
        std::vector<const CAudioPresetBank*> banksMeanwhile;
        std::int32_t landsIn;
    } cases[] = {
        { "a bank of the same name inserted before it", { &a, &namesake, &mine }, 2 },
        { "a bank before it deleted", { &mine }, 0 },
        { "a bank of the same name appended", { &a, &mine, &namesake }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storeBanks({ &a, &mine });
        select(*manager->getBankList(), 3);
        ASSERT_EQ(messageOf(manager->runEvent(CString("preset-add"))), "");
        storeBanks(c.banksMeanwhile);
        EXPECT_TRUE(manager->getRequests().isEmpty());
        for (std::int32_t k = 0; k < std::int32_t(c.banksMeanwhile.size()); ++k) {
            const std::size_t before = std::size_t(c.banksMeanwhile[std::size_t(k)]->getPresetCount());
            const std::vector<std::string> names = presetNames(k);
            EXPECT_EQ(names.size(), before + (k == c.landsIn ? 1 : 0)) << k;
            if (k == c.landsIn) {
                EXPECT_EQ(names.back(), added);
            }
        }
    }
}

TEST_F(PresetManagerCommandsTest, ActivationAndTheDefaultPreset)
{
    CAudioPresetBank bank;
    fillBank(bank, "A", { 2 });
    storeBanks({ &bank });
    manager = addManager();
    ASSERT_NE(manager, nullptr);
    select(*manager->getPresetList(), 3);
    EXPECT_EQ(run(*manager, "preset-activate"), nullptr);
    EXPECT_EQ(instance.product.master->getCurrentProgram(), 3);
    EXPECT_EQ(manager->getPresetList()->getWrapper().getHighlightedParagraph(), 3);

    // A factory preset is activated into the current program; a double click does the same.
    select(*manager->getBankList(), 1);
    select(*manager->getPresetList(), 2);
    EXPECT_EQ(run(*manager, "preset-activate"), nullptr);
    EXPECT_EQ(str(instance.product.master->getProgramName(3)),
              str(instance.product.master->getFactoryBank().getPreset(2).name));
    CAttrMap click;
    click.getOrAdd("paragraph-index").setInt(4);
    select(*manager->getPresetList(), 4);
    EXPECT_EQ(messageOf(manager->getPresetList()->broadcastEvent(CString("paragraph-dbl-clicked"), click, false)), "");
    settle();
    EXPECT_EQ(str(instance.product.master->getProgramName(3)),
              str(instance.product.master->getFactoryBank().getPreset(4).name));
    select(*manager->getBankList(), 0);
    select(*manager->getPresetList(), 3);

    // Renaming a program goes to the instance.
    editRow(*manager->getPresetList(), 3, "Renamed");
    EXPECT_EQ(str(instance.product.master->getProgramName(3)), "ZPLK:Renamed");

    // A shared-bank preset becomes the default at once; a program through the instance.
    select(*manager->getBankList(), 2);
    EXPECT_EQ(run(*manager, "preset-set-default"), nullptr);
    CByteBuffer stored;
    appDataLocal.readData(CString("default-preset"), stored, kPresetBlockTag, CAudioPreset::kMaxBlockSize, false);
    CAudioPreset preset;
    CMemoryReader reader(stored.getData(), std::int32_t(stored.getSize()));
    ASSERT_EQ(messageOf(preset.read(reader)), "");
    EXPECT_EQ(str(preset.name), str(bank.getPreset(0).name));

    select(*manager->getBankList(), 0);
    select(*manager->getPresetList(), 3);
    EXPECT_EQ(run(*manager, "preset-set-default"), nullptr);
    appDataLocal.readData(CString("default-preset"), stored, kPresetBlockTag, CAudioPreset::kMaxBlockSize, false);
    CMemoryReader again(stored.getData(), std::int32_t(stored.getSize()));
    ASSERT_EQ(messageOf(preset.read(again)), "");
    EXPECT_EQ(str(preset.name), "ZPLK:Renamed");
}

} // namespace

} // namespace zel::test
