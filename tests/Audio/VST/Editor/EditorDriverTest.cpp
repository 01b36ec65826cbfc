// The driver's promise, on which the tests that show something did not happen rely: once a
// click returns, the editor has handled it, and what it opens is open, in the tree and on the
// server. A wait that times out says what it waited for. What reacts to clicks is what the
// editor takes a press for.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "Core/String.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace zel::test {
namespace {

// The product's editor open in the host's window, with the driver.
class EditorDriverTest : public CEditorHostTest {
protected:
    void SetUp() override
    {
        CEditorHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(makeLocalEditor(editor));
        driver.emplace(*user, editor.hostLoop, *editor.view);
        ASSERT_EQ(editor.view->attached(handleOf(parentFor(*editor.view)), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        ASSERT_TRUE(driver->waitUntilDrawn());
    }
    void TearDown() override
    {
        if (attached)
            removeEditor(editor);
    }

    CLocalEditor editor;
    std::optional<CEditorDriver> driver;
    bool attached = false;
};

TEST_F(EditorDriverTest, ASettledClickHasBeenHandled)
{
    const CView* button = driver->viewAt("ui.main-window.settings-button");
    ASSERT_NE(button, nullptr);

    driver->clickAt(driver->centreOf(*button));
    const CView* settings = windowOpenedBy(*button);
    ASSERT_NE(settings, nullptr) << "the click opened nothing by the time it returned";
    EXPECT_TRUE(driver->isShown(CEditorDriver::nativeOf(settings))) << "the server does not show the window yet";
    driver->clickAt(driver->centreOf(*button));
    EXPECT_EQ(windowOpenedBy(*button), nullptr) << "the second click has not closed the window";

    const ::testing::AssertionResult timedOut
        = driver->runUntil("a condition that never holds", [] { return false; }, std::chrono::milliseconds(1));
    EXPECT_FALSE(timedOut);
    EXPECT_NE(std::string(timedOut.message()).find("a condition that never holds"), std::string::npos)
        << timedOut.message();
}

// What reacts to clicks is what the editor's own hit test takes a press for at a view's centre,
// whatever makes the view take it (its class, a command on a click, its holding the mouse);
// not the window's root, and not a view that passes its clicks on.
TEST_F(EditorDriverTest, WhatReactsToClicksIsWhatTheEditorTakesAPressFor)
{
    CView* button = driver->viewAt("ui.main-window.settings-button");
    CView* knob = driver->viewAt("ui.main-window.fr-clip.ingain.knob-base");
    CView* name = driver->viewAt("ui.main-window.product-name");
    ASSERT_TRUE(button && knob && name);
    EXPECT_TRUE(reactsToClicks(*button)) << "the settings button";
    EXPECT_TRUE(reactsToClicks(*knob)) << "a knob";
    EXPECT_FALSE(reactsToClicks(*name)) << "the product's name";
    EXPECT_FALSE(reactsToClicks(*driver->mainWindow()->getRootViewOfWindow())) << "the window's root";

    name->isIntercepting = true;
    EXPECT_TRUE(reactsToClicks(*name)) << "the product's name, holding the mouse";
    name->isIntercepting = false;
    ASSERT_EQ(button->setAttrString(CString("is-click-through"), CString("true"), false), nullptr);
    EXPECT_FALSE(reactsToClicks(*button)) << "the settings button, passing its clicks on";
    ASSERT_EQ(button->setAttrString(CString("is-click-through"), CString("false"), false), nullptr);
}

} // namespace
} // namespace zel::test
