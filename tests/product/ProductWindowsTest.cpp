// The product's status line and error window: the line shows the hint of the view under the
// mouse and changes sides when the mouse comes onto it; the error window made from the
// product's template shows its message and copies exactly that. Both leave pictures.

#include "UI/Controls/ParamControlTestSupport.h"

#include "Core/ObjectTestSupport.h"

#include "Core/Application.h"
#include "Platform/Clipboard.h"
#include "Platform/PlatformClipboard.h"
#include "UI/Controls/Pictures/CFrame.h"
#include "UI/Controls/Windows/CWinErrorMessage.h"
#include "UI/Windows/WindowOpener.h"

namespace zel::test {

namespace {

class ProductWindowsTest : public CParamControlTest {
protected:
    void SetUp() override
    {
        // The error window's buttons are another control's; a plain frame stands in when the
        // library has none.
        static const CCreatorTableRecord buttonStandIn[] = {
            { "ui:button-base", CFrame::create, CFrame::initClassInfo },
            { "", nullptr, nullptr },
        };
        if (!CObject::findCreator(CString("ui:button-base"))) {
            ASSERT_EQ(messageOf(CApplication::registerCreators(buttonStandIn)), "");
        }
        CParamControlTest::SetUp();
        CPlatformClipboard::general().clear();
    }
    void TearDown() override
    {
        CPlatformClipboard::general().clear();
        CParamControlTest::TearDown();
    }
    CView& view(const char* path) { return *editor->find<CView>((std::string("ui.main-window.") + path).c_str()); }
    static std::string text(const CObject& object, const char* attr) { return narrow(object.getAttrString(attr)); }
};

} // namespace

TEST_F(ProductWindowsTest, TheStatusLineShowsTheHintUnderTheMouseAndGetsOutOfItsWay)
{
    auto* shared = editor->find<CWindowSharedData>("ui.window-shared-data");
    CView& readout = view("clipper-panel.ingain-readout");
    CView& line = view("status-line");
    const CObject& hint = view("status-line.hint");
    ASSERT_EQ(messageOf(shared->setHintSource(&readout, nullptr)), "");
    EXPECT_EQ(text(hint, "title"), text(readout, "hint"));
    EXPECT_FALSE(text(hint, "title").empty());

    CPaintedSector sector(0, 0, 480, 192);
    for (const char* name : { "panel", "mark", "clipper-panel", "out-panel", "status-line" })
        sector.paintTree(view(name));
    sector.save("editor-status-line.png");

    // The mouse comes onto the line at the bottom: up it goes, and back down the next time.
    const double bottomY = line.getLastTotal().y;
    EXPECT_EQ(text(line, "placement"), "bottom");
    ASSERT_EQ(messageOf(line.runEvent(CString("mouse-enter"))), "");
    EXPECT_EQ(text(line, "placement"), "top");
    editor->layOut();
    EXPECT_LT(line.getLastTotal().y, bottomY);
    ASSERT_EQ(messageOf(line.runEvent(CString("mouse-enter"))), "");
    editor->layOut();
    EXPECT_EQ(line.getLastTotal().y, bottomY);
}

TEST_F(ProductWindowsTest, TheErrorWindowShowsItsMessageAndCopiesExactlyThat)
{
    CAttrMap params;
    makeErrorPopupParams(params, CString("ui:win-error-message"), CString(" Unable to load the preset file. "),
                         CString("Preset"), true, CString("ui.main-window"));
    CObject* made = nullptr;
    ASSERT_EQ(messageOf(editor->find<CView>("ui.main-window")->createChild(made, CString("ui:win-error-message"), CString("error"), true, &params)), "");
    auto* window = dynamic_cast<CWinErrorMessage*>(made);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(text(*window, "title-message"), "Unable to load the preset file.");
    EXPECT_EQ(text(*window->findObjectByPath(CString(".message")), "title"), "Unable to load the preset file.");
    EXPECT_EQ(text(*window->findObjectByPath(CString(".title")), "title"), "Preset");

    setClipboardText(CString("before"));
    ASSERT_EQ(messageOf(window->runEvent(CString("copy-to-clipboard"))), "");
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(narrow(copied), "Unable to load the preset file.");

    CPaintedSector sector(0, 0, 300, 120);
    sector.paintTree(*window);
    sector.save("error-window.png");
}

} // namespace zel::test
