#pragma once

// A host on a private X server with the product in this process: its windows for the editor,
// the user's pointer and keyboard through XTest, stand-ins for the programs the editor starts,
// and what the tree of an open editor shows.

#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"
#include "Platform/X11/XvfbServer.h"
#include "support/StandInProgram.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace zel {
class CView;
}

namespace zel::test {

// The host's windows for the editor sit at (kHostWindowX, kHostWindowY) of the screen.
inline constexpr std::int16_t kHostWindowX = 20;
inline constexpr std::int16_t kHostWindowY = 20;

// The children of a window, as the server has them now.
std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window);
// Its children that are mapped and viewable, in stacking order.
std::vector<xcb_window_t> shownChildrenOf(xcb_connection_t* connection, xcb_window_t window);
// Where a window sits in its parent, and its size.
xcb_rectangle_t frameOf(xcb_connection_t* connection, xcb_window_t window);

// A view of the open editor's tree found by its path, or null (a test failure).
CView* viewOf(IPlugView& view, const char* path);

// The centre of a view of the open editor, found by its path in the tree, on the screen.
std::pair<std::int16_t, std::int16_t> centreOf(IPlugView& view, const char* path);

// The id of the controller's first parameter whose title starts with the text (a test failure
// when none does).
ParamID parameterIdByTitle(IEditController& controller, std::u16string_view title);

// A private X server with the host's window for the editor, on the display the plug-in opens.
class CEditorHostTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The product in this process, initialised, with the given handler.
    IEditController* makeController(IComponentHandler& componentHandler);
    static void endController(IEditController* controller);

    // The product's controller in this process with a view of its editor, whose frame offers
    // the host's run loop; both are let go with it.
    struct CLocalEditor {
        ~CLocalEditor();
        IEditController* controller = nullptr;
        IPlugView* view = nullptr;
        CTestRunLoop hostLoop;
        CTestFrame frame { &hostLoop };
    };
    // With `componentHandler` the host hears the editor's edits there instead of in `handler`.
    bool makeLocalEditor(CLocalEditor& editor, IComponentHandler* componentHandler = nullptr);

    // A host window of the editor's size.
    xcb_window_t parentFor(IPlugView& view, std::uint32_t eventMask = 0);

    static void* handleOf(xcb_window_t window) { return reinterpret_cast<void*>(std::uintptr_t(window)); }

    // The programs the editor starts, played by stand-ins that cancel unless a test answers
    // otherwise: no test shows the machine's own file dialog or browser.
    CStandInProgram fileDialog { "zenity" };
    CStandInProgram browser { "xdg-open" };
    std::unique_ptr<CXvfbServer> server;
    std::unique_ptr<CX11TestClient> user;
    CAcceptingComponentHandler handler;
};

} // namespace zel::test
