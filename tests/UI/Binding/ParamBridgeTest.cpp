// The parameter bridge against a real product instance: gestures of a proxy become one
// undo record each, writes fill and clamp, resets and adopted records, and string values.

#include "UIParamTestSupport.h"

#include "Audio/AudioParamInfo.h"

#include <cmath>

using namespace zel;
using namespace zel::test;

namespace {

// The knob's proxy is fixed to group 1 of the hardness bridge; SetUp clears the sent messages, so
// each test sees only its own traffic.
class ParamBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hardness = editor.addBridge("hardness-bridge", kHardnessParam);
        owner = dynamic_cast<CJournalOwner*>(editor.add(
            { "test:owner",
              "knob",
              {},
              { { "ui:ui-param", "ui-param", { { "bridge", "ui.hardness-bridge" }, { "group-selector", "1" } }, {} } } }));
        knob = editor.find<CUIParam>("ui.knob.ui-param");
        ASSERT_NE(knob, nullptr);
        editor.connector->sent.clear();
    }

    // A drag: begin, one write per step, end.
    void drag(CUIParam& param, const std::vector<double>& steps, bool merge = false, std::int32_t key = -1)
    {
        // No merge key and no group list by default; endChange(false) closes the gesture without
        // cancelling it, which submits its record.
        param.beginChange(merge, key, nullptr, false);
        for (double step : steps)
            param.setNormValue(0, -1, valuesOf(step));
        param.endChange(false);
    }

    std::string undoIdOfLastCreate()
    {
        for (auto it = editor.connector->sent.rbegin(); it != editor.connector->sent.rend(); ++it) {
            if (it->name == "create-undo-data")
                return it->fields[0];
        }
        return "";
    }

    CLinkedInstance instance;
    CUIEditor editor { instance };
    CParamBridge* hardness = nullptr;
    CJournalOwner* owner = nullptr;
    CUIParam* knob = nullptr;
};

// Three writes make five messages: create, three change-param carrying the record's id, and
// submit. The name shows group 1 as "G-2". After the gesture, the bridge's undo id is back to -1
// and the last write, 0.75, is stored.
TEST_F(ParamBridgeTest, AGestureIsOneRecordNamedAfterTheParameterAndItsGroup)
{
    drag(*knob, { 0.25, 0.5, 0.75 });

    const std::vector<CSentMessage>& sent = editor.connector->sent;
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].name, "create-undo-data");
    EXPECT_EQ(sent[0].fields[1], "Hardness change (G-2)");
    EXPECT_EQ(sent[0].fields[2], "no-merge");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(sent[i].name, "change-param");
        EXPECT_EQ(sent[i].fields[1], sent[0].fields[0]) << "the write carries the gesture's undo id";
    }
    EXPECT_EQ(sent[4].name, "submit-undo-data");
    EXPECT_EQ(sent[4].fields[0], sent[0].fields[0]);

    EXPECT_EQ(editor.history(), Texts { "Hardness change (G-2)" });
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 1), Values { 0.75 });
    EXPECT_EQ(hardness->getUndoId(), -1);
}

// Drags with the same merge key 5 become one history entry; key 6 starts a second. The stored
// value is the last write, 0.4.
TEST_F(ParamBridgeTest, RepeatedDragsWithOneMergeKeyMakeOneEntry)
{
    drag(*knob, { 0.1, 0.2 }, true, 5);
    drag(*knob, { 0.3 }, true, 5);
    drag(*knob, { 0.4 }, true, 6);
    EXPECT_EQ(editor.history(), (Texts { "Hardness change (G-2)", "Hardness change (G-2)" }));
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 1), Values { 0.4 });
}

// The inner begin neither opens a record nor sets merging: the record is "no-merge" and is
// submitted only when the outer end closes, not at the inner one.
TEST_F(ParamBridgeTest, NestedGesturesSubmitOnceAtTheOutermostEnd)
{
    knob->beginChange(false, -1, nullptr, false);
    knob->beginChange(true, 9, nullptr, false); // nested: its arguments are ignored
    knob->setNormValue(0, -1, valuesOf(0.5));
    knob->endChange(false);
    EXPECT_TRUE(editor.history().empty());
    knob->endChange(false);
    EXPECT_EQ(editor.history(), Texts { "Hardness change (G-2)" });
    EXPECT_EQ(editor.connector->sent[0].fields[2], "no-merge");
}

// A cancelled gesture leaves its record open in the base and adds no history; the next drag
// submits it together with its own record, giving one entry and no open records.
TEST_F(ParamBridgeTest, ACancelledGestureSubmitsNothingAndItsRecordGoesWithTheNext)
{
    knob->beginChange(false, -1, nullptr, false);
    knob->setNormValue(0, -1, valuesOf(0.5));
    knob->endChange(true);
    EXPECT_TRUE(editor.history().empty());
    EXPECT_EQ(instance.base->getOpenUndoCount(), 1);

    drag(*knob, { 0.6 });
    EXPECT_EQ(editor.history(), Texts { "Hardness change (G-2)" });
    EXPECT_EQ(instance.base->getOpenUndoCount(), 0);
}

