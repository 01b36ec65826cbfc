// The undo group of a control that moves several proxies at once: one history entry per
// edit, named after what changed, and no record left behind on the processor side.

#include "UIParamTestSupport.h"

using namespace zel;
using namespace zel::test;

namespace {

class UndoGroupTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // The editor with a controller of two proxies; with sameParam both on hardness, in groups
    // 0 and 2, else on hardness and input gain.
    void open(bool sameParam = false)
    {
        // The editor is built over the fixture's instance, which outlives every close and reopen,
        // so open undo records are counted on instance.base across editors.
        editor = std::make_unique<CUIEditor>(instance);
        editor->addBridge("hardness-bridge", kHardnessParam);
        editor->addBridge("ingain-bridge", kIngainParam);
        const char* second = sameParam ? "ui.hardness-bridge" : "ui.ingain-bridge";
        // The controller gets two ui-param children, "a" always on the hardness bridge and "b" on
        // the bridge chosen above; only "b" in the same-parameter case gets group selector "2", so
        // the two proxies write different groups of one parameter.
        editor->add({ "test:multi-controller",
                      "controller",
                      { { "interface-client", "ui.interface-client" } },
                      { { "ui:ui-param", "a", { { "bridge", "ui.hardness-bridge" } }, {} },
                        { "ui:ui-param", "b", { { "bridge", second }, { "group-selector", sameParam ? "2" : "0" } }, {} } } });
        controller = editor->find<CMultiController>("ui.controller");
        ASSERT_NE(controller, nullptr);
    }

    // The editor is destroyed first, and the controller pointer is then cleared so no test keeps a
    // pointer into it.
    void close()
    {
        editor.reset();
        controller = nullptr;
    }

    CLinkedInstance instance;
    std::unique_ptr<CUIEditor> editor;
    CMultiController* controller = nullptr;
};

TEST_F(UndoGroupTest, AnEditOfTwoProxiesIsOneEntry)
{
    // Clearing the sent log leaves only this edit's messages for the order check at the end.
    editor->connector->sent.clear();
    controller->edit({ 0.5, 0.5 });
    // Both proxies were written, yet the history holds a single entry, and it carries the hardness
    // proxy's name.
    EXPECT_EQ(editor->history(), Texts { "Hardness change (STEREO)" });
    EXPECT_EQ(instance.product.values("modPlinkar.hardness"), Values { 0.5 });
    EXPECT_EQ(instance.product.values("modPlinkar.ingain").size(), 1u);
    // After the edit's record is submitted, a fresh one is already open for the next edit, so the
    // count is 1, not 0.
    EXPECT_EQ(instance.base->getOpenUndoCount(), 1) << "the next edit's record";

    // Both writes carried the group's record; no proxy opened one of its own.
    std::vector<std::string> names;
    for (const CSentMessage& message : editor->connector->sent)
        names.push_back(message.name);
    // Two parameter writes, then the submit of the group's record, then the creation of the next
    // one; a proxy opening its own record would add more messages to this list.
    EXPECT_EQ(names, (std::vector<std::string> { "change-param", "change-param", "submit-undo-data", "create-undo-data" }));
}

TEST_F(UndoGroupTest, AnEditOverTwoGroupsNamesBoth)
{
    // The default editor is closed first so its open record is released before the new one is
    // created.
    close();
    open(true);
    controller->edit({ 0.25, 0.75 });
    // Group index 2 of the second proxy shows in the name as "G-3", before the channel tag.
    EXPECT_EQ(editor->history(), Texts { "Hardness change (G-3) (STEREO)" });
    // Group 2 gets 0.75, the second value of the edit, since the second proxy is the one with
    // group selector "2".
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 2), Values { 0.75 });
}

TEST_F(UndoGroupTest, AnEditWithoutWritesRemovesItsRecord)
{
    // An edit with no values writes nothing: no entry, and the record is removed and replaced, so
    // exactly one stays open.
    controller->edit({});
    EXPECT_TRUE(editor->history().empty());
    EXPECT_EQ(instance.base->getOpenUndoCount(), 1);
    EXPECT_EQ(editor->connector->sent.back().name, "create-undo-data");
    EXPECT_EQ(editor->connector->sent[editor->connector->sent.size() - 2].name, "remove-undo-data");
}

TEST_F(UndoGroupTest, AProxyTakesPartOnceAndOnlyWithADescription)
{
    CUIParamUndoGroup& group = controller->undoGroup;
    // Adding the same proxy twice counts it once, and a null proxy is skipped.
    group.addParam(controller->params[0]);
    group.addParam(controller->params[0]);
    EXPECT_EQ(group.getParamCount(), 1);
    group.addParam(nullptr);
    EXPECT_EQ(group.getParamCount(), 1);
    // Joining the group points the proxy's bridge at the group's record; cancel resets that id to
    // -1 but keeps the group's own record open.
    EXPECT_EQ(controller->params[0]->getBridge()->getUndoId(), group.getUndoId());
    group.cancel();
    EXPECT_EQ(controller->params[0]->getBridge()->getUndoId(), -1);
    EXPECT_EQ(instance.base->getOpenUndoCount(), 1);
}

TEST_F(UndoGroupTest, AProxyNeverSubmitsTheGroupsRecord)
{
    // Even a gesture closed without cancel: its writes went into the group's record.
    CUIParam* param = controller->params[0];
    controller->undoGroup.addParam(param);
    // The gesture opens and closes without a history entry of its own, because the write went into
    // the group's record.
    param->beginChange(false, -1, nullptr, true);
    param->setNormValue(0, -1, valuesOf(0.4));
    param->endChange(false);
    EXPECT_TRUE(editor->history().empty());
    // The entry is named after the one proxy that changed, not after the text given to commit.
    controller->undoGroup.commit(CString("Morph"));
    EXPECT_EQ(editor->history(), Texts { "Hardness change (STEREO)" }) << "one name changed: its own";
}

TEST_F(UndoGroupTest, CommitAndRestartKeepsOneRecordAndMergesTheSeries)
{
    // Each of the three steps rejoins the group, writes one value and commits with restart; after
    // each restart exactly one record is open.
    for (double step : { 0.1, 0.2, 0.3 }) {
        controller->undoGroup.addParam(controller->params[0]);
        controller->params[0]->beginChange(false, -1, nullptr, true);
        controller->params[0]->setNormValue(0, -1, valuesOf(step));
        controller->params[0]->endChange(true);
        controller->undoGroup.commitAndRestart();
        EXPECT_EQ(instance.base->getOpenUndoCount(), 1);
    }
    // Three committed steps give two entries, per the test's message on the first step and the
    // later ones.
    EXPECT_EQ(editor->history(), (Texts { "Hardness change (STEREO)", "Hardness change (STEREO)" }))
        << "the first step opens the series, the later ones merge into it";
}

TEST_F(UndoGroupTest, ClosingTheEditorLeavesNoRecordBehind)
{
    // Ten rounds of edit, close and reopen: each close must leave no open record on the shared
    // instance, so none can pile up.
    for (int i = 0; i < 10; ++i) {
        controller->edit({ 0.1 * i, 0.5 });
        close();
        EXPECT_EQ(instance.base->getOpenUndoCount(), 0) << i;
        open();
    }
}

} // namespace
