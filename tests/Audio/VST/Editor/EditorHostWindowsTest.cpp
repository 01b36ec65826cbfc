// The editor's own windows on a private X server, used as a user does with XTest: the top
// bar's buttons open the preset manager and the settings window as windows of their own and
// close them on a second click, and a scheme picked from the settings window's colour-scheme
// list repaints the editor and the settings window in that scheme. The settings and preset
// manager windows are dialogs of the host's window, on a bare server and with a window manager:
// titled, given the keyboard, closed by the window manager or Escape, moved by their frame or
// the manager's title bar, whole on the screen beside the editor, and the lists they open sit
// under their fields and close on Escape or a click beside them. The history list shows the
// undo steps, and a pick goes back to one. The preset manager's rename box covers the row it
// renames. A dialog opened from a dialog (the colour editor, its colour presets and its
// messages) is a dialog of that window and opens beside it; the keyboard stays with a dialog's
// content when its title bar is clicked and goes back to its opener when it closes.

#include "EditorHostFixture.h"
#include "support/PngWriter.h"

#include "Core/AppData.h"
#include "Core/String.h"
#include "Core/TextMarkup.h"
#include "Platform/X11/TestWindowManager.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Windows/CPresetManager.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewArea.h"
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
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
            ASSERT_TRUE(pollFor([&] { return isManaged(*user, parent); })) << "the window manager left the host's window alone";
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
        xcb_rectangle_t frame = frameOf(window);
        xcb_connection_t* conn = user->connection();
        if (xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                conn, xcb_translate_coordinates(conn, window, user->root(), 0, 0), nullptr)) {
            frame.x = origin->dst_x; // inside a window manager's frame too
            frame.y = origin->dst_y;
            std::free(origin);
        }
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
        { "ui.main-window.settings-button", "settings", 540, 326, false },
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

// The user opens a file dialog and leaves it open, then the host closes the editor: the dialog
// program ends with it, also one that ignores SIGTERM, and it and its waiting process of ours
// are reaped, nothing left on the screen.
TEST_F(EditorHostWindows, ClosingTheEditorEndsTheFileDialogItOpened)
{
    for (const bool ignoringTerm : { false, true }) {
        SCOPED_TRACE(ignoringTerm ? "a dialog program that ignores SIGTERM" : "a dialog program");
        fileDialog.answer({ CStandInProgram::leftOpen(ignoringTerm) });
        const std::size_t openedBefore = fileDialog.openRuns().size();
        clickAt(centreOf(*editor.view, "ui.main-window.preset-manager-button"));
        const CView* opener = viewOf(*editor.view, "ui.main-window.preset-manager-button");
        CView* manager = opener ? windowOpenedBy<CView>(*opener) : nullptr;
        ASSERT_NE(manager, nullptr) << "the preset manager did not open";
        const std::vector<xcb_window_t> shown = newWindows();
        ASSERT_EQ(shown.size(), 1u);
        const auto* load = dynamic_cast<CView*>(manager->findObjectByPath(CString(".c.banks.buttons.load")));
        ASSERT_NE(load, nullptr);
        clickAt(centreIn(frameOf(shown.front()), *load));
        ASSERT_TRUE(retryUntil([&] { return fileDialog.openRuns().size() > openedBefore; },
                               [this] { editor.hostLoop.run(50ms); }, 10s))
            << "the file dialog did not open";
        const pid_t dialog = fileDialog.openRuns().back();
        const pid_t waiter = parentProcessOf(dialog);
        ASSERT_GT(waiter, 0);

        ASSERT_EQ(editor.view->removed(), kResultOk);
        EXPECT_TRUE(isGoneAndReaped(dialog)) << "the dialog program outlives the editor";
        EXPECT_TRUE(isGoneAndReaped(waiter)) << "the process that waited for it is left to reap";
        // The editor opens again for the next round and the checks at the end.
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        editor.hostLoop.run(300ms);
    }
}