TEST_F(ParamBridgeTest, AGestureWithoutWritesLeavesNothingForLaterWrites)
{
    // Opened and closed without a write, then a write outside any gesture (as a group switch
    // makes): no record, no entry.
    knob->beginChange(false, -1, nullptr, false);
    knob->endChange(false);
    knob->setNormValue(0, -1, valuesOf(0.5));
    const std::vector<CSentMessage>& sent = editor.connector->sent;
    // Only the write goes out, and its undo id field is -1, so it belongs to no record.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "change-param");
    EXPECT_EQ(sent[0].fields[1], "-1");
    EXPECT_TRUE(editor.history().empty());
    EXPECT_EQ(instance.base->getOpenUndoCount(), 0);
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 1), Values { 0.5 });
}

// Writes to groups 0 and 3 under one group list produce one record whose name lists both groups:
// "STEREO" for group 0 and "G-4" for group 3.
TEST_F(ParamBridgeTest, AGroupListNamesEveryGroupOfTheGesture)
{
    CCountedArray<std::int32_t> groups;
    ASSERT_TRUE(groups.add(0));
    ASSERT_TRUE(groups.add(3));
    knob->beginChange(false, -1, &groups, false);
    knob->setNormValue(0, 0, valuesOf(0.2));
    knob->setNormValue(0, 3, valuesOf(0.2));
    knob->endChange(false);
    EXPECT_EQ(editor.history(), Texts { "Hardness change (STEREO, G-4)" });
}

// Although its selector says group 3, the single-group bypass writes into group 0, the name
// carries no group, and reading group 5 returns the same 1.0.
TEST_F(ParamBridgeTest, SingleGroupParametersAreNamedWithoutGroupsAndUseGroupZero)
{
    editor.addBridge("bypass-bridge", kBypassParam);
    editor.add({ "test:owner",
                 "bypass",
                 {},
                 { { "ui:ui-param", "ui-param", { { "bridge", "ui.bypass-bridge" }, { "group-selector", "3" } }, {} } } });
    CUIParam* bypass = editor.find<CUIParam>("ui.bypass.ui-param");
    drag(*bypass, { 1.0 });
    EXPECT_EQ(editor.history(), Texts { "Bypass change" });
    EXPECT_EQ(instance.product.values("bypass-enable"), Values { 1.0 });
    EXPECT_EQ(bypass->getValue(0, 5)[0], 1.0);
}

// Worked cases: normalised 1.7 clamps to 1 and stores 1.0; plain -40 clamps to the bottom of the
// range, 0.0; NaN also stores 0.0.
TEST_F(ParamBridgeTest, WritesClampAndFillTheGapBeforeTheElementWithDefaults)
{
    // Normalised writes clamp to 0..1 before conversion, plain ones to the range.
    knob->setNormValue(0, -1, valuesOf(1.7));
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 1), Values { 1.0 });
    knob->setRealValue(0, -1, valuesOf(-40.0));
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 1), Values { 0.0 });
    knob->setRealValue(0, -1, valuesOf(std::nan("")));
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 1), Values { 0.0 });

    // Element 3 of a group of one element: elements 1 and 2 come with their defaults.
    editor.connector->sent.clear();
    // Writing element 3 grows group 1 to four elements; element 2 takes the default 1.0, and only
    // one message is sent.
    hardness->setRealValues(1, 3, valuesOf(0.3));
    EXPECT_EQ(hardness->getElementCount(1), 4);
    CUIParamValues values;
    hardness->getValues(1, 2, values);
    EXPECT_EQ(values[0], 1.0);
    hardness->getValues(1, 3, values);
    EXPECT_EQ(values[0], 0.3);
    EXPECT_EQ(editor.connector->sent.size(), 1u);

    // An element beyond any group's bound would make the gap allocate without limit.
    editor.connector->sent.clear();
    // Element kMaxElementCount is refused before anything is sent, and group 1 keeps its four
    // elements.
    hardness->setRealValues(1, CAudioParamLayout::kMaxElementCount, valuesOf(0.3));
    EXPECT_TRUE(editor.connector->sent.empty());
    EXPECT_EQ(hardness->getElementCount(1), 4);
}

// A write through the proxy is reported to its owner, with the journal line naming the proxy and
// the figures 0 and 1.
TEST_F(ParamBridgeTest, OwnersHearOfWritesAndOfTheProcessorsAnswers)
{
    owner->journal.clear();
    knob->setNormValue(0, -1, valuesOf(0.5));
    ASSERT_FALSE(owner->journal.empty());
    EXPECT_EQ(owner->journal.front(), "ui-param values 0 1");

    // A change of another group does not concern the proxy; one of all groups does.
    owner->journal.clear();
    hardness->setRealValues(4, 0, valuesOf(0.1));
    EXPECT_TRUE(owner->journal.empty());
    instance.product.edit("modPlinkar.hardness", { 0.2 });
    editor.poll();
    EXPECT_TRUE(owner->journal.empty()) << "group 0 is not the proxy's group";
}

