// The product's top bar: its buttons open their windows and close them on a second click;
// the settings window's edit button opens the colour editor; a pick from the history list
// moves to that step; and pictures of the whole main
// window at 100 % and 150 % are left for a look.

#include "ProductEditorFixture.h"

#include "Core/Application.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Windows/CPresetManager.h"
#include "UI/Text/CTextView.h"

using namespace zel;
using namespace zel::test;

namespace {

class ProductTopBarTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        // Both values are stored before the base set-up runs, so each test starts at scale 1.0
        // with no preset manager selection stored.
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        writeAppDataString(appDataLocal, CString("preset-manager-selection"), CString(), nullptr);
        CProductEditorTest::SetUp();
    }

    // Looks a button up by its dotted path under the editor root; a failed lookup reports the
    // path, so the failure shows which name went missing.
    CButton& button(const std::string& path)
    {
        auto* found = dynamic_cast<CButton*>(find(path));
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    // A click is a press followed by a release with empty parameters, and each must return an
    // empty message. The settle afterwards runs what the click posted, so a window it opens or
    // closes is in place before the caller looks.
    void click(CButton& target)
    {
        CAttrMap params;
        EXPECT_EQ(messageOf(target.runEvent(CString("mouse-press"), params)), "");
        EXPECT_EQ(messageOf(target.runEvent(CString("mouse-release"), params)), "");
        settle();
    }
    // The window a button opened: a root view among its children.
    static CView* openedWindow(CButton& opener)
    {
        // Only the button's direct children are searched, and the first root view among them is
        // returned.
        for (std::int32_t i = 0; i < opener.getChildCount(); ++i)
            if (auto* view = dynamic_cast<CView*>(opener.getChild(i)); view && view->getAttrBool("is-root-view"))
                return view;
        return nullptr;
    }

    // The editor is destroyed before the new scale is written and then rebuilt on the same product
    // root, so the rebuilt tree is laid out at that scale. For example, 1.5 is stored as the text
    // "1.500000".
    std::unique_ptr<CPaintedSector> paintMainWindow(double scale, const char* picture)
    {
        editor.reset();
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(std::to_string(scale).c_str()), nullptr);
        editor = std::make_unique<CProductEditorTree>(&instance.product.root, &instance);
        return editor->paintMainWindow(picture, scale);
    }
};

} // namespace

