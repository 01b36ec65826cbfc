// The undo history list on the product's editor: the names and the position the client
// receives fill the list and enable the undo and redo buttons, and clicks or a pick from the
// list ask the processor for a new position, whose answer alone changes the buttons.

#include "product/ProductEditorFixture.h"

#include "UI/Controls/Windows/CHistory.h"

using namespace zel;
using namespace zel::test;

namespace {

CNode historyNode(const char* name, const char* client)
{
    return { "ui:history",
             name,
             { { "interface-client", client }, { "is-log-enabled", "false" } },
             { { "ui:value-list-manual", "history-list", {}, {} },
               { "ui:view", "button-undo", {}, {} },
               { "ui:view", "button-redo", {}, {} } } };
}

class HistoryTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        CProductEditorTest::SetUp();
        build("ui", { "ui:param-bridge",
                      "hardness-bridge",
                      { { "interface-client", "ui.interface-client" }, { "param", kHardnessParam } },
                      {} });
        build("ui", { "test:owner", "knob", {}, { { "ui:ui-param", "ui-param", { { "bridge", "ui.hardness-bridge" } }, {} } } });
        history = dynamic_cast<CHistory*>(build("ui.main-window", historyNode("history", "ui.interface-client")));
        ASSERT_NE(history, nullptr);
        editor->pollLink();
    }

    // One undoable change of the knob, and the processor's answer.
    void edit(double value)
    {
        CUIParam* knob = editor->find<CUIParam>("ui.knob.ui-param");
        knob->beginChange(false, -1, nullptr, false);
        knob->setNormValue(0, -1, valuesOf(value));
        knob->endChange(false);
        editor->pollLink();
    }

    // "undo redo": 1 for a disabled button, 0 for an enabled one.
    std::string disabled(const char* name = "history")
    {
        const std::string base = std::string("ui.main-window.") + name;
        return std::to_string(find(base + ".button-undo")->getAttrInt("is-disabled")) + " "
            + std::to_string(find(base + ".button-redo")->getAttrInt("is-disabled"));
    }

    Texts listed() { return textsOf(editor->find<CValueList>("ui.main-window.history.history-list")->getValues()); }

    std::uint32_t position()
    {
        std::uint32_t at = 0;
        instance.product.history(&at);
        return at;
    }

    void run(const char* event, CAttrMap params = {})
    {
        EXPECT_EQ(messageOf(history->runEvent(CString(event), params)), "");
    }

    CHistory* history = nullptr;
};

TEST_F(HistoryTest, TheButtonsFollowThePosition)
{
    EXPECT_EQ(listed(), Texts { "Undo history start" });
    EXPECT_EQ(disabled(), "1 1") << "one entry: nothing to undo or redo";

    edit(0.25);
    edit(0.5);
    ASSERT_EQ(listed().size(), 3u);
    EXPECT_EQ(listed()[0], "Undo history start");
    EXPECT_EQ(disabled(), "0 1");

    run("undo-clicked");
    EXPECT_EQ(position(), 1u);
    EXPECT_EQ(disabled(), "0 1") << "unchanged until the processor's answer arrives";
    editor->pollLink();
    EXPECT_EQ(disabled(), "0 0");

    run("undo-clicked");
    editor->pollLink();
    EXPECT_EQ(position(), 0u);
    EXPECT_EQ(disabled(), "1 0");
    run("undo-clicked");
    EXPECT_EQ(position(), 0u) << "the processor ignores a position before the start";

    run("redo-clicked");
    editor->pollLink();
    EXPECT_EQ(position(), 1u);
    EXPECT_EQ(disabled(), "0 0");
}

TEST_F(HistoryTest, APickFromTheListMovesToItsPosition)
{
    edit(0.25);
    edit(0.5);
    CAttrMap pick;
    pick.getOrAdd("index").setInt(1);
    run("popup-result", pick);
    EXPECT_EQ(position(), 1u);
    pick.getOrAdd("index").setInt(4);
    run("popup-result", pick);
    EXPECT_EQ(position(), 1u) << "beyond the history";
    run("popup-result");
    EXPECT_EQ(position(), 0u) << "no index picks the start";
}

TEST_F(HistoryTest, WithoutAClientBothButtonsAreDisabled)
{
    edit(0.25);
    CObject* orphan = build("ui.main-window", historyNode("orphan", "ui.nothing"));
    ASSERT_NE(orphan, nullptr);
    ASSERT_EQ(messageOf(orphan->runEvent(CString("history-change"))), "");
    EXPECT_EQ(disabled("orphan"), "1 1");
    EXPECT_EQ(messageOf(orphan->runEvent(CString("undo-clicked"))), "");
    EXPECT_EQ(position(), 1u);
}

TEST_F(HistoryTest, WithTheLogTheSelectButtonShowsThePosition)
{
    CNode logged = historyNode("logged", "ui.interface-client");
    logged.attrs = { { "interface-client", "ui.interface-client" }, { "is-log-enabled", "true" } };
    logged.children.push_back({ "ui:view", "button-select", {}, {} });
    ASSERT_NE(build("ui.main-window", logged), nullptr);
    edit(0.25);
    edit(0.5);
    EXPECT_EQ(find("ui.main-window.logged.button-select")->getAttrInt("selected-item"), 2);
    run("undo-clicked");
    editor->pollLink();
    EXPECT_EQ(find("ui.main-window.logged.button-select")->getAttrInt("selected-item"), 1);
}

TEST_F(HistoryTest, AMissingChildIsAnError)
{
    CObject* window = find("ui.main-window");
    const std::string message = messageOf(buildNode(
        *window, { "ui:history", "broken", { { "interface-client", "ui.interface-client" } }, { { "ui:view", "button-undo", {}, {} } } }));
    EXPECT_NE(message.find("button-redo"), std::string::npos) << message;
}

} // namespace
