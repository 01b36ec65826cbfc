// The preset manager over a settings folder that refuses the writes (another user's folder, a
// full disk): a bank the user adds shows in the window and is said once; the store tries it
// again at the user's next change, not at the reads that its announcement starts, so the
// editor's loop comes to rest; no unfinished file is left behind. Once the disk takes the
// writes again, the next change stores both banks.

#include "UI/Presets/PresetTestSupport.h"

#include "Core/AppData.h"
#include "Core/System.h"
#include "support/FileRefusal.h"

#include <algorithm>
#include <filesystem>

namespace zel::test {

namespace {

namespace fs = std::filesystem;

class PresetManagerRefusedWritesTest : public CPresetWindowTest {
protected:
    static fs::path settingsFolder()
    {
        return fs::path(CSystem::getUserPreferencesFolder().toNarrow().text()) / "Zelmora" / "Audio Plug-Ins" / "Plinkar";
    }
    static std::vector<std::string> filesIn(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The turns of the editor's loop until nothing runs in two turns running; a loop that never
    // comes to rest stops at the limit.
    int turnsToRest()
    {
        int turns = 0;
        for (int quiet = 0; quiet < 2 && turns < 200; ++turns) {
            const int ran = editor->loop.pump();
            editor->pollLink();
            quiet = ran == 0 ? quiet + 1 : 0;
        }
        return turns;
    }
};

TEST_F(PresetManagerRefusedWritesTest, AnAddedBankIsSaidOnceAndTheEditorComesToRest)
{
    using EKind = CFileRefusal::EKind;
    const struct {
        const char* what;
        EKind kind;
        const char* cause;
    } cases[] = {
        { "another user's folder", EKind::kNoPermission, "could not be stored: no permission to write in the folder" },
        { "a full disk", EKind::kDiskFull, "could not be stored: the disk is full" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storeName = std::string("refused-banks-") + (c.kind == EKind::kDiskFull ? "full" : "denied");
        CAudioPresetBank a;
        fillBank(a, "A", { 0 });
        storeBanks({ &a });
        appDataLocal.flush();
        CPresetManager* manager = addManager("plugin.param-registry", storeName.c_str());
        ASSERT_NE(manager, nullptr);
        const std::vector<std::string> files = filesIn(settingsFolder());
        log.clear();
        {
            CFileRefusal refusal(settingsFolder().string(), c.kind);
            EXPECT_EQ(run(*manager, "bank-add"), nullptr);
            EXPECT_LT(turnsToRest(), 10) << "the editor's loop ran on";
            EXPECT_EQ(run(*manager, "mouse-enter"), nullptr);
            EXPECT_LT(turnsToRest(), 10) << "the editor's loop ran on";
            EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM", "A", "Bank" }));
            EXPECT_EQ(run(*manager, "bank-add"), nullptr);
            EXPECT_LT(turnsToRest(), 10) << "the editor's loop ran on";
            EXPECT_EQ(refusal.replacementsTried(), 2) << "one try for each of the user's changes";
            EXPECT_EQ(log.count(c.cause), 1);
            EXPECT_EQ(filesIn(settingsFolder()), files) << "an unfinished file was left behind";
        }
        EXPECT_EQ(run(*manager, "bank-add"), nullptr);
        CAppDataLocal fresh("Zelmora", "Audio Plug-Ins", "Plinkar");
        EXPECT_EQ(storedBankNames(fresh), (std::vector<std::string> { "A", "Bank", "Bank", "Bank" }));
        EXPECT_EQ(rowsOf(*manager, true),
                  (std::vector<std::string> { "Session Bank", "Factory ROM", "A", "Bank", "Bank", "Bank" }));
        EXPECT_EQ(log.count("could not be stored"), 1);
    }
}

} // namespace

} // namespace zel::test