// A bank file that the preset manager cannot load, chosen through the file dialog: the error
// window it opens says why, for a file that is missing (naming it) and one that holds no bank.
TEST_F(EditorHostWindows, TheMessageOfABankFileThatCannotBeLoadedSaysWhy)
{
    clickAt(centreOf(*editor.view, "ui.main-window.preset-manager-button"));
    const CView* opener = viewOf(*editor.view, "ui.main-window.preset-manager-button");
    CView* manager = opener ? windowOpenedBy<CView>(*opener) : nullptr;
    ASSERT_NE(manager, nullptr) << "the preset manager did not open";
    const std::vector<xcb_window_t> shown = newWindows();
    ASSERT_EQ(shown.size(), 1u);
    const auto* load = dynamic_cast<CView*>(manager->findObjectByPath(CString(".c.banks.buttons.load")));
    ASSERT_NE(load, nullptr);

    const struct {
        const char* file;
        const char* contents; // null: no such file
        const char* cause;
    } cases[] = {
        { "missing.cbf", nullptr, "Unable to open file '%s' for reading (error 2" },
        { "not a bank.cbf", "not a bank", "Invalid ID encountered when reading compressed data" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = fileDialog.folder() + c.file;
        if (c.contents)
            std::ofstream(file) << c.contents;
        fileDialog.answer({ { file + "\n", 0 } });
        clickAt(centreIn(frameOf(shown.front()), *load));
        CView* message = nullptr;
        ASSERT_TRUE(retryUntil([&] { return (message = windowOpenedBy<CView>(*manager)) != nullptr; },
                               [this] { editor.hostLoop.run(50ms); }, 10s))
            << "no error window opened";
        EXPECT_EQ(str(message->getAttrString("title")), "Bank file load");
        const std::string text = str(unescapeMarkup(message->getAttrString("title-message")));
        char expected[512];
        std::snprintf(expected, sizeof expected, c.cause, file.c_str());
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        for (const xcb_window_t window : newWindows())
            if (window != shown.front())
                picture(window, std::string("preset-manager-error-") + (c.contents ? "not-a-bank" : "missing"));
        ASSERT_EQ(messageOf(message->runEvent(CString("close-window"))), "");
    }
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

    static bool listWindowOpen(const CView& opener) { return windowOpenedBy<CWinDrag>(opener) != nullptr; }

    // Laid out, visible and not clipped away: the user sees the view.
    static bool isShownToUser(const CView& view)
    {
        return view.area && view.area->isEffectivelyVisible() && !view.area->getDeliveredClip().isEmpty();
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
        EXPECT_EQ(textProperty(window, "WM_CLASS", type), std::string("plinkar\0Plinkar\0", 16));
        EXPECT_EQ(type, XCB_ATOM_STRING);
        EXPECT_EQ(wordsProperty(window, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t> { parent });
        EXPECT_EQ(wordsProperty(window, "WM_PROTOCOLS"),
                  (std::vector<std::uint32_t> { user->intern("WM_DELETE_WINDOW"), user->intern("WM_TAKE_FOCUS") }));
        const std::vector<std::uint32_t> hints = wordsProperty(window, "WM_HINTS");
        EXPECT_TRUE(hints.size() >= 2 && (hints[0] & 1u) && hints[1] == 1u) << "the window does not ask for the keyboard";
        EXPECT_EQ(wordsProperty(window, "_NET_WM_WINDOW_TYPE"),
                  std::vector<std::uint32_t> { user->intern("_NET_WM_WINDOW_TYPE_DIALOG") });
        expectWholeOnScreen(window, "the window");
        if (withWindowManager) {
            EXPECT_NE(parentOf(window), user->root()) << "the window manager did not frame it";
            EXPECT_TRUE(pollFor([&] { return isManaged(*user, window); })) << "the window manager did not take it on";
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

// A dialog opened from a dialog keeps clear of both: the colour editor, opened from a settings
// window the user moved beside the editor, covers neither of them (nor the editor's gear) and
// is wholly on the screen; opened from the settings window where it opened, with no such place
// on the screen, it still leaves the editor and the button that opened it in view.
TEST_P(EditorHostDialogs, TheColourEditorOpensBesideTheSettingsWindowAndTheEditor)
{
    // The host's window at the screen's top-left corner, where a window manager may not have
    // put it.
    const std::uint32_t corner[] = { std::uint32_t(kHostWindowX), std::uint32_t(kHostWindowY) };
    xcb_configure_window(user->connection(), parent, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
    ASSERT_TRUE(waitFor([&] { return screenRectOf(topLevelOf(parent)).y < 100; })) << "the host did not move";
    const auto [settings, window] = openFrom("ui.main-window.settings-button");
    ASSERT_NE(window, 0u);
    const auto* editButton = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(editButton, nullptr);
    const auto overlap = [](const xcb_rectangle_t& a, const xcb_rectangle_t& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    for (const bool moved : { false, true }) {
        SCOPED_TRACE(moved ? "the settings window moved beside the editor" : "the settings window where it opened");
        if (moved) {
            // By its frame's left margin or the window manager's title bar, rightwards and up.
            const xcb_rectangle_t host = screenRectOf(topLevelOf(parent));
            const xcb_rectangle_t before = screenRectOf(window);
            const CScreenPoint handle = withWindowManager
                ? titleBarPoint(window, 0.3)
                : CScreenPoint { std::int16_t(before.x + 3), std::int16_t(before.y + before.height / 2) };
            const std::int16_t right = std::int16_t(host.x + host.width + 12 - screenRectOf(topLevelOf(window)).x);
            const std::int16_t up = std::int16_t(host.y - screenRectOf(topLevelOf(window)).y);
            user->movePointer(handle.first, handle.second);
            editor.hostLoop.run(100ms);
            user->button(1, true);
            editor.hostLoop.run(100ms);
            for (int step = 1; step <= 10; ++step) {
                user->movePointer(std::int16_t(handle.first + right * step / 10),
                                  std::int16_t(handle.second + up * step / 10));
                editor.hostLoop.run(40ms);
            }
            user->button(1, false);
            ASSERT_TRUE(waitFor([&] { return screenRectOf(window).x == before.x + right; }))
                << "the settings window did not follow the pointer";
        }
        clickAt(centreIn(screenRectOf(window), *editButton));
        xcb_window_t colours = 0;
        ASSERT_TRUE(waitFor([&] {
            const CView* opened = windowOpenedBy<CView>(*editButton);
            colours = opened ? nativeOf(opened) : 0;
            return colours && isShown(colours) && (!withWindowManager || topLevelOf(colours) != colours);
        })) << "the colour editor did not open";
        editor.hostLoop.run(200ms);
        picture(user->root(), std::string("colour-editor-beside-settings") + (moved ? "-moved" : "")
                                  + (withWindowManager ? "-window-manager" : ""));
        const xcb_rectangle_t colourFrame = screenRectOf(topLevelOf(colours));
        const xcb_rectangle_t settingsFrame = screenRectOf(topLevelOf(window));
        const xcb_rectangle_t editorFrame = screenRectOf(topLevelOf(parent));
        expectWholeOnScreen(topLevelOf(colours), "the colour editor");
        EXPECT_FALSE(overlap(colourFrame, editorFrame)) << "the colour editor covers the editor";
        const CLayoutRect& box = editButton->getLastTotal();
        const xcb_rectangle_t settingsRect = screenRectOf(window);
        const xcb_rectangle_t button { std::int16_t(settingsRect.x + box.x), std::int16_t(settingsRect.y + box.y),
                                       std::uint16_t(box.width), std::uint16_t(box.height) };
        EXPECT_FALSE(overlap(colourFrame, button)) << "the colour editor covers the button that opened it";
        if (moved) {
            EXPECT_FALSE(overlap(colourFrame, settingsFrame)) << "the colour editor covers the settings window";
        }
        closeByTheWindowManager(colours);
        EXPECT_TRUE(waitFor([&] { return windowOpenedBy<CView>(*editButton) == nullptr; }))
            << "the colour editor stayed open";
    }
}

// Every pixel of a window the editor opens is its own: on a screen filled with a colour that
// none of them shows, What's New, the colour-scheme list and a question of the preset manager
// ("Set as Default?", drawn as "Delete bank?" is) keep none of it once drawn, and where their
// frames are clear (the band above a frame's rim, the list's rounded corners) they show their
// own colour, not what the renderer's memory held before.
TEST_P(EditorHostDialogs, TheEditorsWindowsPaintEveryPixel)
{
    // The user's own window fills the screen under every other one.
    xcb_connection_t* conn = user->connection();
    const xcb_window_t fill = xcb_generate_id(conn);
    const CRgb magenta { 0xFF, 0x00, 0xFF };
    const std::uint32_t values[] = { 0xFF00FF, 1 };
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, fill, user->root(), 0, 0, kScreenWidth, kScreenHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const std::uint32_t bottom[] = { XCB_STACK_MODE_BELOW };
    xcb_map_window(conn, fill);
    xcb_configure_window(conn, fill, XCB_CONFIG_WINDOW_STACK_MODE, bottom);
    user->sync();
    struct CFillGone {
        CX11TestClient& user;
        xcb_window_t fill;
        ~CFillGone()
        {
            xcb_destroy_window(user.connection(), fill);
            user.sync();
        }
    } fillGone { *user, fill };

    const struct {
        const char* opener; // in the editor
        const char* button; // in the window it opens
        bool isList;
        std::int32_t clearRows; // above the frame's rim
        const char* picture;
    } cases[] = {
        { "ui.main-window.settings-button", ".whats-new-button", false, 3, "painted-whats-new" },
        { "ui.main-window.settings-button", ".uicolor-selector", true, 0, "painted-colour-scheme-list" },
        { "ui.main-window.preset-manager-button", ".c.presets.buttons.set-default", false, 3, "painted-question" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const auto [root, window] = openFrom(c.opener);
        ASSERT_NE(window, 0u);
        const auto* button = dynamic_cast<CView*>(root->findObjectByPath(CString(c.button)));
        ASSERT_NE(button, nullptr);
        const auto openedWindow = [&]() -> CView* {
            return c.isList ? windowOpenedBy<CWinDrag>(*button) : windowOpenedBy<CView>(*button);
        };
        clickAt(centreIn(screenRectOf(window), *button));
        CView* opened = nullptr;
        ASSERT_TRUE(waitFor([&] {
            opened = openedWindow();
            return opened && nativeOf(opened) && isShown(nativeOf(opened));
        })) << "the window did not open";

        // Drawn once the screen shows none of the fill; a pixel never drawn keeps it for good.
        CHeadlessFramebuffer shot;
        int kept = -1;
        waitFor([&] {
            const xcb_rectangle_t rect = screenRectOf(nativeOf(opened));
            kept = -1;
            if (!user->grab(user->root(), rect.x, rect.y, rect.width, rect.height, shot))
                return false;
            kept = 0;
            for (std::int32_t y = 0; y < shot.height; ++y)
                for (std::int32_t x = 0; x < shot.width; ++x)
                    kept += colourAt(shot, x, y) == magenta ? 1 : 0;
            return kept == 0;
        });
        EXPECT_TRUE(writeFramebufferPng(
            windowTestOutputFolder() + "/" + c.picture + (withWindowManager ? "-window-manager" : "") + ".png", shot));
        EXPECT_EQ(kept, 0) << "pixels of the screen show through the window";
        const std::int32_t own = opened->getBaseColorRgb();
        ASSERT_GE(own, 0);
        const CRgb ownColour { std::uint8_t(own >> 16), std::uint8_t(own >> 8), std::uint8_t(own) };
        EXPECT_EQ(colourAt(shot, 0, 0), ownColour) << "the corner";
        int foreign = 0;
        for (std::int32_t y = 0; y < c.clearRows; ++y)
            for (std::int32_t x = 0; x < shot.width; ++x)
                foreign += colourAt(shot, x, y) == ownColour ? 0 : 1;
        EXPECT_EQ(foreign, 0) << "pixels of the band above the frame's rim";

        if (c.isList)
            user->tap(0xff1b); // Escape
        else
            closeByTheWindowManager(nativeOf(opened));
        EXPECT_TRUE(waitFor([&] { return !openedWindow(); })) << "the window stayed open";
        closeByTheWindowManager(window);
        EXPECT_TRUE(waitFor([&] { return !isOpenFrom(c.opener); }));
    }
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

// A new shared bank opens the rename box over its own row alone; the name typed there and
// accepted with Return names the bank.
TEST_P(EditorHostDialogs, ThePresetManagersRenameBoxCoversTheRowItRenames)
{
    // The shared banks as they were: the test adds one.
    const CAppDataEntryGuard restore("shared-banks");

    const auto [manager, window] = openFrom("ui.main-window.preset-manager-button");
    ASSERT_NE(window, 0u);
    auto* banks = dynamic_cast<CTextView*>(manager->findObjectByPath(CString(".c.banks.frame.list")));
    const auto* add = dynamic_cast<const CView*>(manager->findObjectByPath(CString(".c.banks.buttons.add")));
    ASSERT_TRUE(banks && add);
    ASSERT_TRUE(waitFor([&] { return user->inputFocus() == contentOf(manager); })) << "the window has no keyboard";
    CTextWrapper& rows = banks->getWrapper();
    const std::int32_t added = rows.getParagraphCount();

    clickAt(centreIn(screenRectOf(window), *add));
    const CView* box = nullptr;
    ASSERT_TRUE(waitFor([&] {
        box = dynamic_cast<const CView*>(banks->findObjectByPath(CString(".temp-editbox")));
        return box && box->getLastTotal().height > 0.0 && rows.getParagraphCount() == added + 1;
    })) << "no rename box opened";
    picture(window, "preset-manager-rename");

    // The row: across the list inside its side borders, as high as the row.
    const CLayoutRect& list = banks->getLastTotal();
    const CLayoutRect& covered = box->getLastTotal();
    const CTextParagraph& row = rows.getParagraph(added);
    const double top = list.y + banks->area->value(CViewArea::InnerBorderTop) + row.y;
    EXPECT_NEAR(covered.y, top, 0.5);
    EXPECT_NEAR(covered.height, row.height, 0.5);
    EXPECT_NEAR(covered.x, list.x + banks->area->value(CViewArea::InnerBorderLeft), 0.5);
    EXPECT_NEAR(covered.x + covered.width, list.x + list.width - banks->area->value(CViewArea::InnerBorderRight), 0.5);

    user->key(0xffe1, true); // Shift
    user->tap(0x6d);         // "M"
    user->key(0xffe1, false);
    for (const std::uint32_t keysym : { 0x69u, 0x6eu, 0x65u, 0xff0du }) // "ine", Return
        user->tap(keysym);
    EXPECT_TRUE(waitFor([&] { return str(rows.getParagraph(added).displayText) == "Mine"; }))
        << "the bank was not renamed: " << str(rows.getParagraph(added).displayText);
    EXPECT_TRUE(waitFor([&] { return banks->findObjectByPath(CString(".temp-editbox")) == nullptr; }))
        << "the box stayed open";
}

// Twenty edits make a history longer than the list shows at once: the list shows whole rows,
// opens with the current step in view, every step can be reached by the wheel, the keys and
// the scroll bar, and Return picks the step the keys reached.
TEST_P(EditorHostDialogs, EveryStepOfALongHistoryCanBeReached)
{
    const auto* history = dynamic_cast<CValueList*>(
        viewOf(*editor.view, "ui.main-window.history")->findObjectByPath(CString(".history-list")));
    ASSERT_NE(history, nullptr);
    const CView* select = viewOf(*editor.view, "ui.main-window.history.button-select");
    ASSERT_NE(select, nullptr);
    const std::int32_t before = history->getCount();
    const CScreenPoint residue = editorPoint("ui.main-window.clipper-panel.residue");
    user->movePointer(residue.first, residue.second);
    for (std::int32_t edit = 1; edit <= 20; ++edit) {
        user->click(1);
        ASSERT_TRUE(waitFor([&] { return history->getCount() == before + edit; })) << "edit " << edit << " made no step";
    }
    const std::int32_t steps = history->getCount();
    ASSERT_TRUE(waitFor([&] { return select->getAttrInt("selected-item") == steps - 1; }));

    clickAt(editorPoint("ui.main-window.history.button-select"));
    const CView* popup = nullptr;
    ASSERT_TRUE(waitFor([&] {
        popup = windowOpenedBy<CWinDrag>(*select);
        return popup && nativeOf(popup) && isShown(nativeOf(popup));
    })) << "the list did not open";
    auto* rows = dynamic_cast<CTextView*>(popup->findObjectByPath(CString(".list")));
    ASSERT_NE(rows, nullptr);
    CTextWrapper& text = rows->getWrapper();
    ASSERT_EQ(text.getParagraphCount(), steps);
    const xcb_window_t shown = nativeOf(popup);

    // The rows the list shows now, each whole.
    const auto visibleRows = [&] {
        const CLayoutRect& clip = rows->area->getDeliveredClip();
        const CLayoutRect& box = rows->getLastTotal();
        std::vector<std::int32_t> whole;
        for (std::int32_t i = 0; i < text.getParagraphCount(); ++i) {
            const CTextParagraph& row = text.getParagraph(i);
            const double top = box.y + row.y, bottom = top + row.height;
            if (bottom > clip.y + 0.5 && top < clip.y + clip.height - 0.5) {
                EXPECT_GE(top, clip.y - 0.5) << "row " << i << " is cut at the top";
                EXPECT_LE(bottom, clip.y + clip.height + 0.5) << "row " << i << " is cut at the bottom";
                whole.push_back(i);
            }
        }
        return whole;
    };
    const auto inView = [&](std::int32_t row) {
        const std::vector<std::int32_t> rowsShown = visibleRows();
        return std::find(rowsShown.begin(), rowsShown.end(), row) != rowsShown.end();
    };
    ASSERT_TRUE(waitFor([&] { return inView(steps - 1); })) << "the current step is out of view";
    picture(shown, "history-list-long");
    const std::size_t page = visibleRows().size();
    EXPECT_GE(page, 8u);
    EXPECT_LT(page, std::size_t(steps)) << "the list shows every step at once: nothing to test";

    // The wheel over the list scrolls to the first step and back.
    const xcb_rectangle_t frame = screenRectOf(shown);
    user->movePointer(std::int16_t(frame.x + frame.width / 2), std::int16_t(frame.y + frame.height / 2));
    for (int turn = 0; turn < steps && !inView(0); ++turn) {
        user->click(4);
        waitFor([&] { return inView(0); }, 200ms);
    }
    EXPECT_TRUE(inView(0)) << "the wheel does not reach the first step";
    picture(shown, "history-list-long-top");
    for (int turn = 0; turn < steps && !inView(steps - 1); ++turn) {
        user->click(5);
        waitFor([&] { return inView(steps - 1); }, 200ms);
    }
    EXPECT_TRUE(inView(steps - 1)) << "the wheel does not reach the last step";

    // The keys: Home and End, a page at a time, a row at a time.
    const struct {
        const char* name;
        std::uint32_t keysym;
        std::int32_t row; // in view afterwards
    } keys[] = {
        { "Home", 0xff50, 0 },
        { "Page Down", 0xff56, std::int32_t(page) },
        { "End", 0xff57, steps - 1 },
        { "Page Up", 0xff55, steps - 1 - std::int32_t(page) },
        { "Home", 0xff50, 0 },
    };
    for (const auto& key : keys) {
        user->tap(key.keysym);
        EXPECT_TRUE(waitFor([&] { return inView(key.row); })) << key.name << " does not show row " << key.row;
    }
    for (std::int32_t step = 0; step < steps - 1; ++step)
        user->tap(0xff54); // Down
    EXPECT_TRUE(waitFor([&] { return text.getHoveredParagraph() == steps - 1 && inView(steps - 1); }))
        << "Down does not walk to the last step";

    // The scroll bar: dragged to its top shows the first step.
    const auto* bar = dynamic_cast<const CView*>(rows->findObjectByPath(CString(".scroller-v.bar")));
    ASSERT_NE(bar, nullptr) << "the list has no scroll bar";
    ASSERT_TRUE(isShownToUser(*bar)) << "the scroll bar is hidden";
    const CLayoutRect& barBox = bar->getLastTotal();
    const CScreenPoint grip { std::int16_t(frame.x + std::lround(barBox.x + barBox.width / 2)),
                              std::int16_t(frame.y + std::lround(barBox.y + barBox.height - 4)) };
    dragBy(grip, std::int16_t(-barBox.height));
    EXPECT_TRUE(waitFor([&] { return inView(0); })) << "the scroll bar does not reach the first step";
    EXPECT_TRUE(waitFor([&] { return listWindowOpen(*select); })) << "the drag closed the list";
    picture(shown, "history-list-long-bar");

    // Return picks the step the keys reached, as a click does.
    user->tap(0xff57); // End
    user->tap(0xff52); // Up
    ASSERT_TRUE(waitFor([&] { return text.getHoveredParagraph() == steps - 2; }));
    user->tap(0xff0d); // Return
    EXPECT_TRUE(waitFor([&] { return !listWindowOpen(*select); })) << "the pick left the list open";
    EXPECT_TRUE(waitFor([&] { return select->getAttrInt("selected-item") == steps - 2; }))
        << "the pick did not go back a step";
}

// The keyboard under a window manager and without one: a click on a dialog's title bar leaves
// the keys with its content, and a dialog that closes gives them back to the window it was
// opened from, so that Escape closes the colour editor, then the settings window, and the
// editor has the keys again.
TEST_P(EditorHostDialogs, EscapeClosesTheDialogWithTheKeyboardAndThenTheOneItWasOpenedFrom)
{
    const auto [settings, settingsWindow] = openFrom("ui.main-window.settings-button");
    ASSERT_NE(settingsWindow, 0u);
    const auto* editButton = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(editButton, nullptr);
    clickAt(centreIn(screenRectOf(settingsWindow), *editButton));
    const CView* colours = nullptr;
    ASSERT_TRUE(waitFor([&] {
        colours = windowOpenedBy<CView>(*editButton);
        return colours && nativeOf(colours) && isShown(nativeOf(colours))
            && (!withWindowManager || topLevelOf(nativeOf(colours)) != nativeOf(colours));
    })) << "the colour editor did not open";
    ASSERT_TRUE(waitFor([&] { return user->inputFocus() == contentOf(colours); }))
        << "the colour editor's content did not get the keyboard";
    if (withWindowManager) {
        // The window manager focuses the window it frames; the keys go on to its content.
        clickAt(titleBarPoint(nativeOf(colours), 0.3));
        EXPECT_TRUE(waitFor([&] { return user->inputFocus() == contentOf(colours); }))
            << "a click on the title bar took the keyboard from the content";
    }
    user->tap(0xff1b); // Escape
    EXPECT_TRUE(waitFor([&] { return windowOpenedBy<CView>(*editButton) == nullptr; }))
        << "Escape left the colour editor open";
    EXPECT_TRUE(waitFor([&] { return user->inputFocus() == contentOf(settings); }))
        << "the settings window did not get the keyboard back";
    user->tap(0xff1b);
    EXPECT_TRUE(waitFor([&] { return !isOpenFrom("ui.main-window.settings-button"); }))
        << "a second Escape left the settings window open";
    const CView* editorRoot = viewOf(*editor.view, "ui.main-window");
    EXPECT_TRUE(waitFor([&] { return user->inputFocus() == contentOf(editorRoot); }))
        << "the editor did not get the keyboard back";
}

INSTANTIATE_TEST_SUITE_P(, EditorHostDialogs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

// Dialogs opened from dialogs, on a screen with room beside each of them (though not below the
// colour editor).
class EditorHostDialogChain : public EditorHostDialogs {
protected:
    EditorHostDialogChain() { screenSize = "1280x1024x24"; }

    void SetUp() override
    {
        EditorHostDialogs::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The host's window at the screen's top-left corner, wherever a window manager put it.
        const std::uint32_t corner[] = { std::uint32_t(kHostWindowX), std::uint32_t(kHostWindowY) };
        xcb_configure_window(user->connection(), parent, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
        ASSERT_TRUE(waitFor([&] { return screenRectOf(topLevelOf(parent)).y < 100; })) << "the host did not move";
    }

    // Clicks a button of a window and answers the window it opened once it is shown (and
    // framed by the window manager).
    std::pair<const CView*, xcb_window_t> openIn(xcb_window_t window, const CView& button)
    {
        clickAt(centreIn(screenRectOf(window), button));
        const CView* opened = nullptr;
        waitFor([&] {
            opened = windowOpenedBy<CView>(button);
            const xcb_window_t shown = opened ? nativeOf(opened) : 0;
            return shown && isShown(shown) && (!withWindowManager || topLevelOf(shown) != shown);
        });
        return { opened, opened ? nativeOf(opened) : 0 };
    }

    // The settings window and the colour editor opened from it.
    void openColourEditor()
    {
        std::tie(settings, settingsWindow) = openFrom("ui.main-window.settings-button");
        ASSERT_NE(settingsWindow, 0u);
        const auto* edit = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
        ASSERT_NE(edit, nullptr);
        std::tie(colours, coloursWindow) = openIn(settingsWindow, *edit);
        ASSERT_NE(coloursWindow, 0u) << "the colour editor did not open";
    }

    // What the user sees of a window: its frame, with the window manager's.
    xcb_rectangle_t outerRect(xcb_window_t window) { return screenRectOf(topLevelOf(window)); }

    static bool overlap(const xcb_rectangle_t& a, const xcb_rectangle_t& b)
    {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }

    bool wholeOnScreen(const xcb_rectangle_t& r) { return r.x >= 0 && r.y >= 0 && r.x + r.width <= 1280 && r.y + r.height <= 1024; }

    CView* settings = nullptr;
    xcb_window_t settingsWindow = 0;
    const CView* colours = nullptr;
    xcb_window_t coloursWindow = 0;
};

// The colour editor opens from the settings window, and its "Presets..." from it: each is a
// dialog of the window it was opened from, beside it, and the colour presets cover none of the
// three windows they were opened from, as the screen has room to the colour editor's right.
TEST_P(EditorHostDialogChain, EachDialogIsOfItsOpenerAndOpensBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(openColourEditor());
    EXPECT_EQ(wordsProperty(coloursWindow, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t> { settingsWindow });
    const auto* presetsButton = dynamic_cast<const CView*>(colours->findObjectByPath(CString(".scheme-buttons.presets")));
    ASSERT_NE(presetsButton, nullptr);
    const auto [presets, presetsWindow] = openIn(coloursWindow, *presetsButton);
    ASSERT_NE(presetsWindow, 0u) << "the colour presets did not open";
    xcb_atom_t type = XCB_NONE;
    EXPECT_EQ(textProperty(presetsWindow, "_NET_WM_NAME", type), "Plinkar \u2013 UI Color Presets");
    EXPECT_EQ(wordsProperty(presetsWindow, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t> { coloursWindow });
    picture(user->root(), std::string("dialog-chain") + (withWindowManager ? "-window-manager" : ""));

    const xcb_rectangle_t editorFrame = outerRect(parent);
    const xcb_rectangle_t settingsFrame = outerRect(settingsWindow);
    const xcb_rectangle_t coloursFrame = outerRect(coloursWindow);
    const xcb_rectangle_t presetsFrame = outerRect(presetsWindow);
    EXPECT_TRUE(wholeOnScreen(presetsFrame));
    EXPECT_FALSE(overlap(coloursFrame, editorFrame)) << "the colour editor covers the editor";
    EXPECT_FALSE(overlap(coloursFrame, settingsFrame)) << "the colour editor covers the settings window";
    EXPECT_FALSE(overlap(presetsFrame, editorFrame)) << "the colour presets cover the editor";
    EXPECT_FALSE(overlap(presetsFrame, coloursFrame)) << "the colour presets cover the colour editor";
    EXPECT_FALSE(overlap(presetsFrame, settingsFrame)) << "the colour presets cover the settings window";

    // Closed, it gives the keyboard back to the colour editor.
    closeByTheWindowManager(presetsWindow);
    EXPECT_TRUE(waitFor([&] { return windowOpenedBy<CView>(*presetsButton) == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return user->inputFocus() == contentOf(colours); }))
        << "the colour editor did not get the keyboard back";
}

// A file the colour editor's "Load..." cannot have: the message opens from the colour editor,
// beside it, with the dialog program's whole message decoded.
TEST_P(EditorHostDialogChain, TheColourEditorsMessagesOpenFromIt)
{
    ASSERT_NO_FATAL_FAILURE(openColourEditor());
    const auto* load = dynamic_cast<const CView*>(colours->findObjectByPath(CString(".scheme-buttons.load")));
    ASSERT_NE(load, nullptr);
    const std::string said = "(zenity:7): Gtk-WARNING **: \xc3\x96" "ffnen nicht m\xc3\xb6glich: "
                             "das Portal der Arbeitsumgebung antwortet nicht auf die Anfrage nach einem Dateidialog";
    fileDialog.answer({ { "", 2, said + "\n" } });
    const auto [message, messageWindow] = openIn(coloursWindow, *load);
    ASSERT_NE(messageWindow, 0u) << "no message opened from the colour editor";
    EXPECT_NE(utf8Of(message->getAttrString("title-message")).find(said), std::string::npos)
        << utf8Of(message->getAttrString("title-message"));
    EXPECT_EQ(wordsProperty(messageWindow, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t> { coloursWindow });
    picture(user->root(), std::string("colour-editor-message") + (withWindowManager ? "-window-manager" : ""));
    const xcb_rectangle_t messageFrame = outerRect(messageWindow);
    const xcb_rectangle_t coloursFrame = outerRect(coloursWindow);
    EXPECT_TRUE(wholeOnScreen(messageFrame));
    EXPECT_FALSE(overlap(messageFrame, outerRect(parent))) << "the message covers the editor";
    EXPECT_FALSE(overlap(messageFrame, coloursFrame)) << "the message covers the colour editor";
    const int across = std::max({ 0, messageFrame.x - (coloursFrame.x + coloursFrame.width),
                                  coloursFrame.x - (messageFrame.x + messageFrame.width) });
    const int down = std::max({ 0, messageFrame.y - (coloursFrame.y + coloursFrame.height),
                                coloursFrame.y - (messageFrame.y + messageFrame.height) });
    EXPECT_LE(across + down, 16) << "the message is far from the colour editor";
}

INSTANTIATE_TEST_SUITE_P(, EditorHostDialogChain, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

} // namespace
} // namespace zel::test
