// The copy-and-paste label window on a private X server, on a bare server and with a window
// manager, used as a user does with XTest: a right click on a value readout opens it at the
// pointer with the value's name and text; its Paste makes the clipboard's value the
// parameter's and its Copy puts the text on the clipboard, each closing the window.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "support/Conversions.h"

#include "Core/String.h"
#include "Platform/Clipboard.h"
#include "UI/Views/View.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace zel::test {
namespace {

constexpr const char* kLabelledReadout = "ui.main-window.clipper-panel.ingain-readout";

class EditorLabelWindow : public CEditorHostTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        CEditorHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (GetParam()) {
            startWindowManager();
            if (IsSkipped() || HasFatalFailure())
                return;
        }
        ASSERT_TRUE(makeLocalEditor(editor));
        parent = parentFor(*editor.view);
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        driver.emplace(*user, editor.hostLoop, *editor.view);
        ASSERT_TRUE(driver->waitUntilDrawn());
        gain = parameterIdByTitle(*editor.controller, u"Gain");
    }

    void TearDown() override
    {
        if (attached) {
            removeEditor(editor);
        }
    }

    // A right click on the readout and the window it opens, shown; null when none opens.
    CView* openLabelWindow()
    {
        const CScreenPoint at = driver->centreOf(kLabelledReadout);
        driver->moveTo(at);
        user->click(3);
        CView* window = nullptr;
        EXPECT_TRUE(driver->runUntil("the label window", [&] {
            window = windowOpenedBy(*driver->viewAt(kLabelledReadout));
            return driver->isShown(window);
        }));
        if (!window)
            return nullptr;
        // At the pointer, wherever a window manager puts its frame.
        const xcb_rectangle_t shown = driver->screenRectOf(CEditorDriver::contentOf(window));
        EXPECT_GE(shown.x, at.first);
        EXPECT_GE(shown.y, at.second);
        EXPECT_LT(shown.x, at.first + 40);
        EXPECT_LT(shown.y, at.second + 40);
        return window;
    }
    void pick(CView& window, const char* button)
    {
        const auto* view = dynamic_cast<const CView*>(window.findObjectByPath(CString(button)));
        ASSERT_NE(view, nullptr) << button;
        const xcb_window_t native = CEditorDriver::nativeOf(&window);
        driver->clickAt(driver->centreOf(*view));
        EXPECT_TRUE(driver->runUntil("the window to close", [&] {
            return windowOpenedBy(*driver->viewAt(kLabelledReadout)) == nullptr && !driver->isShown(native);
        }));
    }
    std::string readoutText() { return str(driver->viewAt(kLabelledReadout)->getAttrString("title")); }

    CLocalEditor editor;
    std::optional<CEditorDriver> driver;
    xcb_window_t parent = 0;
    bool attached = false;
    ParamID gain = 0;
};

TEST_P(EditorLabelWindow, ARightClickOnAValueCopiesItOrPastesTheClipboardsValue)
{
    setClipboardText(CString("4.5"));
    CView* window = openLabelWindow();
    ASSERT_NE(window, nullptr) << "no label window";
    EXPECT_EQ(str(window->getAttrString("title")), "Input Gain");
    const auto* shown = window->findObjectByPath(CString(".value.text"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(str(shown->getAttrString("title")), readoutText());
    driver->picture(CEditorDriver::nativeOf(window), GetParam() ? "label-window-window-manager" : "label-window");
    pick(*window, ".paste");
    EXPECT_TRUE(driver->runUntil("the pasted value", [&] { return readoutText().substr(0, 3) == "4.5"; })) << readoutText();
    const ParamValue pasted = editor.controller->getParamNormalized(gain);

    setClipboardText(CString());
    window = openLabelWindow();
    ASSERT_NE(window, nullptr);
    pick(*window, ".copy");
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(str(copied), readoutText());
    EXPECT_EQ(editor.controller->getParamNormalized(gain), pasted) << "a copy changes nothing";
}

INSTANTIATE_TEST_SUITE_P(, EditorLabelWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

} // namespace
} // namespace zel::test
