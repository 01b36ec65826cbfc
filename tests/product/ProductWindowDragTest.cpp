// Every window of the editor drags by its background or stays where it opened, as its kind
// says: messages and errors, confirmations, the settings, the release notes, the colour editor,
// the label window and the preset manager drag; the popup list and the two virtual keyboards
// stay. The table is held against the product itself: each window template of the compiled
// description is in it with the flag the description gives it, and each window, opened as the
// editor opens it (the keyboards by the edit boxes they serve), takes a press on its background
// as the start of a drag, or not.

#include "ProductWindowTour.h"

#include "Core/AppData.h"
#include "Core/CompiledData.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Presets/CFileDialog.h"

#include "support/ScriptedFilePanel.h"

#include <map>
#include <set>
#include <string>

using namespace zel;
using namespace zel::test;

namespace {

// The windows' templates, and whether a drag on the background moves the window.
const std::map<std::string, bool> kDraggable = {
    { "ui:win-error-message", true }, // messages and errors
    { "ui:win-confirmation", true },
    { "ui:win-settings", true },
    { "ui:win-whatsnew", true }, // the release notes
    { "ui:uicolor-editor", true },
    { "ui:win-label-copy-paste", true },
    { "ui:win-preset-manager", true },
    { "ui:window-app-popup-list", false },
    { "ui:virtual-keyboard", false },
    { "ui:virtual-keyboard-numeric", false },
};

// The attributes of a template's root node as the description compiled them: the body is the
// base tag, a name, then the root, a plain node of (name, value) string pairs (Core/CompiledData.h).
std::map<std::string, std::string> compiledRootAttributes(const CTemplateBody& body)
{
    CDataCursor at = body.cursor();
    const auto u16 = [&](std::uint32_t& value) {
        if (at.left() < 2)
            return false;
        value = std::uint32_t(at.pos[0]) | std::uint32_t(at.pos[1]) << 8;
        at.pos += 2;
        return true;
    };
    const auto text = [&](std::uint32_t index) {
        return index < body.getPool().getCount() ? str(body.getPool().get(index)) : std::string();
    };
    std::map<std::string, std::string> attributes;
    std::uint32_t skipped = 0, count = 0;
    if (!u16(skipped) || !u16(skipped) || at.left() < 1 || *at.pos++ != 0 || !u16(count)) {
        ADD_FAILURE() << "a template body that is not a plain node";
        return attributes;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t name = 0, value = 0;
        if (!u16(name) || !u16(value)) {
            ADD_FAILURE() << "a template body cut short";
            break;
        }
        attributes[text(name)] = text(value);
    }
    return attributes;
}

class ProductWindowDragTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        // The edit boxes open their keyboards.
        writeAppDataString(appDataGlobal, CString("show-virtual-keyboard"), CString("true"), nullptr);
        flushAppData();
        CProductEditorTest::SetUp();
        CFileDialogRegistry::get().setPanel(&panel);
    }
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        CFileDialogRegistry::get().setPanel(nullptr);
        writeAppDataString(appDataGlobal, CString("show-virtual-keyboard"), CString("false"), nullptr);
        flushAppData();
    }

    // The window takes a press on its background as the start of a drag exactly when its
    // kind drags; the release ends it.
    void expectDragsAsItsKindSays(CView& root, const std::string& where)
    {
        const auto kind = templateNames.find(root.getTemplate());
        ASSERT_NE(kind, templateNames.end()) << where << ": a window made from no template";
        SCOPED_TRACE(where + " (" + kind->second + ")");
        const auto draggable = kDraggable.find(kind->second);
        ASSERT_NE(draggable, kDraggable.end()) << "a window missing from the table";
        opened.insert(kind->second);
        auto* frame = dynamic_cast<CWinDrag*>(&root);
        ASSERT_TRUE(frame || !draggable->second) << "a window that drags has a drag frame at its root";
        if (!frame)
            return;
        CAttrMap mouse;
        ASSERT_EQ(messageOf(frame->runEvent(CString("mouse-press"), mouse)), "");
        EXPECT_EQ(frame->isDragging(), draggable->second);
        ASSERT_EQ(messageOf(frame->runEvent(CString("mouse-release"), mouse)), "");
        EXPECT_FALSE(frame->isDragging());
        settle();
    }

    CScriptedFilePanel panel;
    std::map<const CObject*, std::string> templateNames;
    std::set<std::string> opened;
};

TEST_F(ProductWindowDragTest, EveryWindowDragsByItsBackgroundExactlyWhenItsKindDoes)
{
    templateNames = runTimeTemplateNames(*editor->root);
    std::set<std::string> windows;
    for (const auto& [object, name] : templateNames) {
        const std::map<std::string, std::string> attributes = compiledRootAttributes(*object->getTemplateBody());
        if (const auto root = attributes.find("is-root-view"); root == attributes.end() || root->second != "true")
            continue;
        windows.insert(name);
        const auto draggable = attributes.find("is-window-draggable");
        const auto expected = kDraggable.find(name);
        ASSERT_NE(expected, kDraggable.end()) << name << ": a window missing from the table";
        EXPECT_EQ(draggable != attributes.end() && draggable->second == "true", expected->second) << name;
    }
    std::set<std::string> listed;
    for (const auto& [name, draggable] : kDraggable)
        listed.insert(name);
    EXPECT_EQ(windows, listed) << "the windows that the description holds";

    CView& main = *editor->find<CView>("ui.main-window");
    CProductWindowTour tour(*editor, [this] { settle(); }, [&](CView& window, const std::string& where) {
        ASSERT_EQ(messageOf(window.updateViewArea()), "");
        if (&window != &main)
            expectDragsAsItsKindSays(window, where);
        forEachEditBox(*editor, window, [this] { settle(); }, [&](CReadOut& readout, CView&, CTextView& field) {
            CView* keyboard = keyboardOf(field);
            ASSERT_NE(keyboard, nullptr) << str(readout.getFullName()) << ": its edit box opens no keyboard";
            expectDragsAsItsKindSays(*keyboard, where + " > " + str(readout.getShortName()) + "'s keyboard");
        });
    });
    tour.run(main, "main window", 4);
    EXPECT_EQ(opened, listed) << "the windows the editor opens";
}

} // namespace
