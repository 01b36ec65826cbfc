#pragma once

// Drives an editor open in a host's window on the private X server as its user does (the
// pointer and the keys through XTest, at the places the user sees), and waits for what that
// makes happen, never for a time.
//
// A test of the editor reads, for example:
//
//     CEditorDriver driver(*user, editor.hostLoop, *editor.view);
//     ASSERT_TRUE(driver.waitUntilDrawn());
//     const COpenedWindow settings = driver.openSettings();
//     ASSERT_TRUE(settings);
//     driver.clickAt(driver.centreOf(*button));
//     EXPECT_TRUE(driver.runUntil("the list opens", [&] { return windowOpenedBy<CWinDrag>(*button); }));
//
// and shows that something did not happen by looking after settle(), which proves that the
// editor has handled what the user did.

#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"
#include "UI/Views/View.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel {
class CTextView;
class CViewCommand;
class CWindowRenderer;
} // namespace zel

namespace zel::test {

class CTestWindowManager;

using CScreenPoint = std::pair<std::int16_t, std::int16_t>;

// The newest window of class `Window` that `opener` opened, or null: the editor makes popups
// and windows as children of the view that opens them, each the root view of its window.
template <typename Window = CView>
Window* windowOpenedBy(const CObject& opener)
{
    for (std::int32_t i = opener.getChildCount() - 1; i >= 0; --i) {
        auto* window = dynamic_cast<Window*>(opener.getChild(i));
        if (window && window->getAttrBool("is-root-view"))
            return window;
    }
    return nullptr;
}

// The view's commands bound to one of the events.
std::vector<const CViewCommand*> commandsOn(const CView& view, const std::set<std::string>& events);

// The view takes a press at its centre: the editor's own hit test of its window answers it
// there, as it does for the user's press (controls, lists, editable texts and views with a
// command on a click, over what lies under them). Not the window's root, which takes the
// presses no other view takes, to move the window; nor a view that passes clicks on to the
// views under it (the frame of a selector), nor one hidden or covered at its centre.
bool reactsToClicks(CView& view);

// Visits the objects below `object` that belong to the window of `root`, in tree order: a
// window that one of its views opened (a root view of its own) is left out, with all it holds.
template <typename Visit>
void forEachInWindow(const CObject& object, const CView& root, Visit&& visit)
{
    for (std::int32_t i = 0; i < object.getChildCount(); ++i) {
        CObject& child = *object.getChild(i);
        if (auto* view = dynamic_cast<CView*>(&child); view && view->getRootViewOfTree() != &root)
            continue;
        visit(child);
        forEachInWindow(child, root, visit);
    }
}

// A window of the editor that the user sees: its root view and its X window.
struct COpenedWindow {
    CView* root = nullptr;
    xcb_window_t native = 0;

    explicit operator bool() const noexcept { return root && native; }
};

class CEditorDriver {
public:
    // The editor `view`, attached (or to be attached) to a host window, on the host's loop
    // `hostLoop`; `user` is the user's connection.
    CEditorDriver(CX11TestClient& user, CTestRunLoop& hostLoop, IPlugView& view);

    // --- Waiting

    // A round trip through the X server and the editor's loop: every request the user sent
    // before (pointer, keys, a window moved) has reached the editor, the editor has handled
    // the events it made and run the calls those posted, and the server has done what the
    // editor asked of it; with `windowManager` set, through the window manager as well. What
    // has not happened then does not follow from those requests alone; what another process
    // does comes in its own time (runUntil).
    void settle();
    // settle(), and where a window manager runs (not null), its answer to what the user and
    // the editor did so far, handled by the editor. The manager holds a press on a window it
    // frames until it has seen it: the editor gets the user's input after one round trip
    // through the manager, and what the editor asked then is answered in a second one.
    void settleWithWindowManager(CTestWindowManager* windowManager);
    // Runs the host's loop until the condition holds; fails naming what was awaited when it
    // does not within the deadline.
    [[nodiscard]] ::testing::AssertionResult runUntil(std::string_view awaited, const std::function<bool()>& condition,
                                                      std::chrono::milliseconds deadline = kWaitDeadline);
    // Runs the host's loop until the window (the editor's main window by default) has painted
    // and has nothing left to paint, and the server shows it so.
    [[nodiscard]] ::testing::AssertionResult waitUntilDrawn();
    [[nodiscard]] ::testing::AssertionResult waitUntilDrawn(const CWindowRenderer& window);
    // The window (a root view) has laid out and painted everything asked of it so far: a
    // change that is yet to be laid out has not made its part of the window dirty.
    static bool isQuiet(const CView& window);

    // --- The user's hands; each returns once the editor has handled what it did (settle).

    void moveTo(CScreenPoint point);
    void press(std::uint8_t button = 1);
    void release(std::uint8_t button = 1);
    // The pointer to the point, then a press and a release there: a click of its own. A click
    // where the last one was, within the platform's double-click time, would be the second
    // of a double click: that time runs out first.
    void clickAt(CScreenPoint point, std::uint8_t button = 1);
    // The same click, with `beforePress` run just before the press (the pointer there) and
    // `onPress` once the editor has handled the press, before the release.
    void clickAt(CScreenPoint point, std::uint8_t button, const std::function<void()>& beforePress,
                 const std::function<void()>& onPress);
    // Two clicks at the point, the second of them a double click's: the platform's double-click
    // time must leave room for what `onPress` waits for. A click where the last one was waits
    // that time out first. `onPress` runs once the editor has handled each press (1, then 2),
    // before its release.
    void doubleClickAt(CScreenPoint point, const std::function<void(int press)>& onPress);
    // A press at `from`, a move by (dx, dy) in `steps` steps, and the release; with a window
    // manager (not null), each step once the manager has answered it, as a drag that the
    // manager itself carries out (by its title bar) needs.
    void dragBy(CScreenPoint from, std::int16_t dx, std::int16_t dy, int steps = 10,
                CTestWindowManager* windowManager = nullptr);
    // Keys pressed and released in turn, given by their keysyms.
    void tap(std::uint32_t keysym);
    void type(std::initializer_list<std::uint32_t> keysyms);

