// The parameter interface base of a product instance driven by editors through the link:
// listening, changes, drags with undo gestures, the history and its limit, resets, the
// registry messages with presets, banks and A/B, and what damaged messages do.

#include "ParamInterfaceTestSupport.h"

#include "Other/ParamInterfaceMessages.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <functional>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

constexpr const char* kHardness = "plugin.modMain.modPlinkar.hardness";
constexpr const char* kMaster = "plugin.param-registry";

class ParamInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        instance.poll(editor); // the answers to the editor's start-up requests
        hardness = client().listenParam(kHardness, &listener);
        instance.poll(editor);
    }

    CAudioInterfaceClient& client() { return *editor.client; }
    Values hardnessValues() { return instance.product.values("modPlinkar.hardness"); }
    Texts history() { return Texts(names(client().getUndoHistory())); }

    static Texts names(const CStringArray& list)
    {
        Texts out;
        for (const CString& name : list)
            out.push_back(str(name));
        return out;
    }

    void setHardness(double value, std::uint32_t undoId = 0)
    {
        CTestChange change({ value });
        client().changeParam(hardness, change.change, undoId);
    }

    // One drag: an undo gesture with a few changes, submitted with its own name.
    void drag(const char* name, const Values& steps, bool merge, std::uint32_t key = 7)
    {
        const std::uint32_t undoId = client().createUndoData(CString(name), merge, key);
        for (double step : steps)
            setHardness(step, undoId);
        client().submitUndoData(undoId, CString());
    }

    CLinkedInstance instance;
    CEditor& editor = instance.openEditor();
    CRecordingParamListener listener;
    std::uint32_t hardness = 0;
};

TEST_F(ParamInterfaceTest, ListeningAnswersTheInfoThenEveryGroup)
{
    EXPECT_EQ(editor.received.back(), "update-param");
    ASSERT_NE(listener.info, nullptr);
    EXPECT_EQ(str(listener.info->name), "audio.modMain.modPlinkar.hardness");
    // First the layout with its defaults, then group 0 with its values.
    EXPECT_EQ(listener.groups, (std::vector<std::int32_t> { CAudioParamChange::kWholeStorage, 0 }));
    EXPECT_EQ(listener.values(), hardnessValues());

    // A name without a definition: an answer without info or values, and the collector keeps
    // the parameter it made for the name.
    CRecordingParamListener unknown;
    client().listenParam("plugin.modMain.nothing-here", &unknown);
    EXPECT_EQ(instance.poll(editor), Texts { "update-param-info" });
    EXPECT_EQ(unknown.emptyInfos, 1);
    EXPECT_EQ(unknown.updates, 0);
    EXPECT_FALSE(instance.product.param("nothing-here").getValues().isInitialised());

    // A listen id used twice attaches nothing more.
    CByteBuffer again;
    ASSERT_EQ(messageOf(linkmsg::kListenParam.build(again, CString(kHardness), hardness)), "");
    EXPECT_EQ(instance.run(again), "");
    setHardness(0.5);
    EXPECT_EQ(instance.poll(editor), Texts { "update-param" });
}

TEST_F(ParamInterfaceTest, AChangeReachesEveryListenerTheSenderIncluded)
{
    CEditor& other = instance.openEditor();
    instance.poll(other);
    CRecordingParamListener otherListener;
    const std::uint32_t otherId = other.client->listenParam(kHardness, &otherListener);
    instance.poll(other);

    setHardness(0.25);
    EXPECT_EQ(hardnessValues(), Values { 0.25 });
    EXPECT_EQ(instance.poll(editor), Texts { "update-param" });
    EXPECT_EQ(instance.poll(other), Texts { "update-param" });
    EXPECT_EQ(listener.values(), Values { 0.25 });
    EXPECT_EQ(otherListener.values(), Values { 0.25 });

    // A record of another layout is dropped: no change, no answer, no error.
    CTestChange wide({ 0.5, 0.5 });
    wide.change.layout.elementSize = 2;
    wide.change.count = 1;
    client().changeParam(hardness, wide.change, 0);
    EXPECT_EQ(hardnessValues(), Values { 0.25 });
    EXPECT_TRUE(instance.poll(editor).empty());

    // After unlistening, changes no longer reach that editor.
    other.client->unlistenParam(otherId);
    setHardness(0.75);
    EXPECT_TRUE(instance.poll(other).empty());
}

