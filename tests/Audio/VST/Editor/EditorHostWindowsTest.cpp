// The editor's own windows on a private X server, used as a user does with XTest: the top
// bar's buttons open the preset manager and the settings window as windows of their own and
// close them on a second click, and a scheme picked from the settings window's colour-scheme
// list repaints the editor and the settings window in that scheme. The settings and preset
// manager windows are dialogs of the host's window, on a bare server and with a window manager:
// titled, given the keyboard, closed by the window manager or Escape, moved by their frame or
// the manager's title bar, whole on the screen beside the editor, and the lists they open sit
// under their fields and close on Escape or a click beside them. The history list shows the
// undo steps, and a pick goes back to one.

#include "EditorHostFixture.h"
#include "support/PngWriter.h"

#include "Core/String.h"
#include "Platform/X11/TestWindowManager.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Windows/CPresetManager.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "support/LogCapture.h"
#include "support/ProductTestApp.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

using namespace std::chrono_literals;

using CScreenPoint = std::pair<std::int16_t, std::int16_t>;
using CRgb = std::array<std::uint8_t, 3>;

// The window a view opened: popups are made as children of their opener.
template <typename Window>
Window* windowOpenedBy(const CObject& opener)
{
    for (std::int32_t i = opener.getChildCount() - 1; i >= 0; --i) {
        auto* window = dynamic_cast<Window*>(opener.getChild(i));
        if (window && window->getAttrBool("is-root-view"))
            return window;
    }
    return nullptr;
}

CRgb colourAt(const CHeadlessFramebuffer& shot, std::int32_t x, std::int32_t y)
{
    const std::uint8_t* p = shot.pixel(x, y);
    return { p[0], p[1], p[2] };
}

// The editor open in the host's window, with the top-level windows the server showed before.
class EditorHostWindows : public CEditorHostTest {
protected:
    void SetUp() override
    {
        CEditorHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (withWindowManager) {
            if (!requireInstalled("openbox", "openbox"))
                return;
            windowManager = std::make_unique<CTestWindowManager>(server->name());
            ASSERT_TRUE(windowManager->started()) << windowManager->why();
        }
        ASSERT_TRUE(makeLocalEditor(editor));
        parent = parentFor(*editor.view);
        if (withWindowManager) {
            ASSERT_TRUE(pollFor([&] { return isManaged(parent); })) << "the window manager left the host's window alone";
        }
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        editor.hostLoop.run(400ms);
        user->sync();
        shownAtStart = shownTopLevels();
    }

