// The preset manager's lists against the product instance: the fixed rows and the shared
// banks, the names the registry reports, the buttons each selection enables, the remembered
// selection, and a second window that follows the first.

#include "UI/Presets/PresetTestSupport.h"

#include "Audio/AudioParamRegistry.h"
#include "Core/AppData.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "support/AllocationFailure.h"
#include "support/LargeBlockLimit.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zel::test {

namespace {

class PresetManagerListsTest : public CPresetWindowTest {
protected:
    // The names of the shared banks in the file, as a new store reads them.
    std::vector<std::string> bankNamesInTheFile()
    {
        CAppDataLocal store("Zelmora", "Audio Plug-Ins", "Plinkar");
        return storedBankNames(store);
    }
};

TEST_F(PresetManagerListsTest, ListsTheFixedBanksThenTheSharedOnesAndTheRegistrysNames)
{
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM" }));
    EXPECT_EQ(manager->getBankList()->getWrapper().getSelectedParagraph(), 0);
    CStringArray programs;
    std::int32_t current = -1;
    instance.product.master->getProgramNames(false, programs, current);
    ASSERT_GT(programs.count(), 3);
    EXPECT_EQ(rowsOf(*manager, false).size(), std::size_t(programs.count()));
    EXPECT_EQ(manager->getPresetList()->getWrapper().getHighlightedParagraph(), current);

    select(*manager->getBankList(), 1);
    const CAudioPresetBank& factory = instance.product.master->getFactoryBank();
    ASSERT_EQ(rowsOf(*manager, false).size(), std::size_t(factory.getPresetCount()));
    CString prefix, name;
    splitPresetName(factory.getPreset(0).name, prefix, name);
    EXPECT_EQ(rowsOf(*manager, false)[0], str(name));
}


TEST_F(PresetManagerListsTest, ButtonsFollowTheSelectedBankAndPreset)
{
    CAudioPresetBank one, two, empty;
    fillBank(one, "One", { 0 });
    fillBank(two, "Two", { 1, 2 });
    fillBank(empty, "Empty", {});
    storeBanks({ &one, &two, &empty });
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(rowsOf(*manager, true),
              (std::vector<std::string> { "Session Bank", "Factory ROM", "One", "Two", "Empty" }));
    const std::int32_t current = instance.product.master->getCurrentProgram();
    const std::int32_t other = current == 0 ? 1 : 0;

    struct Case {
        const char* what;
        std::int32_t bank;
        std::int32_t preset;
        std::vector<std::string> disabled;
        bool sortHidden;
    } cases[] = {
        { "current program", 0, current, { "bank-delete", "add", "delete", "replace" }, true },
        { "another program", 0, other, { "bank-delete", "add", "delete", "replace", "load" }, true },
        { "factory preset", 1, 0, { "bank-delete", "add", "delete", "replace", "load" }, true },
        { "shared bank of one", 2, 0, {}, true },
        { "shared bank of two", 3, 1, {}, false },
        { "empty shared bank", 4, -1, { "delete", "replace", "save", "activate", "set-default" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(*manager->getBankList(), c.bank);
        if (c.preset >= 0)
            select(*manager->getPresetList(), c.preset);
        EXPECT_EQ(disabledButtons(*manager), c.disabled);
        EXPECT_EQ(manager->getAttrInt("is-sort-button-hidden"), c.sortHidden ? 1 : 0);
    }
    EXPECT_EQ(rowsOf(*manager, false), (std::vector<std::string> { "<no items>" }));
}

TEST_F(PresetManagerListsTest, StoredNamesShowThePartAfterTheFirstColon)
{
    CAudioPresetBank bank;
    fillBank(bank, "Mixed", { 0, 1, 2 });
    bank.getPreset(0).name = "ZPLK:Warm:er";
    bank.getPreset(1).name = "Plain";
    bank.getPreset(2).name = "ZPLK:";
    storeBanks({ &bank });
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    select(*manager->getBankList(), 2);
    EXPECT_EQ(rowsOf(*manager, false), (std::vector<std::string> { "Warm:er", "Plain", "" }));
}

TEST_F(PresetManagerListsTest, TheStoredSelectionIsRestoredWhenItFits)
{
    CAudioPresetBank a, b;
    fillBank(a, "A", { 0, 1, 2 });
    fillBank(b, "B", { 3 });
    storeBanks({ &a, &b }); // four bank rows
    struct Case {
        const char* stored;
        std::int32_t bank;
        std::int32_t preset;
    } cases[] = {
        { "2 1", 2, 1 },      // fits
        { "7 2", 0, 0 },      // no such bank row: ignored
        { "3 40", 3, 0 },     // the preset row waits and is dropped
        { "2", 0, 0 },        // one number only: ignored
        { "x y", 0, 0 },      // two words that are not numbers read as 0 0
        { "0x2 0x2", 2, 2 },  // hexadecimal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeAppDataString(appDataLocal, CString("preset-manager-selection"), CString(c.stored), nullptr);
        CPresetManager* manager = addManager("plugin.param-registry", "restored");
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->getBankList()->getWrapper().getSelectedParagraph(), c.bank);
        EXPECT_EQ(manager->getPresetList()->getWrapper().getSelectedParagraph(), c.preset);
        // Closing the window stores what it shows.
        select(*manager->getBankList(), 3);
        manager->detachListeners();
        EXPECT_EQ(str(readAppDataString(appDataLocal, CString("preset-manager-selection"), CString())), "3 0");
        manager->release();
        settle();
    }
}

TEST_F(PresetManagerListsTest, ASecondWindowFollowsTheSharedBanksTheFirstWrites)
{
    CPresetManager* first = addManager();
    CPresetManager* second = addManager("plugin.param-registry", "pm2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(run(*first, "bank-add"), nullptr);
    EXPECT_EQ(rowsOf(*second, true), (std::vector<std::string> { "Session Bank", "Factory ROM", "Bank" }));
    EXPECT_EQ(storedBankNames(), (std::vector<std::string> { "Bank" }));
}

TEST_F(PresetManagerListsTest, ADamagedEntryIsKeptAsideBeforeAnythingIsSavedOverIt)
{
    CAudioPresetBank a, b;
    fillBank(a, "A", { 0 });
    fillBank(b, "B", { 1 });
    CByteBuffer block = bankList({ &a, &b });
    block.setSize(block.getSize() - 5); // the second bank is cut short
    appDataLocal.writeData(CString(storeName.c_str()), block, nullptr, kAppDataList);

    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM", "A" }));
    CByteBuffer kept;
    appDataLocal.readData(CString((storeName + ".damaged").c_str()), kept, kAppDataList, CAudioPresetBank::kMaxListBlockSize, false);
    ASSERT_EQ(kept.getSize(), block.getSize());
    EXPECT_TRUE(std::equal(kept.getData(), kept.getData() + kept.getSize(), block.getData()));
    EXPECT_TRUE(log.contains("Some of your shared banks could not be read")) << "the user is told";

    // Reading the same damage again keeps no second copy; another damage keeps its own.
    const auto keptCopy = [](const char* copyName) {
        CByteBuffer copy;
        appDataLocal.readData(CString(copyName), copy, kAppDataList, CAudioPresetBank::kMaxListBlockSize, false);
        return std::string(reinterpret_cast<const char*>(copy.getData()), copy.getSize());
    };
    const std::string firstDamage(reinterpret_cast<const char*>(block.getData()), block.getSize());
    ASSERT_NE(addManager("plugin.param-registry", "pm3"), nullptr);
    EXPECT_EQ(keptCopy((storeName + ".damaged-2").c_str()), "");
    CByteBuffer secondBlock;
    secondBlock.assign(block.getData(), block.getSize() - 1);
    appDataLocal.writeData(CString(storeName.c_str()), secondBlock, nullptr, kAppDataList);
    ASSERT_NE(addManager("plugin.param-registry", "pm4"), nullptr);
    // Compared as truth values: the blocks are long.
    EXPECT_TRUE(keptCopy((storeName + ".damaged").c_str()) == firstDamage);
    EXPECT_TRUE(keptCopy((storeName + ".damaged-2").c_str()) == firstDamage.substr(0, firstDamage.size() - 1));

    // A file that fails its block check reads as nothing: the file itself is moved aside.
    storeName += "-file";
    const std::string file =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zelmora/Audio Plug-Ins/Plinkar/" + storeName;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path()); // the store writes later
    std::ofstream(file) << "not a block";
    log.clear();
    ASSERT_NE(addManager("plugin.param-registry", "pm2"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(file + ".damaged"));
    EXPECT_TRUE(log.contains("Some of your shared banks could not be read"));
    // The next damaged file of the name is kept beside the first.
    std::ofstream(file) << "not a block either";
    ASSERT_NE(addManager("plugin.param-registry", "pm5"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(file + ".damaged"));
    EXPECT_TRUE(std::filesystem::exists(file + ".damaged-2"));

    // A count that no data backs sizes nothing: the entry is refused as damaged.
    CWriteSeqBuffer huge;
    ASSERT_EQ(huge.writeU32(0xFFFFFFF0u), nullptr);
    CByteBuffer hugeBlock;
    ASSERT_EQ(messageOf(huge.moveTo(hugeBlock)), "");
    CPtrArray<CAudioPresetBank> banks;
    CMemoryReader reader(hugeBlock.getData(), std::int32_t(hugeBlock.getSize()));
    EXPECT_NE(messageOf(readBankList(reader, banks)), "");
    EXPECT_EQ(banks.count(), 0);
}

// Banks that memory runs out for while the window reads them again (each allocation of the
// read failing in turn) are not damaged: no copy is kept, the user is not told so, the window
// keeps the banks it showed, and a bank added once memory is back is stored with them.
TEST_F(PresetManagerListsTest, BanksThatMemoryRanOutForAreKeptAsTheyWere)
{
    CAudioPresetBank a, b;
    fillBank(a, "A", { 0, 1 });
    fillBank(b, "B", { 2 });
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    const std::uint64_t count = allocationsOf([&] { destroyError(manager->onSharedBanksUpdate()); });
    int keptShown = 0;
    for (const std::uint64_t n : failingAllocations(count)) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        storeBanks({ &a, &b });
        log.clear();
        {
            CAllocationFailure failure(n, false);
            destroyError(manager->onSharedBanksUpdate());
        }
        keptShown += log.contains("memory ran out. It stays as stored and is read again");
        EXPECT_FALSE(log.contains("Some of your shared banks could not be read"));
        EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM", "A", "B" }));
        EXPECT_EQ(run(*manager, "bank-add"), nullptr);
        appDataLocal.flush();
        EXPECT_EQ(bankNamesInTheFile(), (std::vector<std::string> { "A", "B", "Bank" }));
    }
    EXPECT_GT(keptShown, 0) << "no allocation of the read left banks out";
}

// A window that could not read the stored banks for want of memory shows none; a bank added
// once memory is back is added to the stored banks, in the window and in the file.
TEST_F(PresetManagerListsTest, ABankAddedToBanksThatCouldNotBeReadJoinsTheStoredOnes)
{
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    // Many presets: reading the banks takes large blocks, showing the window does not.
    CAudioPresetBank a, b;
    std::vector<std::int32_t> programs(200);
    fillBank(a, "A", programs);
    fillBank(b, "B", { 1 });
    {
        CAppDataLocal elsewhere("Zelmora", "Audio Plug-Ins", "Plinkar"); // another instance's process
        storeBanks({ &a, &b }, elsewhere);
    }
    {
        CLargeBlockLimit limit(16384);
        destroyError(manager->onSharedBanksUpdate());
    }
    EXPECT_TRUE(log.contains("memory ran out. It stays as stored and is read again"));
    EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM" }));
    EXPECT_EQ(run(*manager, "bank-add"), nullptr);
    EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM", "A", "B", "Bank" }));
    EXPECT_EQ(manager->getBankList()->getWrapper().getSelectedParagraph(), 4) << "the new bank is selected";
    EXPECT_EQ(bankNamesInTheFile(), (std::vector<std::string> { "A", "B", "Bank" }));
}

} // namespace

} // namespace zel::test