TEST_F(ParamInterfaceTest, ADragIsOneEntryWithOneHostGestureAndMergesOnRepeat)
{
    CTestDataProvider provider;
    instance.base->setDataProvider(&provider);
    const Values before = hardnessValues();
    // The first edit after a program is loaded also names the preset "User", which a later
    // drag does not repeat; make that happen first so that the two drags are alike.
    setHardness(before.at(0));
    instance.poll(editor);

    drag("Hardness", { 0.6, 0.7, 0.8 }, true);
    EXPECT_EQ(instance.poll(editor), (Texts { "update-param", "update-param", "update-param", "update-undo-history" }));
    EXPECT_EQ(history(), (Texts { "Undo history start", "Hardness" }));
    EXPECT_EQ(client().getUndoHistoryPos(), 1u);
    EXPECT_EQ(provider.edits, (Texts { std::string("begin ") + kHardness + " 0 0", std::string("end ") + kHardness + " 0 0" }));

    // The same gesture again merges: no new entry and no history message.
    drag("Hardness", { 0.9 }, true);
    EXPECT_EQ(instance.poll(editor), Texts { "update-param" });
    EXPECT_EQ(history().size(), 2u);
    EXPECT_EQ(provider.edits.size(), 4u);

    // Undoing the merged entry goes back to before the first drag.
    client().setUndoHistoryPos(0);
    EXPECT_EQ(instance.poll(editor), (Texts { "update-param", "update-undo-history" }));
    EXPECT_EQ(listener.values(), before);
    EXPECT_EQ(client().getUndoHistoryPos(), 0u);

    // Another merge key starts a new entry; a removed gesture keeps its values, adds nothing
    // and still ends its host gesture.
    client().setUndoHistoryPos(1);
    drag("Other key", { 0.3 }, true, 8);
    instance.poll(editor);
    EXPECT_EQ(history().size(), 3u);
    const std::uint32_t removed = client().createUndoData(CString("Removed"), false, 0);
    setHardness(0.1, removed);
    client().removeUndoData(removed);
    instance.poll(editor);
    EXPECT_EQ(hardnessValues(), Values { 0.1 });
    EXPECT_EQ(history().size(), 3u);
    EXPECT_EQ(provider.edits.back(), std::string("end ") + kHardness + " 0 0");
    instance.base->setDataProvider(nullptr);
}

TEST_F(ParamInterfaceTest, TheHistoryKeepsTheNewest32Entries)
{
    for (int i = 1; i <= 33; ++i)
        drag(("Edit " + std::to_string(i)).c_str(), { i / 100.0 }, false);
    instance.poll(editor);
    const Texts names = history();
    ASSERT_EQ(names.size(), 33u); // "Undo history start" and 32 entries
    EXPECT_EQ(names[1], "Edit 2");
    EXPECT_EQ(names[32], "Edit 33");
    EXPECT_EQ(client().getUndoHistoryPos(), 32u);

    // Positions that go nowhere send nothing.
    for (std::uint32_t position : { 32u, 33u, 0xFFFFFFFFu })
        client().setUndoHistoryPos(position);
    EXPECT_TRUE(instance.poll(editor).empty());

    // A gesture that recorded nothing adds nothing.
    const std::uint32_t empty = client().createUndoData(CString("Nothing"), false, 0);
    client().submitUndoData(empty, CString());
    EXPECT_TRUE(instance.poll(editor).empty());
}

TEST_F(ParamInterfaceTest, ResetsReturnToTheDefaults)
{
    const CAudioParam& param = instance.product.param("modPlinkar.hardness");
    const double elementDefault = param.getValues().getDefaultValues()[0];
    const CAudioParamStorage& d = param.getDefaultValues();
    const Values defaults(d.getValues(0), d.getValues(0) + d.getElementCount(0));
    CTestChange two({ 0.2, 0.3 });
    client().changeParam(hardness, two.change, 0);
    EXPECT_EQ(hardnessValues(), (Values { 0.2, 0.3 }));

    client().resetParam(hardness, 0, 1, 0, false);
    EXPECT_EQ(hardnessValues(), (Values { 0.2, elementDefault }));
    client().resetParam(hardness, -1, -1, 0, false);
    EXPECT_EQ(hardnessValues(), defaults);
    instance.poll(editor);
    EXPECT_EQ(listener.values(), defaults);
}

