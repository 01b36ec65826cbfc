#pragma once

// The product's editor open in the host's window on the private X server, with the driver of
// the user's hands: on the bare server (the test's parameter false) or under a window manager
// (true), so that a suite tries what the user does both ways.

#include "EditorDriver.h"
#include "EditorHostFixture.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace zel::test {

class COpenEditorTest : public CEditorHostTest, public ::testing::WithParamInterface<bool> {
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
        ASSERT_NO_FATAL_FAILURE(beforeEditorOpens());
        ASSERT_TRUE(makeLocalEditor(editor, componentHandler));
        parent = parentFor(*editor.view);
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        driver.emplace(*user, editor.hostLoop, *editor.view);
        ASSERT_TRUE(driver->waitUntilDrawn());
    }
    void TearDown() override
    {
        if (attached)
            removeEditor(editor);
    }

    // What a suite sets up once the server (and its window manager) runs, before the editor opens.
    virtual void beforeEditorOpens() {}

    // A picture's name, told apart by the window manager.
    std::string named(const std::string& picture) const { return picture + (GetParam() ? "-window-manager" : ""); }

    // What the host hears of the edits, when a suite listens.
    IComponentHandler* componentHandler = nullptr;
    CLocalEditor editor;
    std::optional<CEditorDriver> driver;
    xcb_window_t parent = 0;
    bool attached = false;
};

// The names of the two runs of a suite of such tests.
inline std::string windowManagerRunName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "WithWindowManager" : "WithoutWindowManager";
}

} // namespace zel::test