    // --- Where things are

    // The editor's tree and the view at a full path of it ("ui.main-window.settings-button"),
    // or null.
    CObject* uiRoot() const;
    CView* viewAt(const std::string& path) const;
    // The window renderer of the editor's main window.
    CWindowRenderer* mainWindow() const;
    // The host's window the editor lives in; 0 while the editor is not open.
    xcb_window_t hostWindow() const;
    // Where a window sits in its parent, and its size.
    xcb_rectangle_t frameOf(xcb_window_t window) const;
    // Where a window sits on the screen (inside a window manager's frame too), and its size.
    xcb_rectangle_t screenRectOf(xcb_window_t window) const;
    // The window that holds a window, or XCB_NONE.
    xcb_window_t parentOf(xcb_window_t window) const;
    // The child of the root that holds the window: the window manager's frame, else itself.
    xcb_window_t topLevelOf(xcb_window_t window) const;
    // The X window of the window a root view is shown in, and the one of its content, which
    // takes its keys; 0 without one.
    static xcb_window_t nativeOf(const CView* root);
    static xcb_window_t contentOf(const CView* root);
    // Mapped, and every window it is in too; for a root view, its window.
    bool isShown(xcb_window_t window) const;
    bool isShown(const CView* root) const { return root && nativeOf(root) && isShown(nativeOf(root)); }
    // The centre of what the user sees of a view (of any window of the editor), on the screen.
    CScreenPoint centreOf(const CView& view) const;
    CScreenPoint centreOf(const std::string& path) const;
    // The keys go to the view, or to a view inside it (the edit box a readout opens for typing).
    bool takesKeys(const CView& view) const;
    // Clicks a field (a readout) open for typing and waits until the keys go
    // to it: the editor's key focus in it and the server's input focus on its window, which
    // on a busy machine follows the click later, through the embedder's own thread.
    [[nodiscard]] ::testing::AssertionResult openForTyping(const CView& field);
    // A point of a view given as fractions of its width and height, on the screen.
    CScreenPoint pointOf(const CView& view, double across, double down) const;
    // The centre of a row of a list (a text view of paragraphs), on the screen.
    CScreenPoint centreOfRow(CTextView& list, std::int32_t row) const;

    // --- Windows

    // The user clicks the view (a full path, or the view itself) and the window it opens shows,
    // drawn; an empty result, a test failure, when none does.
    COpenedWindow openFrom(const std::string& path);
    COpenedWindow openFrom(const CView& opener);
    // The settings window, opened by its button in the editor's top bar, and closed by a second
    // click on it.
    COpenedWindow openSettings();
    [[nodiscard]] ::testing::AssertionResult closeSettings();
    // The colour editor, opened by the settings window's "Edit..."; none without the settings.
    COpenedWindow openColourEditor(const COpenedWindow& settings);
    // Moves a top-level window to just below the editor, as a user moves a window that opened
    // over it, and waits until the editor knows.
    void moveBelowTheEditor(xcb_window_t window);

    // --- Pictures

    // What the screen shows where the window is (the windows over it included), left in the
    // output folder as <name>.png for people to look at. Empty when the server could not give
    // it; neither that nor a file that cannot be written fails the test.
    CHeadlessFramebuffer picture(xcb_window_t window, const std::string& name);
    // The same of an area of the screen.
    CHeadlessFramebuffer picture(xcb_rectangle_t area, const std::string& name);

    CX11TestClient& user;
    CTestRunLoop& hostLoop;
    IPlugView& view;
    // The window manager of the server, when settle() is to wait for its answers too.
    CTestWindowManager* windowManager = nullptr;

private:
    // settle() without a window manager.
    void settleEditor();
    // A point of a view's window, in the window's pixels, on the screen.
    CScreenPoint onScreen(const CView& shown, double x, double y) const;

    // The last click's place, button and time.
    struct CLastClick {
        CScreenPoint point { -1000, -1000 };
        std::uint8_t button = 0;
        std::chrono::steady_clock::time_point time;
    } lastClick;
};

// A view of the editor held by its full path and looked up at each use, as the editor's own
// references hold theirs: a test never touches a view that has gone. Null once its window has
// closed (a view made anew at the path is found instead), which a test asserts with a message.
template <typename View = CView>
class CHeldView {
public:
    CHeldView() = default;
    CHeldView(const CEditorDriver& driver, const CView& view) : driver(&driver), path(view.getFullName()) {}

    View* get() const
    {
        const CObject* root = driver ? driver->uiRoot() : nullptr;
        return root ? dynamic_cast<View*>(root->findObjectByPath(path)) : nullptr;
    }

private:
    const CEditorDriver* driver = nullptr;
    CString path;
};

} // namespace zel::test