TEST_F(ParamInterfaceTest, DamagedOrOutOfRangeMessagesAreRefusedAndChangeNothing)
{
    const Values before = hardnessValues();
    struct Case {
        const char* what;
        std::function<void(CWriteSeqBuffer&)> write;
        const char* error;
    };
    const Case cases[] = {
        { "record missing",
          [&](CWriteSeqBuffer& out) { ASSERT_EQ(linkmsg::kChangeParam.write(out, hardness, 0u), nullptr); },
          "Premature end of memory resource while reading (pos 24, count 4, size 24)." },
        { "far beyond the group",
          [&](CWriteSeqBuffer& out) {
              CTestChange far({ 0.5 }, 0, 1 << 30);
              ASSERT_EQ(linkmsg::kChangeParam.write(out, hardness, 0u), nullptr);
              ASSERT_EQ(CAudioParamStorage::saveChange(far.change, out), nullptr);
          },
          "Change of group 0, elements 1073741824 to 1073741824 is out of range." },
        { "group too large",
          [&](CWriteSeqBuffer& out) {
              CTestChange high({ 0.5 }, 300);
              ASSERT_EQ(linkmsg::kChangeParam.write(out, hardness, 0u), nullptr);
              ASSERT_EQ(CAudioParamStorage::saveChange(high.change, out), nullptr);
          },
          "Change of group 300, elements 0 to 0 is out of range." },
        { "reset far beyond",
          [&](CWriteSeqBuffer& out) {
              ASSERT_EQ(linkmsg::kResetParam.write(out, hardness, 0, 1 << 30, 0u, false), nullptr);
          },
          "Reset of group 0, element 1073741824 is out of range." },
        { "unknown message", [&](CWriteSeqBuffer& out) { ASSERT_EQ(writeLinkField(out, "no-such-message"), nullptr); },
          "Unknown event 'no-such-message'." },
    };
    for (const Case& c : cases) {
        CWriteSeqBuffer out;
        c.write(out);
        CByteBuffer block;
        ASSERT_EQ(messageOf(out.moveTo(block)), "");
        EXPECT_EQ(instance.run(block), c.error) << c.what;
        EXPECT_EQ(hardnessValues(), before) << c.what;
    }
    EXPECT_TRUE(instance.poll(editor).empty());
}

// Host automation changes the parameter on its own thread while an editor drags it: both
// go through the parameter's lock, neither waits for the other's editor-side work, and
// the editor ends up showing the last value.
TEST_F(ParamInterfaceTest, ChangesFromAnotherThreadReachTheEditor)
{
    CAudioParam& param = instance.product.param("modPlinkar.hardness");
    std::thread automation([&] {
        for (int i = 0; i < 2000; ++i)
            param.setValue(0, nullptr, nullptr, (i % 100) / 100.0);
    });
    for (int i = 0; i < 200; ++i) {
        drag("Drag", { 0.5, 0.6 }, true);
        instance.poll(editor);
    }
    automation.join();
    param.setValue(0, nullptr, nullptr, 0.125);
    instance.poll(editor);
    EXPECT_EQ(listener.values(), Values { 0.125 });
    EXPECT_EQ(hardnessValues(), Values { 0.125 });
}

// --- Registries

class ParamInterfaceRegistryTest : public ParamInterfaceTest {
protected:
    void SetUp() override
    {
        ParamInterfaceTest::SetUp();
        client().listenRegistry(kMaster, &registry, master);
        instance.poll(editor);
    }

    CRecordingRegistryListener registry;
    std::uint32_t master = 0;
};

