// The preset manager's file commands through a scripted file panel: a preset saved as ".cpf"
// and loaded into another bank, the requests the panel is shown, banks saved and loaded,
// files of another product refused, and saves that fail leaving the old file as it was.

#include "UI/Presets/PresetTestSupport.h"

#include "Core/AppData.h"
#include "Core/MemoryReader.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "support/TestFolder.h"

#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::test {

namespace {

// Adds three helpers to CPresetWindowTest: reading a written file back whole, taking the manager's
// last error and clearing it, and reading the folder the file panel remembered in the local app
// data.
class PresetManagerFilesTest : public CPresetWindowTest {
protected:
    std::string fileContents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // The file is read in binary mode, so the bytes come back unchanged. A file that cannot be
        // opened yields an empty string, because the failed stream gives an empty iterator range.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string lastError(CPresetManager& manager)
    {
        // The error is cleared right after it is read, so the next call reports only errors from
        // commands run since then. Clearing it is itself expected to succeed with no message.
        const std::string error = str(manager.getAttrString("last-error"));
        EXPECT_EQ(messageOf(manager.setAttrString(CString("last-error"), CString(), false)), "");
        return error;
    }
    std::string rememberedFolder(const char* key)
    {
        CByteBuffer block;
        // The remembered folder is stored as a raw block of at most kAppDataStringLimit bytes that
        // holds one serialized string. The memory reader decodes that string, and a block it
        // cannot decode fails the expectation below.
        appDataLocal.readData(CString(key), block, kAppDataRaw, kAppDataStringLimit, false);
        CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
        CString folder;
        EXPECT_EQ(messageOf(reader.readString(folder)), "");
        return str(folder);
    }
};

TEST_F(PresetManagerFilesTest, APresetSavedToAFileLoadsIntoAnotherBank)
{
    CAudioPresetBank source, target;
    fillBank(source, "Source", { 1, 2 });
    // The part before the first colon is a prefix, so the list and the suggested file name use
    // only "Lead/Bass: \"loud\"?". The slash, quotes and question mark test the replacement of
    // characters that a file name cannot hold.
    source.getPreset(1).name = "ZPLK:Lead/Bass: \"loud\"?";
    fillBank(target, "Target", {});
    storeBanks({ &source, &target });
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    // Bank rows are Session Bank 0, Factory ROM 1, then the shared banks, so row 2 is Source.
    // Preset row 1 is Source's second preset.
    select(*manager->getBankList(), 2);
    select(*manager->getPresetList(), 1);

    const std::string dir = folder();
    panel.answers.push_back({ dir + "Lead" }); // typed without an extension
    EXPECT_EQ(run(*manager, "preset-save"), nullptr);
    ASSERT_EQ(panel.shown.size(), 1u);
    const CFileDialog::CRequest& asked = panel.shown[0];
    EXPECT_EQ(asked.mode, CFileDialog::kModeSave);
    // Tracing "Lead/Bass: \"loud\"?": the slash, both quotes and the question mark each become a
    // blank, and the colon stays. The result is "Lead Bass:  loud  ", with "Plinkar_" put in
    // front.
    EXPECT_EQ(str(asked.fileName), "Plinkar_Lead Bass:  loud  ") << "blanks for what a file name cannot hold";
    EXPECT_EQ(str(asked.defaultExt), "cpf");
    EXPECT_EQ(str(asked.fileTypes.begin()->value), "Compressed preset files");
    EXPECT_EQ(str(asked.folderKey), "defpath-preset");
    // The answer had no extension, so the default extension "cpf" was added when the file was
    // written.
    ASSERT_TRUE(std::filesystem::exists(dir + "Lead.cpf"));
    EXPECT_EQ(rememberedFolder("defpath-preset"), dir);

    // The next dialog starts in the remembered folder.
    panel.answers.push_back({ dir + "Lead.cpf" });
    // Row 3 is Target, which is shared bank index 1 (row minus two).
    select(*manager->getBankList(), 3);
    EXPECT_EQ(run(*manager, "preset-load"), nullptr);
    ASSERT_EQ(panel.shown.size(), 2u);
    EXPECT_EQ(str(panel.shown[1].folder), dir);
    EXPECT_EQ(panel.shown[1].mode, CFileDialog::kModeOpen);
    ASSERT_EQ(manager->getSharedBanks()[1].getPresetCount(), 1);
    const CAudioPreset& loaded = manager->getSharedBanks()[1].getPreset(0);
    EXPECT_EQ(str(loaded.name), "ZPLK:Lead/Bass: \"loud\"?");
    EXPECT_EQ(entriesOf(loaded.entries), entriesOf(source.getPreset(1).entries));
    // The row shows the name without the prefix, while the stored preset keeps the full name.
    EXPECT_EQ(rowsOf(*manager, false), (std::vector<std::string> { "Lead/Bass: \"loud\"?" }));
    EXPECT_EQ(lastError(*manager), "");

    // A cancelled dialog changes nothing.
    panel.answers.push_back({});
    EXPECT_EQ(run(*manager, "preset-load"), nullptr);
    EXPECT_EQ(manager->getSharedBanks()[1].getPresetCount(), 1);
}

TEST_F(PresetManagerFilesTest, BanksAreSavedFromTheInstanceOrTheStoreAndLoadedBelowTheSelection)
{
    CAudioPresetBank a;
    fillBank(a, "A", { 0 });
    storeBanks({ &a });
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    const std::string dir = folder();

    // "Factory ROM" lives in the instance: asked for, then written when it arrives.
    select(*manager->getBankList(), 1);
    panel.answers.push_back({ dir + "Factory.cbf" });
    EXPECT_EQ(run(*manager, "bank-save"), nullptr);
    EXPECT_EQ(str(panel.shown.back().fileName), "Plinkar_Factory ROM");
    EXPECT_TRUE(manager->getRequests().isEmpty());
    CAudioPresetBank saved;
    ASSERT_EQ(messageOf(saved.loadFile(CString((dir + "Factory.cbf").c_str()))), "");
    EXPECT_EQ(saved.getPresetCount(), instance.product.master->getFactoryBank().getPresetCount());

    // Loaded with "Factory ROM" selected: the first shared bank; below a shared bank: after it.
    panel.answers.push_back({ dir + "Factory.cbf" });
    EXPECT_EQ(run(*manager, "bank-load"), nullptr);
    // With Factory ROM (row 1) selected, the loaded bank becomes shared index 0. It is then shown
    // and selected at row 2, which pushes A to row 3.
    EXPECT_EQ(storedBankNames(), (std::vector<std::string> { str(saved.name), "A" }));
    EXPECT_EQ(manager->getBankList()->getWrapper().getSelectedParagraph(), 2);
    // Row 3 is A at shared index 1. The loaded bank goes after it at index 2 and is selected as
    // row 4.
    select(*manager->getBankList(), 3);
    panel.answers.push_back({ dir + "Factory.cbf" });
    EXPECT_EQ(run(*manager, "bank-load"), nullptr);
    EXPECT_EQ(storedBankNames(), (std::vector<std::string> { str(saved.name), "A", str(saved.name) }));
    EXPECT_EQ(manager->getBankList()->getWrapper().getSelectedParagraph(), 4);

    // A cancelled save asks the instance for nothing.
    select(*manager->getBankList(), 0);
    panel.answers.push_back({});
    EXPECT_EQ(run(*manager, "bank-save"), nullptr);
    EXPECT_TRUE(manager->getRequests().isEmpty());
}

TEST_F(PresetManagerFilesTest, FilesOfAnotherProductOrDamagedOnesAreRefused)
{
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    const std::string dir = folder();
    CAudioPresetBank foreign;
    fillBank(foreign, "Foreign", { 0, 1 });
    // One preset is renamed with the "OTHR" prefix, so the bank and preset files hold a name from
    // a product other than this one.
    foreign.getPreset(1).name = "OTHR:Borrowed";
    ASSERT_EQ(messageOf(foreign.saveFile(CString((dir + "foreign.cbf").c_str()))), "");
    ASSERT_EQ(messageOf(foreign.getPreset(1).saveFile(CString((dir + "foreign.cpf").c_str()))), "");
    // A file that is not a bank at all.
    std::ofstream(dir + "junk.cbf") << "not a bank";

    struct Case {
        const char* event;
        const char* file;
        const char* error;
    } cases[] = {
        { "bank-load", "foreign.cbf", "error-bank-load" },
        { "bank-load", "junk.cbf", "error-bank-load" },
        { "bank-load", "foreign.cpf", "error-bank-load" },
        { "preset-load", "foreign.cpf", "error-preset-load" },
        { "preset-load", "foreign.cbf", "error-preset-load" },
    };
    // One empty shared bank named "Bank" is created first. Every case then checks that a refused
    // load neither adds a bank nor fills this one.
    EXPECT_EQ(run(*manager, "bank-add"), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + c.file);
        panel.answers.push_back({ dir + c.file });
        EXPECT_EQ(run(*manager, c.event), nullptr);
        EXPECT_EQ(lastError(*manager), c.error);
        EXPECT_EQ(storedBankNames(), (std::vector<std::string> { "Bank" }));
        EXPECT_EQ(manager->getSharedBanks()[0].getPresetCount(), 0);
    }
}

