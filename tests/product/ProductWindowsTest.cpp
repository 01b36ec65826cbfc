// The product's status line and error window: the line shows the hint of the view under the
// mouse below the panels, where it stays when it changes sides; the error window made from the
// product's template shows its message and copies exactly that. Both leave pictures.

#include "UI/Controls/ParamControlTestSupport.h"

#include "Core/ObjectTestSupport.h"

#include "Core/Application.h"
#include "Platform/Clipboard.h"
#include "Platform/PlatformClipboard.h"
#include "UI/Controls/Pictures/CFrame.h"
#include "UI/Controls/Windows/CWinErrorMessage.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Windows/WindowOpener.h"

#include <algorithm>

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

TEST_F(ProductWindowsTest, TheStatusLineShowsTheHintUnderTheMouseBelowThePanels)
{
    auto* shared = editor->find<CWindowSharedData>("ui.window-shared-data");
    CView& readout = view("clipper-panel.ingain-readout");
    CView& line = view("status-strip.status-line");
    const CObject& hint = view("status-strip.status-line.hint");
    ASSERT_EQ(messageOf(shared->setHintSource(&readout, nullptr)), "");
    EXPECT_EQ(text(hint, "title"), text(readout, "hint"));
    EXPECT_FALSE(text(hint, "title").empty());

    CPaintedSector sector(0, 0, 480, 192);
    for (const char* name : { "panel", "mark", "clipper-panel", "out-panel", "status-strip" })
        sector.paintTree(view(name));
    sector.save("editor-status-line.png");

    // The mouse comes onto the line: it changes sides in its strip, which is as high as the
    // line, so that it stays below the panels either way.
    editor->layOut();
    const CLayoutRect at = line.getLastTotal();
    const double panelsEnd = std::max(view("clipper-panel").getLastTotal().y + view("clipper-panel").getLastTotal().height,
                                      view("out-panel").getLastTotal().y + view("out-panel").getLastTotal().height);
    EXPECT_GE(at.y, panelsEnd);
    for (const char* placement : { "top", "bottom" }) {
        ASSERT_EQ(messageOf(line.runEvent(CString("mouse-enter"))), "");
        EXPECT_EQ(text(line, "placement"), placement);
        editor->layOut();
        EXPECT_EQ(line.getLastTotal().y, at.y) << placement;
        EXPECT_EQ(line.getLastTotal().height, at.height) << placement;
    }
}

// A message is shown as written, a file name with brackets in it too, and copied as written.
TEST_F(ProductWindowsTest, TheErrorWindowShowsItsMessageAndCopiesExactlyThat)
{
    const std::string message = "Unable to load the preset file /tmp/[B]x[/B].cpf.";
    CAttrMap params;
    makeErrorPopupParams(params, CString("ui:win-error-message"), CString((" " + message + " ").c_str()),
                         CString("Preset"), true, CString("ui.main-window"));
    CObject* made = nullptr;
    ASSERT_EQ(messageOf(editor->find<CView>("ui.main-window")->createChild(made, CString("ui:win-error-message"), CString("error"), true, &params)), "");
    auto* window = dynamic_cast<CWinErrorMessage*>(made);
    ASSERT_NE(window, nullptr);
    auto* body = dynamic_cast<CTextView*>(window->findObjectByPath(CString(".message")));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(text(*window->findObjectByPath(CString(".title")), "title"), "Preset");
    CTextWrapper& shown = body->getWrapper();
    shown.updateLayout();
    ASSERT_EQ(shown.getParagraphCount(), 1);
    std::size_t glyphs = 0;
    for (const auto& line : shown.getParagraph(0).lines)
        for (const CTextRun& run : line->runs) {
            EXPECT_TRUE(run.isText) << "an image in the message";
            glyphs += run.isSpace ? 0 : 1;
        }
    EXPECT_EQ(glyphs, message.size() - std::size_t(std::count(message.begin(), message.end(), ' ')))
        << "not every character is drawn as itself: " << str(shown.getParagraph(0).displayText);

    setClipboardText(CString("before"));
    ASSERT_EQ(messageOf(window->runEvent(CString("copy-to-clipboard"))), "");
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(narrow(copied), message);

    CPaintedSector sector(0, 0, 300, 120);
    sector.paintTree(*window);
    sector.save("error-window.png");
}

} // namespace zel::test