TEST_F(ParamInterfaceRegistryTest, ListeningGivesTheProgramsThenTheFactoryList)
{
    EXPECT_EQ(registry.started, 1);
    ASSERT_EQ(registry.updates.size(), 2u);
    const auto& programs = registry.updates[0];
    EXPECT_FALSE(programs.factory);
    EXPECT_EQ(programs.id, kCode);
    EXPECT_EQ(programs.current, 0);
    EXPECT_EQ(programs.names.at(0), std::string(kCode) + ":Default");
    const auto& factory = registry.updates[1];
    EXPECT_TRUE(factory.factory);
    EXPECT_EQ(factory.current, -1);
    EXPECT_EQ(factory.names.size(), 7u);
    EXPECT_EQ(factory.names.at(1), std::string(kCode) + ":+3dB Hard-Clip");

    // A registry that is not the master has no lists: one empty program list.
    CRecordingRegistryListener io;
    std::uint32_t ioId = 0;
    client().listenRegistry("plugin.param-registry-io", &io, ioId);
    EXPECT_EQ(instance.poll(editor), Texts { "update-registry" });
    ASSERT_EQ(io.updates.size(), 1u);
    EXPECT_EQ(io.updates[0].id, "ZMIO");
    EXPECT_TRUE(io.updates[0].names.empty());
    EXPECT_EQ(io.updates[0].current, -1);

    // A name that finds no registry: no answer, and requests learn that it is empty.
    CRecordingRegistryListener none;
    std::uint32_t noneId = 0;
    client().listenRegistry("plugin.no-registry", &none, noneId);
    EXPECT_TRUE(instance.poll(editor).empty());
    CByteBuffer request;
    ASSERT_EQ(messageOf(linkmsg::kSetCurrentProgram.build(request, noneId, 1u)), "");
    EXPECT_EQ(instance.run(request), "Param registry object '" + std::to_string(noneId) + "' is NULL.");
    ASSERT_EQ(messageOf(linkmsg::kSetCurrentProgram.build(request, 999u, 1u)), "");
    EXPECT_EQ(instance.run(request), "No param registry object '999' found.");
}

// Answers are untrusted too: a damaged one changes nothing on the editor's side.
TEST_F(ParamInterfaceRegistryTest, DamagedAnswersChangeNothing)
{
    const Texts historyBefore = history();
    const std::size_t updatesBefore = registry.updates.size();
    const Values valuesBefore = listener.values();
    const auto deliver = [&](const std::function<void(CWriteSeqBuffer&)>& write) {
        CWriteSeqBuffer out;
        write(out);
        CByteBuffer block;
        ASSERT_EQ(messageOf(out.moveTo(block)), "");
        editor.connector->pushBaseData(block);
    };
    deliver([](CWriteSeqBuffer& out) { // a position beyond the list
        CStringArray names;
        names.append("Undo history start");
        names.append("X");
        ASSERT_EQ(linkmsg::kUpdateUndoHistory.write(out, 5u), nullptr);
        ASSERT_EQ(writeLinkStrings(out, names), nullptr);
    });
    deliver([&](CWriteSeqBuffer& out) { // a million names announced, none there
        ASSERT_EQ(linkmsg::kUpdateRegistry.write(out, master, kRegistryListPrograms, CString(kCode), 0), nullptr);
        ASSERT_EQ(writeLinkField(out, 1000000u), nullptr);
    });
    deliver([&](CWriteSeqBuffer& out) { // a change record cut short
        ASSERT_EQ(linkmsg::kUpdateParam.write(out, hardness), nullptr);
        ASSERT_EQ(writeLinkField(out, 0u), nullptr);
    });
    EXPECT_EQ(history(), historyBefore);
    EXPECT_EQ(registry.updates.size(), updatesBefore);
    EXPECT_EQ(listener.values(), valuesBefore);

    // The link goes on: the next answer is read.
    setHardness(0.5);
    instance.poll(editor);
    EXPECT_EQ(listener.values(), Values { 0.5 });
}

TEST_F(ParamInterfaceRegistryTest, ProgramChangesAndRenamesReachTheListeners)
{
    client().setCurrentProgram(master, 2);
    const Texts answers = instance.poll(editor);
    EXPECT_NE(std::find(answers.begin(), answers.end(), "update-undo-history"), answers.end());
    EXPECT_EQ(registry.updates.back().current, 2);
    EXPECT_EQ(listener.values(), hardnessValues());

    client().renamePreset(master, 1, CString("Mine"));
    instance.poll(editor);
    EXPECT_EQ(registry.updates.back().names.at(1), std::string(kCode) + ":Mine");
}

