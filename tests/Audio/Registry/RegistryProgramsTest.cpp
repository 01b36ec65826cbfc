// The master registry's programs: switching with parked undo histories, renaming, the preset
// name that follows the current program, and renames racing program changes.

#include "RegistryTestSupport.h"
#include "support/Waiting.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

TEST(RegistryProgramsTest, ASwitchKeepsEachProgramsValuesAndHistory)
{
    CProductInstance instance;
    instance.edit("modPlinkar.hardness", { 0.5 }, "On program 0");
    instance.edit("bypass-enable", { 1.0 });
    CRegistryUpdates updates(*instance.master);
    const int host = 0;

    instance.master->setCurrentProgram(1, &host);
    EXPECT_EQ(instance.master->getCurrentProgram(), 1);
    EXPECT_EQ(instance.values("modPlinkar.ingain"), Values { 1.416478435507746 });
    EXPECT_EQ(instance.audioValues("modPlinkar.ingain"), Values { 1.416478435507746 });
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 1.0 });
    EXPECT_EQ(instance.texts("preset-name"), Texts { "+3dB Hard-Clip" });
    // Persistent values stay across programs.
    EXPECT_EQ(instance.values("bypass-enable"), Values { 1.0 });
    EXPECT_EQ(instance.history(), Texts {});
    EXPECT_EQ(updates.senders, std::vector<const void*> { &host });

    instance.edit("modPlinkar.outgain", { 0.5 }, "On program 1");
    instance.master->setCurrentProgram(0, nullptr);
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.5 });
    EXPECT_EQ(instance.values("modPlinkar.outgain"), Values { 1.0 });
    EXPECT_EQ(instance.history(), (Texts { "On program 0", "Edit" }));

    instance.master->setCurrentProgram(1, nullptr);
    EXPECT_EQ(instance.values("modPlinkar.outgain"), Values { 0.5 });
    EXPECT_EQ(instance.history(), Texts { "On program 1" });
    EXPECT_EQ(str(instance.master->getCurrentProgramName()), "ZPLK:+3dB Hard-Clip");
}

TEST(RegistryProgramsTest, SwitchesToNoOtherProgramDoNothing)
{
    CProductInstance instance;
    instance.edit("modPlinkar.hardness", { 0.5 });
    CRegistryUpdates updates(*instance.master);
    for (std::int32_t index : { 0, -1, 7 })
        instance.master->setCurrentProgram(index, nullptr);
    EXPECT_EQ(instance.master->getCurrentProgram(), 0);
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.5 });
    EXPECT_EQ(instance.history(), Texts { "Edit" });
    EXPECT_TRUE(updates.senders.empty());
    EXPECT_EQ(str(instance.master->getProgramName(7)), "");
    EXPECT_EQ(str(instance.master->getProgramName(-1)), "");
}

TEST(RegistryProgramsTest, RenamingPrograms)
{
    CProductInstance instance;
    CRegistryUpdates updates(*instance.master);
    const int editor = 0;

    instance.master->setProgramName(0, CString("Lead"), &editor);
    EXPECT_EQ(str(instance.master->getProgramName(0)), "ZPLK:Lead");
    EXPECT_EQ(instance.texts("preset-name"), Texts { "Lead" });
    EXPECT_EQ(instance.history(), Texts { "Program name change" });
    EXPECT_EQ(updates.senders, std::vector<const void*> { &editor });

    instance.master->setProgramName(3, CString("Pad"), &editor);
    EXPECT_EQ(str(instance.master->getProgramName(3)), "ZPLK:Pad");
    EXPECT_EQ(instance.texts("preset-name"), Texts { "Lead" });
    EXPECT_EQ(updates.senders.size(), 2u);
    EXPECT_EQ(instance.history().size(), 1u);

    instance.master->setProgramName(7, CString("Nowhere"), &editor);
    EXPECT_EQ(updates.senders.size(), 2u);

    // Undoing the rename shows the old text and renames the program back with it.
    instance.undo->setHistoryPos(0, true);
    EXPECT_EQ(instance.texts("preset-name"), Texts { "Default" });
    EXPECT_EQ(str(instance.master->getProgramName(0)), "ZPLK:Default");
}

TEST(RegistryProgramsTest, EditingThePresetNameRenamesTheCurrentProgram)
{
    CProductInstance instance;
    CRegistryUpdates updates(*instance.master);
    instance.editText("preset-name", "Typed");
    EXPECT_EQ(str(instance.master->getCurrentProgramName()), "ZPLK:Typed");
    ASSERT_EQ(updates.senders.size(), 1u);
    EXPECT_EQ(updates.senders[0], instance.master);

    // A change of another group, or one the registry makes, renames nothing.
    instance.param("preset-name").setString(1, 0, CString("Group 1"), nullptr, nullptr, nullptr);
    instance.editText("preset-name", "By the registry", instance.master);
    EXPECT_EQ(str(instance.master->getCurrentProgramName()), "ZPLK:Typed");
    EXPECT_EQ(updates.senders.size(), 1u);

    // The colour registry keeps no programs: an edit of its preset name renames nothing.
    instance.editText("uicolor-params.mode-name", "Dark");
    EXPECT_EQ(str(instance.color->getCurrentProgramName()), "");
}

// An editor renaming the preset while the host changes programs and the editor steps through
// the undo history: the rename runs under a parameter lock (and, for undo steps, under the
// undo mutex) while a program change holds the registry mutex and wants both. Nothing may
// deadlock, and afterwards the current program's name and the preset-name text agree.
TEST(RegistryProgramsTest, RenamesRacingProgramChangesNeverDeadlock)
{
    CProductInstance instance;
    CAudioParam& presetName = instance.param("preset-name");
    std::atomic<bool> stop { false };
    constexpr int kRounds = 400;

    auto run = std::async(std::launch::async, [&] {
        std::thread editor([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto* record = new CAudioParamUndoRecord(CString("Rename"), false, CAudioParamUndoRecord::kNoMergeId);
                CAudioParamChangeContext context;
                context.undo = record;
                presetName.setString(0, 0, CString(("Name " + std::to_string(i)).c_str()), &instance, nullptr,
                                     &context);
                instance.undo->submitUndoData(record);
            }
        });
        std::thread undoer([&] {
            while (!stop.load()) {
                instance.undo->setHistoryPos(0, false);
                instance.undo->setHistoryPos(1, false);
            }
        });
        std::thread host([&] {
            for (int i = 0; i < kRounds; ++i)
                instance.master->setCurrentProgram(i % 7, nullptr);
        });
        editor.join();
        host.join();
        stop.store(true);
        undoer.join();
    });
    waitOrEnd("the renames and program changes to finish (a deadlock when not)",
              [&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });

    const std::string text = instance.texts("preset-name").at(0);
    EXPECT_EQ(str(instance.master->getCurrentProgramName()), std::string(kCode) + ":" + text);
}

} // namespace
