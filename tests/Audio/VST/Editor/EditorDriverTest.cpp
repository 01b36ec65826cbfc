// The driver's promise, on which the tests that show something did not happen rely: once a
// click returns, the editor has handled it, and what it opens is open, in the tree and on the
// server. A wait that times out says what it waited for.

#include "EditorDriver.h"
#include "EditorHostFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zel::test {
namespace {

using EditorDriverTest = CEditorHostTest;

TEST_F(EditorDriverTest, ASettledClickHasBeenHandled)
{
    CLocalEditor editor;
    ASSERT_TRUE(makeLocalEditor(editor));
    CEditorDriver driver(*user, editor.hostLoop, *editor.view);
    ASSERT_EQ(editor.view->attached(handleOf(parentFor(*editor.view)), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_TRUE(driver.waitUntilDrawn());
    const CView* button = driver.viewAt("ui.main-window.settings-button");
    ASSERT_NE(button, nullptr);

    driver.clickAt(driver.centreOf(*button));
    const CView* settings = windowOpenedBy(*button);
    ASSERT_NE(settings, nullptr) << "the click opened nothing by the time it returned";
    EXPECT_TRUE(driver.isShown(CEditorDriver::nativeOf(settings))) << "the server does not show the window yet";
    driver.clickAt(driver.centreOf(*button));
    EXPECT_EQ(windowOpenedBy(*button), nullptr) << "the second click has not closed the window";

    const ::testing::AssertionResult timedOut
        = driver.runUntil("a condition that never holds", [] { return false; }, std::chrono::milliseconds(1));
    EXPECT_FALSE(timedOut);
    EXPECT_NE(std::string(timedOut.message()).find("a condition that never holds"), std::string::npos)
        << timedOut.message();
    removeEditor(editor);
}

} // namespace
} // namespace zel::test