TEST_F(ProductTopBarTest, ItsButtonsOpenTheirWindowsAndASecondClickClosesThem)
{
    // A null title means the window is recognised by its type, as the preset manager is, rather
    // than by its title.
    struct Case {
        const char* opener;
        const char* title;
    } cases[] = {
        { "ui.main-window.settings-button", "Settings" },
        { "ui.main-window.preset-manager-button", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        CButton& opener = button(c.opener);
        EXPECT_FALSE(str(opener.getAttrString("hint")).empty()) << "the status line shows a hint for it";
        click(opener);
        CView* window = openedWindow(opener);
        ASSERT_NE(window, nullptr);
        if (c.title)
            EXPECT_EQ(str(window->getAttrString("title")), c.title);
        else
            EXPECT_NE(dynamic_cast<CPresetManager*>(window), nullptr);

        // The same button toggles: the second click must leave no root view under it.
        click(opener);
        EXPECT_EQ(openedWindow(opener), nullptr);
    }

    // The settings window's edit button opens the colour editor.
    CButton& settings = button("ui.main-window.settings-button");
    click(settings);
    CView* window = openedWindow(settings);
    ASSERT_NE(window, nullptr);
    auto* edit = dynamic_cast<CButton*>(window->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(edit, nullptr);
    click(*edit);
    CView* colourEditor = openedWindow(*edit);
    ASSERT_NE(colourEditor, nullptr);
    EXPECT_EQ(str(colourEditor->getAttrString("title")), "UI Color Editor");
}

TEST_F(ProductTopBarTest, PicturesOfTheMainWindowAtTwoScales)
{
    for (const double scale : { 1.0, 1.5 }) {
        SCOPED_TRACE(scale);
        // The percent is truncated to an int, so 1.0 gives "main-window-100.png" and 1.5 gives
        // "main-window-150.png".
        const std::string name = "main-window-" + std::to_string(int(scale * 100)) + ".png";
        std::unique_ptr<CPaintedSector> sector = paintMainWindow(scale, name.c_str());
        sector->expectCaptionsInked(*dynamic_cast<CView*>(find("ui.main-window")));
    }
}

TEST_F(ProductTopBarTest, APickFromTheHistoryListMovesToThatStep)
{
    // Each click on the bypass button adds a history step, so two clicks leave at least two steps
    // to go back over.
    CButton& bypass = button("ui.main-window.out-panel.bypass");
    click(bypass);
    click(bypass);
    std::uint32_t last = 0;
    // history writes the index of the current step into its argument.
    instance.product.history(&last);
    ASSERT_GE(last, 2u);
    CButton& list = button("ui.main-window.history.button-select");
    EXPECT_EQ(list.getAttrInt("selected-item"), std::int32_t(last)) << "the list marks the current step";

    CAttrMap pick;
    // The pick goes two steps back; with last at 2, for example, it selects step 0.
    pick.getOrAdd("index").setInt(std::int32_t(last - 2));
    EXPECT_EQ(messageOf(list.runCommand(CString("popup-result"), &pick)), "");
    settle();
    std::uint32_t now = 0;
    instance.product.history(&now);
    EXPECT_EQ(now, last - 2);
    EXPECT_EQ(list.getAttrInt("selected-item"), std::int32_t(now));
    // After moving backwards there are steps ahead, so redo must be enabled.
    EXPECT_EQ(button("ui.main-window.history.button-redo").getAttrInt("is-disabled"), 0);
}

// The manager's preset list renames in place through the description's edit box: a second
// click on the selected preset and the wait open it over the list, and the typed name, in
// letters the list accepts, renames the program.
TEST_F(ProductTopBarTest, ThePresetManagersListOpensItsEditBoxForARename)
{
    CButton& opener = button("ui.main-window.preset-manager-button");
    click(opener);
    CView* manager = openedWindow(opener);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(messageOf(manager->updateViewArea()), "");
    auto* list = dynamic_cast<CTextView*>(manager->findObjectByPath(CString(".c.presets.frame.list")));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->getWrapper().getParagraphCount(), 0);
    const CTextParagraph& row = list->getWrapper().getParagraph(0);
    CAttrMap at;
    // The point is 5 pixels in from the list's left edge and at the vertical middle of the first
    // row, so every event lands on that row.
    at.getOrAdd("x").setDouble(5.0);
    at.getOrAdd("y").setDouble(row.y + row.height / 2);
    // The first click selects the row; the second click lands on the row once it is selected.
    for (int clicks = 0; clicks < 2; ++clicks)
        for (const char* event : { "mouse-move", "mouse-press", "mouse-release" })
            ASSERT_EQ(messageOf(list->runEvent(CString(event), at)), "") << event;
    CObject& window = list->getViewWindow()->getWindowObject();
    // The clock is moved past the wait, and the render broadcast gives the window's timers a frame
    // in which to open the edit box.
    editor->clock.advance(0.6);
    ASSERT_EQ(messageOf(window.broadcastEvent(CString("render"), false)), "");
    ASSERT_EQ(messageOf(list->updateViewArea()), "");
    auto* field = dynamic_cast<CTextView*>(list->findObjectByPath(CString(".temp-editbox.readout")));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getAttrString("title"), row.displayText);
    // The edit box is the field's parent, and its last total rectangle must equal the list's
    // exactly.
    const CLayoutRect& box = dynamic_cast<CView*>(field->getParent())->getLastTotal();
    const CLayoutRect& over = list->getLastTotal();
    EXPECT_TRUE(box.x == over.x && box.y == over.y && box.width == over.width && box.height == over.height)
        << "the box covers the list, so that the name is edited where it is seen";
    // The picture is 616 by 240 pixels from the top-left of the window, and it is saved for a look
    // rather than checked.
    CPaintedSector picture(0, 0, 616, 240);
    picture.paintTree(*manager);
    picture.save("preset-manager-rename.png");

    // Typed over the selected name and accepted, the new name is the row's.
    CAttrMap focus;
    // The focus is given as a tab focus. The expected new name holds only the typed letters, so
    // the typing must replace the old name rather than add to it.
    focus.getOrAdd("is-tab").setInt(1);
    ASSERT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
    for (char32_t key : std::u32string(U"Crunch")) {
        CAttrMap typed;
        typed.getOrAdd("keycode").setInt(std::int32_t(key));
        ASSERT_EQ(messageOf(field->runEvent(CString("key-press"), typed)), "");
    }
    // Losing the focus ends the edit. After settling, the list row, the product's program name and
    // the removal of the edit box all show whether the edit was accepted.
    ASSERT_EQ(messageOf(field->runEvent(CString("blur"))), "");
    settle();
    EXPECT_EQ(str(list->getWrapper().getParagraph(0).displayText), "Crunch");
    EXPECT_EQ(str(instance.product.master->getProgramName(0)), "ZPLK:Crunch");
    EXPECT_EQ(list->findObjectByPath(CString(".temp-editbox")), nullptr);
}

// A click on a row of either list leaves that row in the manager's index attributes.
TEST_F(ProductTopBarTest, ThePresetManagersListsLeaveTheChosenRowsOnTheManager)
{
    CButton& opener = button("ui.main-window.preset-manager-button");
    click(opener);
    CView* manager = openedWindow(opener);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(messageOf(manager->updateViewArea()), "");
    // Each entry pairs a list's path with the manager attribute that a click on that list sets.
    const struct {
        const char* list;
        const char* index;
    } lists[] = { { ".c.presets.frame.list", "preset-index" }, { ".c.banks.frame.list", "bank-index" } };
    for (const auto& [path, index] : lists) {
        auto* list = dynamic_cast<CTextView*>(manager->findObjectByPath(CString(path)));
        ASSERT_NE(list, nullptr) << path;
        // Row 1 is clicked, so each list needs at least two rows. The expected attribute value of
        // 1 is that row's index.
        ASSERT_GT(list->getWrapper().getParagraphCount(), 1) << path;
        const CTextParagraph& row = list->getWrapper().getParagraph(1);
        CAttrMap at;
        at.getOrAdd("x").setDouble(5.0);
        at.getOrAdd("y").setDouble(row.y + row.height / 2);
        for (const char* event : { "mouse-move", "mouse-press", "mouse-release" })
            ASSERT_EQ(messageOf(list->runEvent(CString(event), at)), "") << event;
        // Settling lets the click's effect reach the manager before its attribute is read.
        settle();
        EXPECT_EQ(manager->getAttrInt(index), 1) << index;
    }
}