    void TearDown() override
    {
        if (attached) {
            auto* display = dynamic_cast<CX11Platform*>(&CPlatform::get());
            ASSERT_NE(display, nullptr) << "the editor runs on the X11 back end";
            EXPECT_EQ(display->errorCount(), 0);
            EXPECT_EQ(editor.view->removed(), kResultOk);
            // A window manager takes its frames down a moment after their windows go.
            EXPECT_TRUE(pollFor([&] { return shownTopLevels() == shownAtStart; }))
                << "a window stayed open after the editor closed";
        }
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find("X11: error"), std::string::npos) << line;
    }

    // Asks the server until the condition holds, for at most `limit`, with `between` run
    // between two tries.
    template <typename Condition, typename Between>
    bool retryUntil(Condition condition, Between between, std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            user->sync();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            between();
        }
    }

    // Polls the server until the condition holds, without running the host's loop.
    template <typename Condition>
    bool pollFor(Condition condition, std::chrono::milliseconds limit = 3000ms)
    {
        return retryUntil(condition, [] { std::this_thread::sleep_for(20ms); }, limit);
    }

    // A window manager has taken the window on: it says so in WM_STATE.
    bool isManaged(xcb_window_t window)
    {
        xcb_connection_t* conn = user->connection();
        const xcb_atom_t state = user->intern("WM_STATE");
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, state, state, 0, 2), nullptr);
        const bool managed = reply && xcb_get_property_value_length(reply) >= 4;
        std::free(reply);
        return managed;
    }

    // The mapped children of the root window, in stacking order.
    std::vector<xcb_window_t> shownTopLevels() { return shownChildrenOf(user->connection(), user->root()); }

    // The windows shown now that were not when the editor had opened.
    std::vector<xcb_window_t> newWindows()
    {
        std::vector<xcb_window_t> added;
        for (const xcb_window_t window : shownTopLevels())
            if (std::find(shownAtStart.begin(), shownAtStart.end(), window) == shownAtStart.end())
                added.push_back(window);
        return added;
    }

    // Where a top-level window sits on the screen and its size.
    xcb_rectangle_t frameOf(xcb_window_t window) { return zel::test::frameOf(user->connection(), window); }

    // Moves a top-level window below the editor's, as a user does through the window manager
    // with a window that opens over the editor.
    void moveBelowTheEditor(xcb_window_t window)
    {
        const xcb_rectangle_t host = frameOf(parent);
        const std::uint32_t position[] = { std::uint32_t(host.x), std::uint32_t(host.y + host.height + 8) };
        xcb_configure_window(user->connection(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        user->sync();
        editor.hostLoop.run(200ms);
    }

    // A press and release of the left button at a point of the screen, with the time for the
    // editor to answer.
    void clickAt(CScreenPoint point)
    {
        user->movePointer(point.first, point.second);
        editor.hostLoop.run(100ms);
        user->click(1);
        editor.hostLoop.run(400ms);
        user->sync();
    }

    // A press of the left button at a point of the screen, a move downwards (upwards when
    // negative) in steps and the release.
    void dragBy(CScreenPoint from, std::int16_t down)
    {
        user->movePointer(from.first, from.second);
        editor.hostLoop.run(100ms);
        user->button(1, true);
        editor.hostLoop.run(100ms);
        for (int step = 1; step <= 10; ++step) {
            user->movePointer(from.first, std::int16_t(from.second + down * step / 10));
            editor.hostLoop.run(40ms);
        }
        user->button(1, false);
        editor.hostLoop.run(400ms);
        user->sync();
    }

    // A picture of the screen where a top-level window is, as the user sees it (with the
    // windows over it), left in the output folder.
    CHeadlessFramebuffer picture(xcb_window_t window, const std::string& name)
    {
        const xcb_rectangle_t frame = frameOf(window);
        CHeadlessFramebuffer shot;
        EXPECT_TRUE(user->grab(user->root(), frame.x, frame.y, frame.width, frame.height, shot)) << name;
        EXPECT_TRUE(writeFramebufferPng(windowTestOutputFolder() + "/" + name + ".png", shot)) << name;
        return shot;
    }

    // The centre of a view of a window of its own, on the screen.
    static CScreenPoint centreIn(const xcb_rectangle_t& window, const CView& view)
    {
        const CLayoutRect& box = view.getLastTotal();
        return { std::int16_t(window.x + std::lround(box.x + box.width / 2)),
                 std::int16_t(window.y + std::lround(box.y + box.height / 2)) };
    }

    // Opens the settings window with a click on its button: its only window, as the tree has it.
    CView* openSettings(xcb_window_t& shown)
    {
        clickAt(centreOf(*editor.view, "ui.main-window.settings-button"));
        const std::vector<xcb_window_t> added = newWindows();
        EXPECT_EQ(added.size(), 1u);
        shown = added.empty() ? 0 : added.front();
        const CView* opener = viewOf(*editor.view, "ui.main-window.settings-button");
        return opener ? windowOpenedBy<CView>(*opener) : nullptr;
    }

    // Picks a scheme as a user does: a click on the colour-scheme chooser of the settings window
    // (shown as `settingsWindow`) opens its list in a window of its own, a click on the
    // scheme's row picks it and closes the list.
    void pickScheme(CQuickPresetSelector& chooser, xcb_window_t settingsWindow, const char* scheme)
    {
        SCOPED_TRACE(scheme);
        clickAt(centreIn(frameOf(settingsWindow), chooser));
        auto* popup = windowOpenedBy<CWinDrag>(chooser);
        ASSERT_NE(popup, nullptr) << "the list did not open";
        std::vector<xcb_window_t> added = newWindows();
        std::erase(added, settingsWindow);
        ASSERT_EQ(added.size(), 1u) << "the list is a window of its own";
        const xcb_window_t listWindow = added.front();
        picture(listWindow, std::string("colour-scheme-list-") + scheme);

        auto* list = dynamic_cast<CTextView*>(popup->findObjectByPath(CString(".list")));
        ASSERT_NE(list, nullptr);
        CTextWrapper& rows = list->getWrapper();
        std::int32_t row = 0;
        while (row < rows.getParagraphCount() && str(rows.getParagraph(row).displayText) != scheme)
            ++row;
        ASSERT_LT(row, rows.getParagraphCount()) << "no such scheme in the list";

        const xcb_rectangle_t listFrame = frameOf(listWindow);
        const CLayoutRect& box = list->getLastTotal();
        const CTextParagraph& paragraph = rows.getParagraph(row);
        user->movePointer(std::int16_t(listFrame.x + std::lround(box.x + box.width / 2)),
                          std::int16_t(listFrame.y + std::lround(box.y + paragraph.y + paragraph.height / 2)));
        editor.hostLoop.run(150ms);
        EXPECT_EQ(rows.getHoveredParagraph(), row) << "the pointer is not over the scheme's row";
        user->click(1);
        editor.hostLoop.run(500ms);
        user->sync();
        EXPECT_EQ(windowOpenedBy<CWinDrag>(chooser), nullptr) << "the list stayed open";
        EXPECT_EQ(newWindows(), std::vector<xcb_window_t> { settingsWindow });
    }

    bool withWindowManager = false;
    std::unique_ptr<CTestWindowManager> windowManager;
    CLogCapture log;
    CLocalEditor editor;
    xcb_window_t parent = 0;
    bool attached = false;
    std::vector<xcb_window_t> shownAtStart;
};

TEST_F(EditorHostWindows, TheTopBarsButtonsOpenTheirWindowsAndASecondClickClosesThem)
{
    const struct {
        const char* button;
        const char* picture;
        std::uint16_t width, height;
        bool isDraggable;
    } cases[] = {
        { "ui.main-window.preset-manager-button", "preset-manager", 616, 240, true },
        { "ui.main-window.settings-button", "settings", 540, 274, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const CScreenPoint button = centreOf(*editor.view, c.button);
        CView* opener = viewOf(*editor.view, c.button);
        ASSERT_NE(opener, nullptr);

        clickAt(button);
        const std::vector<xcb_window_t> added = newWindows();
        ASSERT_EQ(added.size(), 1u) << "one window of its own opens";
        const xcb_rectangle_t frame = frameOf(added.front());
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        CView* window = windowOpenedBy<CView>(*opener);
        ASSERT_NE(window, nullptr);
        if (std::string(c.picture) == "preset-manager") {
            EXPECT_NE(dynamic_cast<CPresetManager*>(window), nullptr);
        }

        // Drawn: not black (beyond the frame's corners) and more than one fill.
        const CHeadlessFramebuffer shot = picture(added.front(), c.picture);
        ASSERT_EQ(shot.width, c.width);
        const CRgb panel = colourAt(shot, shot.width / 2, shot.height - 3);
        int black = 0, others = 0;
        for (std::int32_t y = 0; y < shot.height; ++y) {
            for (std::int32_t x = 0; x < shot.width; ++x) {
                const CRgb colour = colourAt(shot, x, y);
                black += colour == CRgb {} ? 1 : 0;
                others += colour != panel ? 1 : 0;
            }
        }
        EXPECT_LT(black, shot.width * shot.height / 50) << "a black window";
        EXPECT_GT(others, shot.width * shot.height / 20) << "an empty window";

        // A window over its button moves aside first: dragged down by its own frame's top edge
        // where it is draggable, else by the window manager.
        if (c.isDraggable) {
            dragBy({ std::int16_t(frame.x + frame.width / 2), std::int16_t(frame.y + 2) }, 150);
            EXPECT_EQ(frameOf(added.front()).y, frame.y + 150) << "the window did not follow the pointer";
        } else {
            moveBelowTheEditor(added.front());
        }
        clickAt(button);
        EXPECT_TRUE(newWindows().empty()) << "the second click leaves it open";
        EXPECT_EQ(windowOpenedBy<CView>(*opener), nullptr);
    }
}

// The editor and each window a user opens from it start without an unexpected line in the
// log: the settings, and from there the list of sizes, What's New and the colour editor; the
// preset manager from the top bar; and the message and error windows the editor shows for
// files it cannot read. Each window is looked at once it has painted, then closed.
TEST_F(EditorHostWindows, TheEditorAndEachOfItsWindowsStartWithoutAWordOutOfPlace)
{
    const auto expectQuietStart = [&](const char* what, CView* root, bool close) {
        SCOPED_TRACE(what);
        ASSERT_NE(root, nullptr) << "the window did not open";
        const CWindowRenderer* window = root->getWindow();
        ASSERT_NE(window, nullptr);
        for (int i = 0; i < 100 && window->getPaintCount() == 0; ++i)
            editor.hostLoop.run(20ms);
        EXPECT_GT(window->getPaintCount(), 0) << "the window has not painted";
        for (const std::string& line : log.lines())
            EXPECT_TRUE(isExpectedStartLine(line)) << line;
        log.clear();
        if (close) {
            ASSERT_EQ(messageOf(root->runEvent(CString("close-window"))), "");
            editor.hostLoop.run(100ms);
        }
    };
    expectQuietStart("the editor", viewOf(*editor.view, "ui.main-window"), false);

    xcb_window_t settingsWindow = 0;
    CView* settings = openSettings(settingsWindow);
    expectQuietStart("the settings", settings, false);
    ASSERT_NE(settings, nullptr);
    for (const char* opener : { ".ui-scale-selector2.button", ".whats-new-button", ".uicolor-editor-button" }) {
        auto* button = dynamic_cast<CView*>(settings->findObjectByPath(CString(opener)));
        ASSERT_NE(button, nullptr) << opener;
        clickAt(centreIn(frameOf(settingsWindow), *button));
        expectQuietStart(opener, windowOpenedBy<CView>(*button), true);
    }

    // The colour-scheme chooser's message for a scheme file it cannot read, and the error window.
    auto* chooser = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-selector")));
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(messageOf(chooser->runCommand(CString("error-preset-load"), nullptr)), "");
    expectQuietStart("the message window", windowOpenedBy<CView>(*chooser), true);
    CView* main = viewOf(*editor.view, "ui.main-window");
    main->showErrorPopup(CString("A file could not be read."), CString("Error"), true);
    expectQuietStart("the error window", windowOpenedBy<CView>(*main), true);

    const char* presetManager = "ui.main-window.preset-manager-button";
    moveBelowTheEditor(settingsWindow);
    clickAt(centreOf(*editor.view, presetManager));
    expectQuietStart("the preset manager", windowOpenedBy<CView>(*viewOf(*editor.view, presetManager)), false);
}

TEST_F(EditorHostWindows, ASchemePickedInTheSettingsWindowRepaintsTheEditor)
{
    const auto editorPanel = [&](const char* name) { return colourAt(picture(parent, name), 0, 0); };
    const CRgb panelBefore = editorPanel("editor-scheme-before");

    xcb_window_t settingsWindow = 0;
    CView* settings = openSettings(settingsWindow);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settingsWindow, 0u);
    moveBelowTheEditor(settingsWindow); // it would hide the editor's panel
    auto* chooser = dynamic_cast<CQuickPresetSelector*>(settings->findObjectByPath(CString(".uicolor-selector")));
    ASSERT_NE(chooser, nullptr);
    const std::string schemeBefore = str(chooser->getAttrString("title"));
    const auto settingsPanel = [&](const char* name) { return colourAt(picture(settingsWindow, name), 0, 0); };
    const CRgb settingsBefore = settingsPanel("settings-scheme-before");

    pickScheme(*chooser, settingsWindow, "Light");
    EXPECT_EQ(str(chooser->getAttrString("title")), "Light");
    const CRgb panelLight = editorPanel("editor-scheme-light");
    EXPECT_NE(panelLight, panelBefore) << "the editor kept its colours";
    EXPECT_GT(panelLight[0] + panelLight[1] + panelLight[2], panelBefore[0] + panelBefore[1] + panelBefore[2])
        << "a light panel";
    EXPECT_NE(settingsPanel("settings-scheme-light"), settingsBefore) << "the settings window kept its colours";

    // And back: the colours are the ones the editor opened with.
    pickScheme(*chooser, settingsWindow, schemeBefore.c_str());
    EXPECT_EQ(str(chooser->getAttrString("title")), schemeBefore);
    EXPECT_EQ(editorPanel("editor-scheme-back"), panelBefore);
    EXPECT_EQ(settingsPanel("settings-scheme-back"), settingsBefore);
}

// The settings and preset manager windows as dialogs of the host's window, with a window
// manager on the screen and without one.
class EditorHostDialogs : public EditorHostWindows, public ::testing::WithParamInterface<bool> {
protected:
    EditorHostDialogs() { withWindowManager = GetParam(); }

    // Runs the host's loop until the condition holds, for at most `limit`.
    template <typename Condition>
    bool waitFor(Condition condition, std::chrono::milliseconds limit = 3000ms)
    {
        return retryUntil(condition, [this] { editor.hostLoop.run(50ms); }, limit);
    }

    // The X window of the window a root view is shown in; 0 without one.
    static xcb_window_t nativeOf(const CView* root)
    {
        CWindowRenderer* window = root ? root->getWindow() : nullptr;
        CPlatformView* content = window ? window->getContentView() : nullptr;
        auto* platform = dynamic_cast<CX11Platform*>(&CPlatform::get());
        return content && content->window() && platform ? platform->nativeWindow(*content->window()) : 0;
    }

    // A window's place on the screen, wherever the window manager framed it.
    xcb_rectangle_t screenRectOf(xcb_window_t window)
    {
        xcb_connection_t* conn = user->connection();
        xcb_rectangle_t rect = frameOf(window);
        if (xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                conn, xcb_translate_coordinates(conn, window, user->root(), 0, 0), nullptr)) {
            rect.x = origin->dst_x;
            rect.y = origin->dst_y;
            std::free(origin);
        }
        return rect;
    }

    bool isShown(xcb_window_t window)
    {
        xcb_connection_t* conn = user->connection();
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    }

    bool isOverrideRedirect(xcb_window_t window)
    {
        xcb_connection_t* conn = user->connection();
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
        const bool overriding = attributes && attributes->override_redirect;
        std::free(attributes);
        return overriding;
    }

    std::vector<std::uint8_t> propertyBytes(xcb_window_t window, const char* name, xcb_atom_t& type)
    {
        xcb_connection_t* conn = user->connection();
        std::vector<std::uint8_t> bytes;
        type = XCB_NONE;
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(
                conn, xcb_get_property(conn, 0, window, user->intern(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr)) {
            type = reply->type;
            const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
            const int length = xcb_get_property_value_length(reply);
            bytes.assign(data, data + length);
            std::free(reply);
        }
        return bytes;
    }

    std::string textProperty(xcb_window_t window, const char* name, xcb_atom_t& type)
    {
        const std::vector<std::uint8_t> bytes = propertyBytes(window, name, type);
        return std::string(bytes.begin(), bytes.end());
    }

    std::vector<std::uint32_t> wordsProperty(xcb_window_t window, const char* name)
    {
        xcb_atom_t type = XCB_NONE;
        const std::vector<std::uint8_t> bytes = propertyBytes(window, name, type);
        std::vector<std::uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }

    // The centre of a view of the editor on the screen, wherever the host's window is.
    CScreenPoint editorPoint(const char* path)
    {
        const CView* view = viewOf(*editor.view, path);
        const xcb_rectangle_t host = screenRectOf(parent);
        if (!view)
            return { 0, 0 };
        const CLayoutRect& box = view->getLastTotal();
        return { std::int16_t(host.x + std::lround(box.x + box.width / 2)),
                 std::int16_t(host.y + std::lround(box.y + box.height / 2)) };
    }

    // Clicks the button and finds the window it opened: its root view and X window.
    std::pair<CView*, xcb_window_t> openFrom(const char* button)
    {
        clickAt(editorPoint(button));
        CView* root = nullptr;
        waitFor([&] {
            const CView* opener = viewOf(*editor.view, button);
            root = opener ? windowOpenedBy<CView>(*opener) : nullptr;
            return root && nativeOf(root) && isShown(nativeOf(root));
        });
        return { root, nativeOf(root) };
    }

    bool isOpenFrom(const char* button)
    {
        const CView* opener = viewOf(*editor.view, button);
        return opener && windowOpenedBy<CView>(*opener);
    }

    // What a window manager sends when the user closes a window by its title bar.
    void sendDelete(xcb_window_t window)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = user->intern("WM_PROTOCOLS");
        message.data.data32[0] = user->intern("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(user->connection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        user->sync();
    }

    xcb_window_t parentOf(xcb_window_t window)
    {
        xcb_connection_t* conn = user->connection();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
        const xcb_window_t found = tree ? tree->parent : xcb_window_t(XCB_NONE);
        std::free(tree);
        return found;
    }

    // The child of the root that holds the window: the window manager's frame, else itself.
    xcb_window_t topLevelOf(xcb_window_t window)
    {
        for (xcb_window_t up = parentOf(window); up != XCB_NONE && up != user->root(); up = parentOf(up))
            window = up;
        return window;
    }

    // The X window of the content of the window a root view is shown in, which takes its
    // keys; 0 without one.
    static xcb_window_t contentOf(const CView* root)
    {
        CWindowRenderer* window = root ? root->getWindow() : nullptr;
        CPlatformView* content = window ? window->getContentView() : nullptr;
        auto* platform = dynamic_cast<CX11Platform*>(&CPlatform::get());
        return content && platform ? platform->nativeWindow(*content) : 0;
    }

    // A point of the window manager's title bar over a framed window: at `across` of its
    // width, in the middle of its height.
    CScreenPoint titleBarPoint(xcb_window_t window, double across)
    {
        const xcb_rectangle_t frame = screenRectOf(topLevelOf(window));
        const xcb_rectangle_t client = screenRectOf(window);
        return { std::int16_t(frame.x + std::lround(frame.width * across)), std::int16_t((frame.y + client.y) / 2) };
    }

    // Closes the window as its user closes it by the window manager: a click on the close
    // button at the right end of its title bar, or without a window manager the request a
    // window manager sends then.
    void closeByTheWindowManager(xcb_window_t window)
    {
        if (!withWindowManager) {
            sendDelete(window);
            return;
        }
        const xcb_rectangle_t frame = screenRectOf(topLevelOf(window));
        const xcb_rectangle_t client = screenRectOf(window);
        const int barHeight = client.y - frame.y;
        clickAt({ std::int16_t(frame.x + frame.width - barHeight / 2 - 1), std::int16_t(frame.y + barHeight / 2) });
    }

    // Drags the window up or down as its user does: by the window manager's title bar, or
    // without one by the window's own frame at `ownHandle`.
    void moveVertically(xcb_window_t window, CScreenPoint ownHandle, std::int16_t down)
    {
        dragBy(withWindowManager ? titleBarPoint(window, 0.4) : ownHandle, down);
    }

    void expectWholeOnScreen(xcb_window_t window, const char* what)
    {
        const xcb_rectangle_t rect = screenRectOf(window);
        EXPECT_GE(rect.x, 0) << what;
        EXPECT_GE(rect.y, 0) << what;
        EXPECT_LE(rect.x + rect.width, kScreenWidth) << what;
        EXPECT_LE(rect.y + rect.height, kScreenHeight) << what;
    }

    static constexpr int kScreenWidth = 1024;
    static constexpr int kScreenHeight = 768;
};

TEST_P(EditorHostDialogs, SecondaryWindowsAreTitledDialogsOfTheHostClosedByTheWindowManagerOrEscape)
{
    const struct {
        const char* button;
        const char* title;
        bool byEscape;
    } cases[] = {
        { "ui.main-window.settings-button", "Plinkar \u2013 Settings", false },
        { "ui.main-window.preset-manager-button", "Plinkar \u2013 Preset Manager", true },
        { "ui.main-window.settings-button", "Plinkar \u2013 Settings", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.byEscape ? " closed by Escape" : " closed by the window manager"));
        const auto [root, window] = openFrom(c.button);
        ASSERT_NE(window, 0u) << "no window opened";

        EXPECT_FALSE(isOverrideRedirect(window)) << "a window manager must be able to manage it";
        xcb_atom_t type = XCB_NONE;
        EXPECT_EQ(textProperty(window, "_NET_WM_NAME", type), c.title);
        EXPECT_EQ(type, user->intern("UTF8_STRING"));
        EXPECT_EQ(textProperty(window, "WM_NAME", type), c.title);
        EXPECT_EQ(wordsProperty(window, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t> { parent });
        EXPECT_EQ(wordsProperty(window, "WM_PROTOCOLS"), std::vector<std::uint32_t> { user->intern("WM_DELETE_WINDOW") });
        EXPECT_EQ(wordsProperty(window, "_NET_WM_WINDOW_TYPE"),
                  std::vector<std::uint32_t> { user->intern("_NET_WM_WINDOW_TYPE_DIALOG") });
        expectWholeOnScreen(window, "the window");
        if (withWindowManager) {
            EXPECT_NE(parentOf(window), user->root()) << "the window manager did not frame it";
            EXPECT_TRUE(pollFor([&] { return isManaged(window); })) << "the window manager did not take it on";
        }
        EXPECT_TRUE(waitFor([&] { return user->inputFocus() == contentOf(root); }))
            << "the window's content did not get the keyboard";

        if (c.byEscape) {
            // Keys reach the window that has the keyboard, wherever the pointer is.
            user->movePointer(2, 760);
            editor.hostLoop.run(100ms);
            user->tap(0xff1b); // Escape
        } else {
            closeByTheWindowManager(window);
        }
        EXPECT_TRUE(waitFor([&] { return !isOpenFrom(c.button); })) << "the window stayed open";
        EXPECT_FALSE(isShown(window));
        // The button knows: one click opens the window again, and the next closes it.
        const auto reopened = openFrom(c.button);
        EXPECT_NE(reopened.second, 0u) << "the button still takes the window for open";
        clickAt(editorPoint(c.button));
        EXPECT_TRUE(waitFor([&] { return !isOpenFrom(c.button); }));
    }
}

TEST_P(EditorHostDialogs, TheMovedSettingsWindowOpensItsListUnderItsFieldAndTheColourEditor)
{
    const auto [settings, window] = openFrom("ui.main-window.settings-button");
    ASSERT_NE(window, 0u);
    auto* chooser = dynamic_cast<CQuickPresetSelector*>(settings->findObjectByPath(CString(".uicolor-selector")));
    ASSERT_NE(chooser, nullptr);

    // Dragged by its frame's left margin or the window manager's title bar, towards the
    // screen's middle, where the list has room under its field.
    const xcb_rectangle_t before = screenRectOf(window);
    const std::int16_t by = before.y > kScreenHeight / 3 ? -120 : 120;
    moveVertically(window, { std::int16_t(before.x + 3), std::int16_t(before.y + before.height / 2) }, by);
    ASSERT_TRUE(waitFor([&] { return screenRectOf(window).y == before.y + by; }))
        << "the window did not follow the pointer: at y " << screenRectOf(window).y << ", was " << before.y;
    picture(window, "settings-moved");

    const auto listWindow = [&]() -> xcb_window_t {
        const CView* popup = windowOpenedBy<CWinDrag>(*chooser);
        return popup ? nativeOf(popup) : 0;
    };
    const auto openList = [&] {
        clickAt(centreIn(screenRectOf(window), *chooser));
        return waitFor([&] { return listWindow() && isShown(listWindow()); });
    };
    ASSERT_TRUE(openList()) << "the list did not open";
    picture(user->root(), withWindowManager ? "settings-list-screen-window-manager" : "settings-list-screen");
    const xcb_window_t list = listWindow();
    EXPECT_TRUE(isOverrideRedirect(list));
    EXPECT_EQ(wordsProperty(list, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::uint32_t> { user->intern("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") });
    const xcb_rectangle_t field = screenRectOf(window);
    const CLayoutRect& box = chooser->getLastTotal();
    const xcb_rectangle_t listRect = screenRectOf(list);
    EXPECT_NEAR(listRect.y, field.y + box.y + box.height, 4.0) << "the list is not under its field";
    EXPECT_NEAR(listRect.x + listRect.width / 2.0, field.x + box.x + box.width / 2, 4.0);

    // Escape closes the list, and only the list.
    user->tap(0xff1b);
    EXPECT_TRUE(waitFor([&] { return listWindow() == 0; })) << "Escape left the list open";
    EXPECT_TRUE(isShown(window));

    // So does a click beside it, in the settings window.
    ASSERT_TRUE(openList());
    clickAt({ std::int16_t(field.x + 3), std::int16_t(field.y + field.height - 3) });
    EXPECT_TRUE(waitFor([&] { return listWindow() == 0; })) << "a click beside the list left it open";
    EXPECT_TRUE(isShown(window));

    // The colour editor opens from it as a dialog of its own, named for what it edits.
    const auto* editButton = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(editButton, nullptr);
    clickAt(centreIn(screenRectOf(window), *editButton));
    xcb_window_t colours = 0;
    ASSERT_TRUE(waitFor([&] {
        const CView* opened = windowOpenedBy<CView>(*editButton);
        colours = opened ? nativeOf(opened) : 0;
        return colours && isShown(colours);
    })) << "the colour editor did not open";
    xcb_atom_t type = XCB_NONE;
    EXPECT_EQ(textProperty(colours, "_NET_WM_NAME", type), "Plinkar \u2013 Color Scheme");
    closeByTheWindowManager(colours);
    EXPECT_TRUE(waitFor([&] { return windowOpenedBy<CView>(*editButton) == nullptr; })) << "the colour editor stayed open";
}

TEST_P(EditorHostDialogs, AnEditorAtTheScreensCornerOpensItsWindowsOnTheScreen)
{
    // The host's window moved into the bottom-right corner, as a user may put it.
    const std::uint32_t corner[] = { kScreenWidth - 490, kScreenHeight - 200 };
    xcb_configure_window(user->connection(), parent, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
    ASSERT_TRUE(waitFor([&] { return screenRectOf(parent).x > kScreenWidth / 2; })) << "the host did not move";
    editor.hostLoop.run(200ms);

    for (const char* button : { "ui.main-window.settings-button", "ui.main-window.preset-manager-button" }) {
        SCOPED_TRACE(button);
        const auto [root, window] = openFrom(button);
        ASSERT_NE(window, 0u);
        expectWholeOnScreen(window, button);
        // Next to the editor, above it as the screen ends below, with the editor's buttons in view.
        const xcb_rectangle_t host = screenRectOf(parent);
        const xcb_rectangle_t own = screenRectOf(window);
        EXPECT_LE(own.y + own.height, host.y) << "the window hides the editor";
        EXPECT_GE(own.y + own.height, host.y - 40) << "the window is far from the editor";
        EXPECT_GT(own.x + own.width, host.x);
        closeByTheWindowManager(window);
        EXPECT_TRUE(waitFor([&] { return !isOpenFrom(button); }));
    }
}

TEST_P(EditorHostDialogs, TheHistoryListShowsTheEditsAndAPickGoesBackToOne)
{
    IEditController& controller = *editor.controller;
    const ParamID residue = parameterIdByTitle(controller, u"Residue");
    const ParamID bypass = parameterIdByTitle(controller, u"Bypass");
    const CView* undoButton = viewOf(*editor.view, "ui.main-window.history.button-undo");
    ASSERT_NE(undoButton, nullptr);
    // Three edits, each waited for until the history has it (the undo button follows).
    const char* edits[] = { "ui.main-window.clipper-panel.residue", "ui.main-window.out-panel.bypass",
                            "ui.main-window.clipper-panel.residue" };
    for (const char* button : edits) {
        const auto* list = dynamic_cast<CValueList*>(
            viewOf(*editor.view, "ui.main-window.history")->findObjectByPath(CString(".history-list")));
        ASSERT_NE(list, nullptr);
        const std::int32_t entries = list->getCount();
        clickAt(editorPoint(button));
        ASSERT_TRUE(waitFor([&] { return list->getCount() == entries + 1 && !undoButton->getAttrBool("is-disabled"); }))
            << button << " made no history entry";
    }
    ASSERT_EQ(controller.getParamNormalized(residue), 0.0);
    ASSERT_EQ(controller.getParamNormalized(bypass), 1.0);

    const CView* select = viewOf(*editor.view, "ui.main-window.history.button-select");
    ASSERT_NE(select, nullptr);
    clickAt(editorPoint("ui.main-window.history.button-select"));
    const auto listWindow = [&]() -> xcb_window_t {
        const CView* popup = windowOpenedBy<CWinDrag>(*select);
        return popup ? nativeOf(popup) : 0;
    };
    ASSERT_TRUE(waitFor([&] { return listWindow() && isShown(listWindow()); })) << "the list did not open";
    // It stays open for the user to read and pick.
    editor.hostLoop.run(500ms);
    const xcb_window_t shown = listWindow();
    ASSERT_NE(shown, 0u) << "the list closed by itself";
    ASSERT_TRUE(isShown(shown));
    picture(shown, "history-list");

    const CView* popup = windowOpenedBy<CWinDrag>(*select);
    auto* rows = popup ? dynamic_cast<CTextView*>(popup->findObjectByPath(CString(".list"))) : nullptr;
    ASSERT_NE(rows, nullptr);
    CTextWrapper& text = rows->getWrapper();
    ASSERT_EQ(text.getParagraphCount(), 4) << "the start and the three edits";
    EXPECT_EQ(str(text.getParagraph(0).displayText), "Undo history start");

    // A pick of the first edit goes back to just after it: Residue on, Bypass off again.
    const xcb_rectangle_t frame = screenRectOf(shown);
    const CLayoutRect& box = rows->getLastTotal();
    const CTextParagraph& first = text.getParagraph(1);
    clickAt({ std::int16_t(frame.x + std::lround(box.x + box.width / 2)),
              std::int16_t(frame.y + std::lround(box.y + first.y + first.height / 2)) });
    EXPECT_TRUE(waitFor([&] { return listWindow() == 0; })) << "the pick left the list open";
    EXPECT_TRUE(waitFor([&] {
        return controller.getParamNormalized(residue) == 1.0 && controller.getParamNormalized(bypass) == 0.0;
    })) << "the pick did not go back to the first edit";
    EXPECT_TRUE(waitFor([&] { return select->getAttrInt("selected-item") == 1; }));
}

INSTANTIATE_TEST_SUITE_P(, EditorHostDialogs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

} // namespace
} // namespace zel::test