// Writes that the system refuses: into a folder without write permission (which the superuser
// has anyway), and beyond the process's file size limit (which binds everyone), so that the
// new file fails half written.
TEST_F(PresetManagerFilesTest, AFailedSaveKeepsTheOldFileAndOpensTheErrorWindow)
{
    CAudioPresetBank a;
    fillBank(a, "A", { 0 });
    storeBanks({ &a });
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    // Row 2 is A, so preset-save writes A's selected preset and bank-save writes bank A.
    select(*manager->getBankList(), 2);

    for (const bool sizeLimit : { false, true }) {
        SCOPED_TRACE(sizeLimit ? "file size limit" : "unwritable folder");
        // The superuser writes through missing permissions, so the unwritable-folder pass is
        // skipped under effective uid 0.
        if (!sizeLimit && ::geteuid() == 0)
            continue;
        const std::string dir = folder() + (sizeLimit ? "limited/" : "locked/");
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "old.cpf") << "the old file";
        std::ofstream(dir + "old.cbf") << "the old bank";
        rlimit previous {};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        // By default, writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process. Ignoring
        // the signal makes the write fail with an error instead, which the save must then handle.
        void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        if (sizeLimit) {
            rlimit small = previous;
            // With a 16-byte limit, the new file stops part way through its write. The old files
            // were written before the limit was set.
            small.rlim_cur = 16;
            ::setrlimit(RLIMIT_FSIZE, &small);
        } else {
            ::chmod(dir.c_str(), 0555);
        }
        panel.answers.push_back({ dir + "old.cpf" });
        EXPECT_EQ(run(*manager, "preset-save"), nullptr);
        const std::string presetError = lastError(*manager);
        panel.answers.push_back({ dir + "old.cbf" });
        EXPECT_EQ(run(*manager, "bank-save"), nullptr);
        const std::string bankError = lastError(*manager);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        ::chmod(dir.c_str(), 0755);

        EXPECT_EQ(presetError, "error-preset-save");
        EXPECT_EQ(bankError, "error-bank-save");
        EXPECT_EQ(fileContents(dir + "old.cpf"), "the old file");
        EXPECT_EQ(fileContents(dir + "old.cbf"), "the old bank");
        // Only old.cpf and old.cbf may remain, so a partly written file must have been removed.
        EXPECT_EQ(entryCountOf(dir), 2u) << "no new file is left behind";
        EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM", "A" }));
    }
}