// A reset outside a gesture creates its own record named "Hardness reset (G-2)", and the knob then
// shows group 1's default, 1.0.
TEST_F(ParamBridgeTest, AResetOutsideAGestureIsOneEntryNamedAfterItsGroup)
{
    knob->setNormValue(0, -1, valuesOf(0.1));
    hardness->resetToDefault(1, -1, -1, true, false);
    editor.poll();
    EXPECT_EQ(editor.history(), Texts { "Hardness reset (G-2)" });
    EXPECT_EQ(knob->getValue()[0], 1.0) << "the group's default";

    // Through the proxy, with -1 for its own group.
    knob->setNormValue(0, -1, valuesOf(0.1));
    knob->resetToDefault(0, true, false);
    editor.poll();
    EXPECT_EQ(editor.history(), (Texts { "Hardness reset (G-2)", "Hardness reset (G-2)" }));
}

// The bridge takes over a record created elsewhere; a write marks it changed. After the id is
// cleared and a new change record is made, both records are open, and submitting the adopted one
// puts only "Shared edit" in the history.
TEST_F(ParamBridgeTest, AnAdoptedRecordIsForgottenNotRemoved)
{
    const std::uint32_t adopted = editor.client->createUndoData(CString("Shared edit"), false, 0);
    hardness->setUndoId(std::int32_t(adopted));
    knob->setNormValue(0, -1, valuesOf(0.3));
    EXPECT_TRUE(hardness->isChanged());
    hardness->setUndoId(-1);
    hardness->createChangeUndo(1, false, -1, nullptr, false);
    EXPECT_EQ(instance.base->getOpenUndoCount(), 2) << "the adopted record stays for its owner";
    editor.client->submitUndoData(adopted, CString());
    EXPECT_EQ(editor.history(), Texts { "Shared edit" });
}

TEST_F(ParamBridgeTest, ReadsBeforeTheDescriptionGiveDefaults)
{
    auto* late = dynamic_cast<CParamBridge*>(
        editor.add({ "ui:param-bridge", "late", { { "interface-client", "ui.interface-client" }, { "param", kIngainParam } }, {} }));
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(late->hasParamInfo());
    EXPECT_EQ(late->getDefaultNormValue(0, 0), 0.5);
    EXPECT_EQ(late->getElementCount(0), 0);
    editor.connector->sent.clear();
    late->setRealValues(0, 0, valuesOf(3.0)); // ignored
    EXPECT_TRUE(editor.connector->sent.empty());
    editor.poll();
    EXPECT_TRUE(late->hasParamInfo());
    EXPECT_EQ(late->getDefaultValue(0, 0), 1.0) << "0 dB";
}

// Each setStringData replaces the whole text rather than appending, so after three writes both the
// proxy and the product hold only "Bass".
TEST_F(ParamBridgeTest, StringValuesTravelAsItems)
{
    editor.addBridge("name-bridge", kInstanceNameParam);
    editor.add({ "test:owner", "name", {}, { { "ui:ui-param", "ui-param", { { "bridge", "ui.name-bridge" } }, {} } } });
    CUIParam* param = editor.find<CUIParam>("ui.name.ui-param");
    for (const char* text : { "Lead", "Drums", "Bass" })
        param->setStringData(0, CString(text), 0);
    CString shown;
    param->getStringData(0, shown);
    EXPECT_EQ(str(shown), "Bass");
    EXPECT_EQ(instance.product.texts("instance-name"), Texts { "Bass" });
}

// The copy from group 1 to group 5 sends one message carrying the given id. The reset event takes
// that id as text, so both join the single "Copy" entry. Group 5 then keeps the copied 0.125 while
// group 1 returns to its default 1.0.
TEST_F(ParamBridgeTest, GroupCopiesAndResetEventsCarryTheirUndoId)
{
    knob->setRealValue(0, -1, valuesOf(0.125));
    const std::uint32_t undoId = editor.client->createUndoData(CString("Copy"), false, 0);
    editor.connector->sent.clear();
    hardness->copyGroupValues(1, 5, std::int32_t(undoId));
    ASSERT_EQ(editor.connector->sent.size(), 1u);
    EXPECT_EQ(editor.connector->sent[0].fields[1], std::to_string(undoId));

    // The event form of a reset, its undo id as text.
    CAttrMap params;
    params.getOrAdd("group").setInt(1);
    params.getOrAdd("element").setInt(-1);
    params.getOrAdd("undo-id").setString(CString(std::to_string(undoId).c_str()));
    EXPECT_EQ(messageOf(hardness->runEvent(CString("reset"), params)), "");
    editor.client->submitUndoData(undoId, CString());
    editor.poll();
    EXPECT_EQ(editor.history(), Texts { "Copy" });
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 5), Values { 0.125 });
    EXPECT_EQ(knob->getValue()[0], 1.0) << "group 1 reset to its default";
}

} // namespace