TEST_F(ParamInterfaceRegistryTest, PresetsAndBanksRoundTrip)
{
    setHardness(0.4);
    instance.poll(editor);
    client().requestPreset(master, 5, false, -1, -1);
    EXPECT_EQ(instance.poll(editor), Texts { "registry-data" });
    EXPECT_EQ(registry.presetTags, std::vector<std::uint32_t> { 5 });
    ASSERT_NE(registry.preset.entries.find(CString("modPlinkar.hardness")), nullptr);

    setHardness(0.9);
    EXPECT_TRUE(client().activatePreset(master, registry.preset, -1));
    EXPECT_EQ(hardnessValues(), Values { 0.4 });
    instance.poll(editor);
    EXPECT_EQ(listener.values(), Values { 0.4 });
    EXPECT_EQ(history().back(), "Master preset activate");

    // A preset of another product is refused.
    CAudioPreset foreign;
    foreign.copyFrom(registry.preset);
    foreign.name = CString("ZZZZ:Foreign");
    EXPECT_FALSE(client().activatePreset(master, foreign, -1));

    // Banks: the factory bank as the registry holds it, and the session programs.
    client().requestBank(master, 9, true);
    client().requestBank(master, 10, false);
    EXPECT_EQ(instance.poll(editor), (Texts { "registry-data", "registry-data" }));
    EXPECT_EQ(registry.bankTags, (std::vector<std::uint32_t> { 9, 10 }));
    EXPECT_EQ(registry.bank.getPresetCount(), instance.product.master->getProgramCount());
    client().requestBank(master, 11, true);
    instance.poll(editor);
    EXPECT_EQ(bankBytes(registry.bank), bankBytes(instance.product.master->getFactoryBank()));
}

TEST_F(ParamInterfaceRegistryTest, AFailedFetchSaysSoAndLaterAnswersStillArrive)
{
    CLogCapture log;
    client().requestPreset(master, 12, true, 99, -1);
    setHardness(0.35);
    // A bank from a registry that has none fails the same way.
    CRecordingRegistryListener io;
    std::uint32_t ioId = 0;
    client().listenRegistry("plugin.param-registry-io", &io, ioId);
    client().requestBank(ioId, 13, false);

    EXPECT_EQ(instance.poll(editor),
              (Texts { "registry-data-failed", "update-param", "update-registry", "registry-data-failed" }));
    EXPECT_EQ(registry.failedTags, std::vector<std::uint32_t> { 12 });
    EXPECT_TRUE(registry.presetTags.empty());
    EXPECT_EQ(io.failedTags, std::vector<std::uint32_t> { 13 });
    EXPECT_EQ(listener.values(), Values { 0.35 });
    // The editor asks for them to save them: the user reads what was not saved.
    EXPECT_EQ(log.count("A preset is not saved: the plug-in could not hand its values to the editor whole."), 1);
    EXPECT_EQ(log.count("A bank is not saved: the plug-in could not hand its presets to the editor whole."), 1);
}

TEST_F(ParamInterfaceRegistryTest, TheABExchangeSwapsStatesWithTheirHistories)
{
    const Values start = hardnessValues();
    drag("A", { 0.5 }, false);
    client().exchangeShadowPreset(master); // the first exchange keeps the state: B starts as A
    instance.poll(editor);
    EXPECT_EQ(hardnessValues(), Values { 0.5 });
    EXPECT_EQ(history(), (Texts { "Undo history start", "A" }));

    drag("B", { 0.25 }, false);
    client().exchangeShadowPreset(master);
    EXPECT_EQ(instance.poll(editor).back(), "update-undo-history");
    EXPECT_EQ(listener.values(), Values { 0.5 });
    EXPECT_EQ(history(), (Texts { "Undo history start", "A" }));

    // Undoing in A never touches B's entries.
    client().setUndoHistoryPos(0);
    instance.poll(editor);
    EXPECT_EQ(listener.values(), start);
    client().exchangeShadowPreset(master);
    instance.poll(editor);
    EXPECT_EQ(listener.values(), Values { 0.25 });
    EXPECT_EQ(history(), (Texts { "Undo history start", "A", "B" }));
    EXPECT_EQ(client().getUndoHistoryPos(), 2u);

    // update-shadow-preset copies the live state: exchanging then changes nothing.
    client().updateShadowPreset(master);
    client().exchangeShadowPreset(master);
    instance.poll(editor);
    EXPECT_EQ(listener.values(), Values { 0.25 });
}

} // namespace