TEST_F(PresetManagerFilesTest, APresetLoadedIntoTheSessionGoesToTheInstance)
{
    CAudioPresetBank a;
    fillBank(a, "A", { 4 });
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    const std::string path = folder() + "p.cpf";
    ASSERT_EQ(messageOf(a.getPreset(0).saveFile(CString(path.c_str()))), "");
    // The current program is read before the load, because the loaded preset is expected to land
    // in it.
    const std::int32_t program = instance.product.master->getCurrentProgram();
    panel.answers.push_back({ path });
    // No bank is stored and the list starts on the Session Bank, so the preset goes to the
    // instance and no shared bank is created.
    EXPECT_EQ(run(*manager, "preset-load"), nullptr);
    EXPECT_EQ(lastError(*manager), "");
    EXPECT_EQ(str(instance.product.master->getProgramName(program)), str(a.getPreset(0).name));
    EXPECT_EQ(manager->getSharedBanks().count(), 0);
}

TEST_F(PresetManagerFilesTest, WithoutADialogProgramTheUserIsToldWhatToInstall)
{
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    // The scripted panel reports that no dialog is available. The load then shows nothing and logs
    // the message instead.
    panel.available = false;
    EXPECT_EQ(run(*manager, "preset-load"), nullptr);
    EXPECT_TRUE(panel.shown.empty());
    EXPECT_TRUE(log.contains("No file dialog program (scripted).")) << "shown in the error window";
}

} // namespace

} // namespace zel::test
