// The editor's own windows on a private X server, used as a user does with XTest: the top
// bar's buttons open the preset manager and the settings window as windows of their own and
// close them on a second click, and a scheme picked from the settings window's colour-scheme
// list repaints the editor and the settings window in that scheme. The settings and preset
// manager windows are dialogs of the host's window, on a bare server and with a window manager:
// titled, given the keyboard, closed by the window manager or Escape, moved by their frame or
// the manager's title bar, whole on the screen beside the editor and clear of each other, and
// the lists they open sit under their fields and close on Escape or a click beside them. Every
// window the user may drag follows the pointer exactly by any point that is no control, framed
// or not. The history list shows the undo steps, and a pick goes back to one. The preset
// manager's rename box covers the row it renames. A dialog opened from a dialog (the colour editor, its colour presets and its
// messages) is a dialog of that window and opens beside it; the keyboard stays with a dialog's
// content when its title bar is clicked and goes back to its opener when it closes.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "support/Conversions.h"
#include "support/PngWriter.h"

#include "Core/AppData.h"
#include "Core/String.h"
#include "Core/TextMarkup.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Pictures/CColorPicker.h"
#include "UI/Controls/Pictures/CMouseMoveNotifier.h"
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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

using namespace std::chrono_literals;

using CRgb = std::array<std::uint8_t, 3>;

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
            startWindowManager();
            if (IsSkipped() || HasFatalFailure())
                return;
        }
        ASSERT_TRUE(makeLocalEditor(editor));
        driver.emplace(*user, editor.hostLoop, *editor.view);
        parent = parentFor(*editor.view);
        if (withWindowManager) {
            ASSERT_TRUE(driver->runUntil("the window manager to take on the host's window",
                                         [&] { return isManaged(*user, parent); }));
        }
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        ASSERT_TRUE(driver->waitUntilDrawn());
        shownAtStart = shownTopLevels();
    }

    void TearDown() override
    {
        if (attached) {
            removeEditor(editor);
            // A window manager takes its frames down a moment after their windows go.
            EXPECT_TRUE(driver->runUntil("every window to close with the editor",
                                         [&] { return shownTopLevels() == shownAtStart; }));
        }
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find("The display refused a request"), std::string::npos) << line;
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

    // Picks a scheme as a user does: a click on the colour-scheme chooser of the settings window
    // (shown as `settingsWindow`) opens its list in a window of its own, a click on the
    // scheme's row picks it and closes the list.
    void pickScheme(CQuickPresetSelector& chooser, xcb_window_t settingsWindow, const char* scheme)
    {
        SCOPED_TRACE(scheme);
        const COpenedWindow list = driver->openFrom(chooser);
        ASSERT_TRUE(list) << "the list did not open";
        std::vector<xcb_window_t> added = newWindows();
        std::erase(added, settingsWindow);
        ASSERT_EQ(added, std::vector<xcb_window_t> { list.native }) << "the list is a window of its own";
        ASSERT_TRUE(driver->waitUntilDrawn(*list.root->getWindow()));
        driver->picture(list.native, std::string("colour-scheme-list-") + scheme);

        auto* rowsView = dynamic_cast<CTextView*>(list.root->findObjectByPath(CString(".list")));
        ASSERT_NE(rowsView, nullptr);
        CTextWrapper& rows = rowsView->getWrapper();
        std::int32_t row = 0;
        while (row < rows.getParagraphCount() && str(rows.getParagraph(row).displayText) != scheme)
            ++row;
        ASSERT_LT(row, rows.getParagraphCount()) << "no such scheme in the list";

        driver->moveTo(driver->centreOfRow(*rowsView, row));
        EXPECT_EQ(rows.getHoveredParagraph(), row) << "the pointer is not over the scheme's row";
        driver->press();
        driver->release();
        EXPECT_TRUE(driver->runUntil("the pick to close the list",
                                     [&] { return windowOpenedBy<CWinDrag>(chooser) == nullptr; }));
        EXPECT_TRUE(driver->runUntil("the list's window to go",
                                     [&] { return newWindows() == std::vector<xcb_window_t> { settingsWindow }; }));
        EXPECT_TRUE(driver->runUntil("the chooser to show the scheme",
                                     [&] { return str(chooser.getAttrString("title")) == scheme; }));
    }

    bool withWindowManager = false;
    CLogCapture log;
    CLocalEditor editor;
    std::optional<CEditorDriver> driver;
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
        CView* opener = driver->viewAt(c.button);
        ASSERT_NE(opener, nullptr);

        const COpenedWindow opened = driver->openFrom(*opener);
        ASSERT_TRUE(opened);
        ASSERT_EQ(newWindows(), std::vector<xcb_window_t> { opened.native }) << "one window of its own opens";
        const xcb_rectangle_t frame = driver->frameOf(opened.native);
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        if (std::string(c.picture) == "preset-manager") {
            EXPECT_NE(dynamic_cast<CPresetManager*>(opened.root), nullptr);
        }

        // Drawn: not black (beyond the frame's corners) and more than one fill.
        ASSERT_TRUE(driver->waitUntilDrawn(*opened.root->getWindow()));
        const CHeadlessFramebuffer shot = driver->picture(opened.native, c.picture);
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
            driver->dragBy({ std::int16_t(frame.x + frame.width / 2), std::int16_t(frame.y + 2) }, 0, 150);
            EXPECT_EQ(driver->frameOf(opened.native).y, frame.y + 150) << "the window did not follow the pointer";
        } else {
            driver->moveBelowTheEditor(opened.native);
        }
        driver->clickAt(driver->centreOf(*opener));
        EXPECT_TRUE(driver->runUntil("the second click to close the window", [&] { return newWindows().empty(); }));
        EXPECT_EQ(windowOpenedBy<CView>(*opener), nullptr);
    }
}

TEST_F(EditorHostWindows, ASchemePickedInTheSettingsWindowRepaintsTheEditor)
{
    // The colour of a window's top-left corner, once it has painted what it has to.
    const auto panelOf = [&](const CWindowRenderer& window, xcb_window_t native, const char* name) {
        EXPECT_TRUE(driver->waitUntilDrawn(window));
        const CHeadlessFramebuffer shot = driver->picture(native, name);
        EXPECT_GT(shot.width, 0) << name << ": the window is not on the screen";
        return shot.width > 0 ? colourAt(shot, 0, 0) : CRgb {};
    };
    const auto editorPanel = [&](const char* name) { return panelOf(*driver->mainWindow(), parent, name); };
    const CRgb panelBefore = editorPanel("editor-scheme-before");

    const auto [settings, settingsWindow] = driver->openSettings();
    ASSERT_NE(settings, nullptr);
    driver->moveBelowTheEditor(settingsWindow); // it would hide the editor's panel
    auto* chooser = dynamic_cast<CQuickPresetSelector*>(settings->findObjectByPath(CString(".uicolor-selector")));
    ASSERT_NE(chooser, nullptr);
    const std::string schemeBefore = str(chooser->getAttrString("title"));
    const auto settingsPanel = [&](const char* name) { return panelOf(*settings->getWindow(), settingsWindow, name); };
    const CRgb settingsBefore = settingsPanel("settings-scheme-before");

    pickScheme(*chooser, settingsWindow, "Light");
    const CRgb panelLight = editorPanel("editor-scheme-light");
    EXPECT_NE(panelLight, panelBefore) << "the editor kept its colours";
    EXPECT_GT(panelLight[0] + panelLight[1] + panelLight[2], panelBefore[0] + panelBefore[1] + panelBefore[2])
        << "a light panel";
    EXPECT_NE(settingsPanel("settings-scheme-light"), settingsBefore) << "the settings window kept its colours";

    // And back: the colours are the ones the editor opened with.
    pickScheme(*chooser, settingsWindow, schemeBefore.c_str());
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
        const auto [manager, shown] = driver->openFrom("ui.main-window.preset-manager-button");
        ASSERT_NE(manager, nullptr) << "the preset manager did not open";
        const auto* load = dynamic_cast<CView*>(manager->findObjectByPath(CString(".c.banks.buttons.load")));
        ASSERT_NE(load, nullptr);
        driver->clickAt(driver->centreOf(*load));
        ASSERT_TRUE(driver->runUntil("the file dialog to open",
                                     [&] { return fileDialog.openRuns().size() > openedBefore; }));
        const pid_t dialog = fileDialog.openRuns().back();
        const pid_t waiter = parentProcessOf(dialog);
        ASSERT_GT(waiter, 0);

        removeEditor(editor);
        EXPECT_TRUE(isGoneAndReaped(dialog)) << "the dialog program outlives the editor";
        EXPECT_TRUE(isGoneAndReaped(waiter)) << "the process that waited for it is left to reap";
        // The editor opens again for the next round and the checks at the end.
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_TRUE(driver->waitUntilDrawn());
    }
}

// A bank file that the preset manager cannot load, chosen through the file dialog: the error
// window it opens says why, for a file that is missing (naming it) and one that holds no bank.
TEST_F(EditorHostWindows, TheMessageOfABankFileThatCannotBeLoadedSaysWhy)
{
    const auto [manager, shown] = driver->openFrom("ui.main-window.preset-manager-button");
    ASSERT_NE(manager, nullptr) << "the preset manager did not open";
    const auto* load = dynamic_cast<CView*>(manager->findObjectByPath(CString(".c.banks.buttons.load")));
    ASSERT_NE(load, nullptr);

    const struct {
        const char* file;
        const char* contents; // null: no such file
        const char* cause;
    } cases[] = {
        { "missing.cbf", nullptr, "Unable to open file '%s' for reading (error 2" },
        { "not a bank.cbf", "not a bank", "Unsupported file or file read error." }, // the numbers go to the log
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = fileDialog.folder() + c.file;
        if (c.contents)
            std::ofstream(file) << c.contents;
        fileDialog.answer({ { file + "\n", 0 } });
        driver->clickAt(driver->centreOf(*load));
        CView* message = nullptr;
        ASSERT_TRUE(driver->runUntil("the error window to open",
                                     [&] { return (message = windowOpenedBy<CView>(*manager)) != nullptr; }));
        EXPECT_EQ(str(message->getAttrString("title")), "Bank file load");
        const std::string text = str(unescapeMarkup(message->getAttrString("title-message")));
        char expected[512];
        std::snprintf(expected, sizeof expected, c.cause, file.c_str());
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        if (driver->runUntil("the error window to show", [&] { return driver->isShown(message); }))
            driver->picture(CEditorDriver::nativeOf(message),
                            std::string("preset-manager-error-") + (c.contents ? "not-a-bank" : "missing"));
        ASSERT_EQ(messageOf(message->runEvent(CString("close-window"))), "");
    }
}

// The settings and preset manager windows as dialogs of the host's window, with a window
// manager on the screen and without one.
class EditorHostDialogs : public EditorHostWindows, public ::testing::WithParamInterface<bool> {
protected:
    EditorHostDialogs() { withWindowManager = GetParam(); }

    // A picture's name, told apart by the window manager.
    std::string named(const std::string& picture) const { return picture + (withWindowManager ? "-window-manager" : ""); }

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

    void settleWithWindowManager() { driver->settleWithWindowManager(windowManager.get()); }

    // Clicks a button of a window and answers the window it opened once it is shown, drawn,
    // and framed and placed by the window manager.
    std::pair<CView*, xcb_window_t> openIn(const CView& button)
    {
        const COpenedWindow opened = driver->openFrom(button);
        if (withWindowManager && opened) {
            EXPECT_TRUE(driver->runUntil("the window manager to frame the window",
                                         [&] { return driver->topLevelOf(opened.native) != opened.native; }));
        }
        settleWithWindowManager();
        return { opened.root, opened.native };
    }

    // A control, or a label that passes its clicks on to one (the text beside a check box).
    static bool isControl(CView& view)
    {
        if (reactsToClicks(view))
            return true;
        return dynamic_cast<CMouseMoveNotifier*>(&view) && !view.getAttrBool("is-click-through")
            && !view.getAttrString("target-view").isEmpty() && !view.getAttrString("mouse-release-event").isEmpty();
    }

    // A point of a window clear of its controls, in the window's pixels, and what the user takes
    // hold of there: the view seen there by its path below the window's root ("" for the
    // window's own background), or "the left margin".
    struct CGrip {
        std::string what;
        double x = 0.0;
        double y = 0.0;
    };

    // Where the user may take hold of a window to drag it, found in its live tree: for each view
    // of the window that is no control and shows somewhere clear of every control (a caption, a
    // panel, a row of buttons beside its buttons, the window's margins), its such point nearest
    // its centre; the title's first. Every point of the window clear of the controls must take
    // a press for the window itself.
    std::vector<CGrip> gripsOf(const CView& root)
    {
        CWindowRenderer* window = root.getWindow();
        if (!window) {
            ADD_FAILURE() << str(root.getFullName()) << " has no window";
            return {};
        }
        std::vector<CLayoutRect> controls;
        forEachInWindow(root, root, [&](CObject& object) {
            auto* view = dynamic_cast<CView*>(&object);
            if (!view || !isShownToUser(*view) || !isControl(*view))
                return;
            // The colour picker picks on its square and its strip; between its editors the
            // window is taken hold of.
            if (dynamic_cast<CColorPicker*>(view)) {
                for (const char* part : { "grad", "spec" })
                    if (auto* picture = dynamic_cast<CView*>(view->findObjectByPath(view->getAttrString(part))))
                        controls.push_back(picture->area->getDeliveredClip());
                return;
            }
            controls.push_back(view->area->getDeliveredClip());
        });
        // Two pixels off a control: a press there is no near miss of it.
        const auto clear = [&](double x, double y) {
            return std::none_of(controls.begin(), controls.end(), [&](const CLayoutRect& r) {
                return x > r.x - 2.0 && x < r.x + r.width + 2.0 && y > r.y - 2.0 && y < r.y + r.height + 2.0;
            });
        };
        struct CNearest {
            CGrip grip;
            double distance = 0.0;
        };
        std::map<std::string, CNearest> nearest;
        // And the window's left margin: the clear point nearest the middle of its left edge, a
        // few pixels in.
        std::optional<CNearest> margin;
        int pressesElsewhere = 0;
        const CLayoutRect& box = root.getLastTotal();
        for (double y = 1.0; y < box.height - 1.0; y += 2.0) {
            for (double x = 1.0; x < box.width - 1.0; x += 2.0) {
                if (!clear(x, y))
                    continue;
                CViewLink* shownLink = window->findViewAtPixel(x, y, false, false);
                CViewLink* pressedLink = window->findViewAtPixel(x, y, false, true);
                const auto* shown = shownLink ? dynamic_cast<const CView*>(&shownLink->getViewObject()) : nullptr;
                const auto* pressed = pressedLink ? dynamic_cast<const CView*>(&pressedLink->getViewObject()) : nullptr;
                if (!shown)
                    continue;
                const std::string name = pathInWindow(*shown, root);
                if (pressed != &root && ++pressesElsewhere <= 5) {
                    ADD_FAILURE() << "a press at (" << x << ", " << y << ") on " << name << " goes to "
                                  << (pressed ? pathInWindow(*pressed, root) : std::string("no view"))
                                  << ", not to the window";
                }
                const CLayoutRect& own = shown->area->getDeliveredClip();
                const double distance = std::hypot(x - (own.x + own.width / 2), y - (own.y + own.height / 2));
                auto [entry, added] = nearest.try_emplace(name, CNearest { { name, x, y }, distance });
                if (!added && distance < entry->second.distance)
                    entry->second = { { name, x, y }, distance };
                const double fromLeftEdge = std::hypot(x - 5.0, y - box.height / 2);
                if (!margin || fromLeftEdge < margin->distance)
                    margin = CNearest { { "the left margin", x, y }, fromLeftEdge };
            }
        }
        EXPECT_EQ(pressesElsewhere, 0) << "points clear of the controls that do not take a press for the window";
        std::vector<CGrip> grips;
        for (const auto& [name, found] : nearest)
            grips.push_back(found.grip);
        if (margin)
            grips.push_back(margin->grip);
        // The title row first; without a title of its own, the window's topmost grip.
        const auto title = std::find_if(grips.begin(), grips.end(), [](const CGrip& g) { return g.what == ".title"; });
        const auto first = title != grips.end() ? title
            : std::min_element(grips.begin(), grips.end(), [](const CGrip& a, const CGrip& b) { return a.y < b.y; });
        if (first != grips.end())
            std::rotate(grips.begin(), first, first + 1);
        return grips;
    }

    // A view's path below its window's root ("" for the root), as the description names it.
    static std::string pathInWindow(const CView& view, const CView& root)
    {
        return str(view.getFullName()).substr(str(root.getFullName()).size());
    }

    // Drags a window as its user does by each point where it may be taken hold of: by the title
    // one pixel down and back, then towards the screen's middle, then a few pixels there and
    // back by each other point. It follows the pointer exactly, and so does a window manager's
    // frame.
    void expectDragsExactly(const CView& root, const char* what)
    {
        SCOPED_TRACE(what);
        settleWithWindowManager();
        const xcb_window_t native = CEditorDriver::nativeOf(&root);
        ASSERT_TRUE(native && driver->isShown(native)) << "the window is not shown";
        const auto corners = [&] {
            const xcb_rectangle_t own = driver->screenRectOf(native);
            const xcb_rectangle_t outer = driver->screenRectOf(driver->topLevelOf(native));
            return std::array<int, 4> { own.x, own.y, outer.x, outer.y };
        };
        const std::vector<CGrip> grips = gripsOf(root);
        ASSERT_GT(grips.size(), 1u) << "no point of the window is clear of its controls";
        const std::array<int, 4> start = corners();
        const std::int16_t across = start[0] > kScreenWidth / 2 ? -37 : 37;
        const std::int16_t down = start[1] > kScreenHeight / 2 ? -23 : 23;
        struct CDrag {
            const CGrip& grip;
            std::int16_t dx, dy;
        };
        std::vector<CDrag> drags { { grips[0], 0, 1 }, { grips[0], 0, -1 }, { grips[0], across, down } };
        for (std::size_t i = 1; i < grips.size(); ++i)
            drags.push_back({ grips[i], std::int16_t(i % 2 ? 6 : -6), std::int16_t(i % 2 ? 4 : -4) });
        const CLayoutRect& box = root.getLastTotal();
        int movedX = 0, movedY = 0;
        for (const CDrag& drag : drags) {
            SCOPED_TRACE("held by " + (drag.grip.what.empty() ? std::string("the window's background") : drag.grip.what)
                         + " at (" + std::to_string(int(drag.grip.x)) + ", " + std::to_string(int(drag.grip.y)) + ")");
            driver->dragBy(driver->pointOf(root, drag.grip.x / box.width, drag.grip.y / box.height), drag.dx, drag.dy);
            settleWithWindowManager();
            movedX += drag.dx;
            movedY += drag.dy;
            ASSERT_EQ(corners(), (std::array<int, 4> { start[0] + movedX, start[1] + movedY, start[2] + movedX,
                                                        start[3] + movedY }))
                << "after a drag by (" << drag.dx << ", " << drag.dy << "): the window and its frame, at first "
                << start[0] << "," << start[1] << " and " << start[2] << "," << start[3];
        }
    }

    void closeWindow(CView& root)
    {
        const xcb_window_t native = CEditorDriver::nativeOf(&root);
        ASSERT_EQ(messageOf(root.runEvent(CString("close-window"))), "");
        EXPECT_TRUE(driver->runUntil("the window to close", [&] { return !driver->isShown(native); }));
    }

    static bool listWindowOpen(const CView& opener) { return windowOpenedBy<CWinDrag>(opener) != nullptr; }

    // Laid out, visible and not clipped away: the user sees the view.
    static bool isShownToUser(const CView& view)
    {
        return view.area && view.area->isEffectivelyVisible() && !view.area->getDeliveredClip().isEmpty();
    }

    bool isOpenFrom(const char* button)
    {
        const CView* opener = driver->viewAt(button);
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

    // A point of the window manager's title bar over a framed window: at `across` of its
    // width, in the middle of its height.
    CScreenPoint titleBarPoint(xcb_window_t window, double across)
    {
        const xcb_rectangle_t frame = driver->screenRectOf(driver->topLevelOf(window));
        const xcb_rectangle_t client = driver->screenRectOf(window);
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
        settleWithWindowManager(); // the frame where the manager put it
        const xcb_rectangle_t frame = driver->screenRectOf(driver->topLevelOf(window));
        const xcb_rectangle_t client = driver->screenRectOf(window);
        const int barHeight = client.y - frame.y;
        driver->clickAt({ std::int16_t(frame.x + frame.width - barHeight / 2 - 1), std::int16_t(frame.y + barHeight / 2) });
    }

    // Drags the window up or down as its user does: by the window manager's title bar, or
    // without one by the window's own frame at `ownHandle`; returns once the window manager
    // has answered.
    void moveVertically(xcb_window_t window, CScreenPoint ownHandle, std::int16_t down)
    {
        dragAndSettle(withWindowManager ? titleBarPoint(window, 0.4) : ownHandle, 0, down);
    }

    // A drag from the point, once the window manager has put what is there in place, each
    // step and the end answered by the manager.
    void dragAndSettle(CScreenPoint from, std::int16_t dx, std::int16_t dy)
    {
        settleWithWindowManager();
        driver->dragBy(from, dx, dy, 10, windowManager.get());
        settleWithWindowManager();
    }

    // Moves the host's window as its user may, and waits for the window manager's answer.
    void moveHostWindow(std::int16_t x, std::int16_t y)
    {
        const std::uint32_t position[] = { std::uint32_t(x), std::uint32_t(y) };
        xcb_configure_window(user->connection(), parent, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        settleWithWindowManager();
    }

    void expectWholeOnScreen(xcb_window_t window, const char* what)
    {
        const xcb_rectangle_t rect = driver->screenRectOf(window);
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
        const auto [root, window] = driver->openFrom(c.button);
        ASSERT_NE(window, 0u);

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
            EXPECT_NE(driver->parentOf(window), user->root()) << "the window manager did not frame it";
            EXPECT_TRUE(driver->runUntil("the window manager to take it on", [&] { return isManaged(*user, window); }));
        }
        EXPECT_TRUE(driver->runUntil("the window's content to get the keyboard",
                                     [&] { return user->inputFocus() == driver->contentOf(root); }));

        if (c.byEscape) {
            // Keys reach the window that has the keyboard, wherever the pointer is.
            driver->moveTo({ 2, 760 });
            driver->tap(0xff1b); // Escape
        } else {
            closeByTheWindowManager(window);
        }
        EXPECT_TRUE(driver->runUntil("the window to close", [&] { return !isOpenFrom(c.button); }));
        EXPECT_FALSE(driver->isShown(window));
        // The button knows: one click opens the window again, and the next closes it.
        EXPECT_TRUE(driver->openFrom(c.button)) << "the button still takes the window for open";
        driver->clickAt(driver->centreOf(c.button));
        EXPECT_TRUE(driver->runUntil("the second click to close the window", [&] { return !isOpenFrom(c.button); }));
    }
}

TEST_P(EditorHostDialogs, TheMovedSettingsWindowOpensItsListUnderItsFieldAndTheColourEditor)
{
    const auto [settings, window] = openIn(*driver->viewAt("ui.main-window.settings-button"));
    ASSERT_NE(window, 0u);
    auto* chooser = dynamic_cast<CQuickPresetSelector*>(settings->findObjectByPath(CString(".uicolor-selector")));
    ASSERT_NE(chooser, nullptr);

    // Dragged by its frame's left margin or the window manager's title bar, towards the
    // screen's middle, where the list has room under its field.
    const xcb_rectangle_t before = driver->screenRectOf(window);
    const std::int16_t by = before.y > kScreenHeight / 3 ? -120 : 120;
    moveVertically(window, { std::int16_t(before.x + 3), std::int16_t(before.y + before.height / 2) }, by);
    ASSERT_EQ(driver->screenRectOf(window).y, before.y + by) << "the window did not follow the pointer";
    driver->picture(window, named("settings-moved"));

    const auto listWindow = [&]() -> xcb_window_t {
        const CView* popup = windowOpenedBy<CWinDrag>(*chooser);
        return popup ? driver->nativeOf(popup) : 0;
    };
    const auto openList = [&] {
        driver->clickAt(driver->centreOf(*chooser));
        return driver->runUntil("the list to open", [&] { return listWindow() && driver->isShown(listWindow()); });
    };
    ASSERT_TRUE(openList());
    driver->picture(user->root(), named("settings-list-screen"));
    const xcb_window_t list = listWindow();
    EXPECT_TRUE(isOverrideRedirect(list));
    EXPECT_EQ(wordsProperty(list, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::uint32_t> { user->intern("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") });
    const xcb_rectangle_t field = driver->screenRectOf(window);
    const CLayoutRect& box = chooser->getLastTotal();
    const xcb_rectangle_t listRect = driver->screenRectOf(list);
    EXPECT_NEAR(listRect.y, field.y + box.y + box.height, 4.0) << "the list is not under its field";
    EXPECT_NEAR(listRect.x + listRect.width / 2.0, field.x + box.x + box.width / 2, 4.0);

    // Escape closes the list, and only the list.
    driver->tap(0xff1b);
    EXPECT_TRUE(driver->runUntil("Escape to close the list", [&] { return listWindow() == 0; }));
    EXPECT_TRUE(driver->isShown(window));

    // So does a click beside it, in the settings window.
    ASSERT_TRUE(openList());
    driver->clickAt({ std::int16_t(field.x + 3), std::int16_t(field.y + field.height - 3) });
    EXPECT_TRUE(driver->runUntil("a click beside the list to close it", [&] { return listWindow() == 0; }));
    EXPECT_TRUE(driver->isShown(window));

    // The colour editor opens from it as a dialog of its own, named for what it edits.
    const auto* editButton = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(editButton, nullptr);
    driver->clickAt(driver->centreOf(*editButton));
    xcb_window_t colours = 0;
    ASSERT_TRUE(driver->runUntil("the colour editor to open", [&] {
        const CView* opened = windowOpenedBy<CView>(*editButton);
        colours = opened ? driver->nativeOf(opened) : 0;
        return colours && driver->isShown(colours);
    }));
    xcb_atom_t type = XCB_NONE;
    EXPECT_EQ(textProperty(colours, "_NET_WM_NAME", type), "Plinkar \u2013 Color Scheme");
    closeByTheWindowManager(colours);
    EXPECT_TRUE(driver->runUntil("the colour editor to close",
                                 [&] { return windowOpenedBy<CView>(*editButton) == nullptr; }));
}

// Every window the user may drag by its background, by every point that is no control: the
// settings window with What's New and the colour editor it opens, a message of the colour
// editor, the preset manager with an error window and a question of it, and a value's label
// window.
TEST_P(EditorHostDialogs, EveryDraggableWindowFollowsItsBackgroundExactly)
{
    // Clicks the button of the window and answers the window it opened (or the window opened
    // from `from`, the preset manager's error windows from the preset manager), once shown.
    const auto openBy = [&](const CView& window, const char* button, const CView* from = nullptr) -> CView* {
        const auto* opener = dynamic_cast<const CView*>(window.findObjectByPath(CString(button)));
        EXPECT_NE(opener, nullptr) << button;
        if (!opener)
            return nullptr;
        // A button may wait for what its window learns after it opens (the preset manager, its
        // store's presets).
        EXPECT_TRUE(driver->runUntil("the button enabled", [&] { return !opener->isDisabledInTree(); }));
        driver->clickAt(driver->centreOf(*opener));
        CView* opened = nullptr;
        EXPECT_TRUE(driver->runUntil("the window to show",
                                     [&] { return driver->isShown(opened = windowOpenedBy<CView>(from ? *from : *opener)); }))
            << button;
        return opened;
    };

    const auto [settings, settingsWindow] = openIn(*driver->viewAt("ui.main-window.settings-button"));
    ASSERT_NE(settingsWindow, 0u);
    expectDragsExactly(*settings, "the settings window");
    CView* whatsNew = openBy(*settings, ".whats-new-button");
    ASSERT_NE(whatsNew, nullptr);
    expectDragsExactly(*whatsNew, "What's New");
    closeWindow(*whatsNew);
    const auto* editButton = dynamic_cast<const CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(editButton, nullptr);
    const auto [colours, coloursWindow] = openIn(*editButton);
    ASSERT_NE(coloursWindow, 0u) << "the colour editor did not open";
    expectDragsExactly(*colours, "the colour editor");
    fileDialog.answer({ { "", 2, "(zenity:7): Gtk-WARNING **: cannot open display\n" } });
    CView* colourMessage = openBy(*colours, ".scheme-buttons.load");
    ASSERT_NE(colourMessage, nullptr);
    expectDragsExactly(*colourMessage, "a message of the colour editor");
    closeWindow(*colourMessage);
    closeWindow(*colours);
    closeWindow(*settings);

    const auto [manager, managerWindow] = openIn(*driver->viewAt("ui.main-window.preset-manager-button"));
    ASSERT_NE(managerWindow, 0u);
    expectDragsExactly(*manager, "the preset manager");
    fileDialog.answer({ { fileDialog.folder() + "missing.cbf\n", 0 } });
    CView* message = openBy(*manager, ".c.banks.buttons.load", manager);
    ASSERT_NE(message, nullptr);
    expectDragsExactly(*message, "an error window");
    closeWindow(*message);
    CView* question = openBy(*manager, ".c.presets.buttons.set-default");
    ASSERT_NE(question, nullptr);
    expectDragsExactly(*question, "a question");
    closeWindow(*question);
    closeWindow(*manager);

    const CView* readout = driver->viewAt("ui.main-window.clipper-panel.ingain-readout");
    ASSERT_NE(readout, nullptr);
    driver->moveTo(driver->centreOf(*readout));
    user->click(3);
    CView* label = nullptr;
    ASSERT_TRUE(driver->runUntil("the label window to show",
                                 [&] { return driver->isShown(label = windowOpenedBy(*readout)); }));
    expectDragsExactly(*label, "the label window");
    closeWindow(*label);
}

// A dialog opened from a dialog keeps clear of both: the colour editor, opened from a settings
// window the user moved beside the editor, covers neither of them (nor the editor's gear) and
// is wholly on the screen; opened from the settings window where it opened, with no such place
// on the screen, it still leaves the editor and the button that opened it in view.
TEST_P(EditorHostDialogs, TheColourEditorOpensBesideTheSettingsWindowAndTheEditor)
{
    // The host's window at the screen's top-left corner, where a window manager may not have
    // put it.
    moveHostWindow(kHostWindowX, kHostWindowY);
    ASSERT_LT(driver->screenRectOf(driver->topLevelOf(parent)).y, 100) << "the host's window did not move";
    const auto [settings, window] = openIn(*driver->viewAt("ui.main-window.settings-button"));
    ASSERT_NE(window, 0u);
    const auto* editButton = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(editButton, nullptr);
    for (const bool moved : { false, true }) {
        SCOPED_TRACE(moved ? "the settings window moved beside the editor" : "the settings window where it opened");
        if (moved) {
            // By its frame's left margin or the window manager's title bar, rightwards and up.
            const xcb_rectangle_t host = driver->screenRectOf(driver->topLevelOf(parent));
            const xcb_rectangle_t before = driver->screenRectOf(window);
            const CScreenPoint handle = withWindowManager
                ? titleBarPoint(window, 0.3)
                : CScreenPoint { std::int16_t(before.x + 3), std::int16_t(before.y + before.height / 2) };
            const std::int16_t right
                = std::int16_t(host.x + host.width + 12 - driver->screenRectOf(driver->topLevelOf(window)).x);
            const std::int16_t up = std::int16_t(host.y - driver->screenRectOf(driver->topLevelOf(window)).y);
            dragAndSettle(handle, right, up);
            ASSERT_EQ(driver->screenRectOf(window).x, before.x + right) << "the settings window did not follow the pointer";
        }
        driver->clickAt(driver->centreOf(*editButton));
        xcb_window_t colours = 0;
        ASSERT_TRUE(driver->runUntil("the colour editor to open", [&] {
            const CView* opened = windowOpenedBy<CView>(*editButton);
            colours = opened ? driver->nativeOf(opened) : 0;
            return colours && driver->isShown(colours)
                   && (!withWindowManager || driver->topLevelOf(colours) != colours);
        }));
        // Framed, then placed: the frames are measured once the window manager has answered.
        settleWithWindowManager();
        driver->picture(user->root(), named(moved ? "colour-editor-beside-settings-moved" : "colour-editor-beside-settings"));
        const xcb_rectangle_t colourFrame = driver->screenRectOf(driver->topLevelOf(colours));
        const xcb_rectangle_t settingsFrame = driver->screenRectOf(driver->topLevelOf(window));
        const xcb_rectangle_t editorFrame = driver->screenRectOf(driver->topLevelOf(parent));
        expectWholeOnScreen(driver->topLevelOf(colours), "the colour editor");
        EXPECT_FALSE(overlap(colourFrame, editorFrame)) << "the colour editor covers the editor";
        const CLayoutRect& box = editButton->getLastTotal();
        const xcb_rectangle_t settingsRect = driver->screenRectOf(window);
        const xcb_rectangle_t button { std::int16_t(settingsRect.x + box.x), std::int16_t(settingsRect.y + box.y),
                                       std::uint16_t(box.width), std::uint16_t(box.height) };
        EXPECT_FALSE(overlap(colourFrame, button)) << "the colour editor covers the button that opened it";
        if (moved) {
            EXPECT_FALSE(overlap(colourFrame, settingsFrame)) << "the colour editor covers the settings window";
        }
        closeByTheWindowManager(colours);
        EXPECT_TRUE(driver->runUntil("the colour editor to close",
                                     [&] { return windowOpenedBy<CView>(*editButton) == nullptr; }));
    }
}

// Dialogs opened one after another (the preset manager, the settings window, the colour editor
// from it) with the editor at the screen's corner and in its middle: each opens where its frame
// hides the least of the frames of the editor and the dialogs open, each counted by the share of
// it hidden, then of the button that opened it, all on the screen as the user sees them (a
// window manager's frames too): nothing where the screen has room, and no more than any other
// place on the screen where it has not.
TEST_P(EditorHostDialogs, EachDialogOpensWhereItCoversLeast)
{
    const xcb_rectangle_t screen = driver->screenRectOf(user->root());
    const auto outer = [&](xcb_window_t window) { return driver->screenRectOf(driver->topLevelOf(window)); };
    const auto onScreen = [&](const CView& view) {
        const xcb_rectangle_t content = driver->screenRectOf(CEditorDriver::contentOf(view.getRootViewOfTree()));
        const CLayoutRect& box = view.getLastTotal();
        return xcb_rectangle_t { std::int16_t(content.x + box.x), std::int16_t(content.y + box.y),
                                 std::uint16_t(box.width), std::uint16_t(box.height) };
    };
    const auto shared = [](const xcb_rectangle_t& a, int x, int y, int width, int height) {
        const int across = std::min(a.x + a.width, x + width) - std::max(int(a.x), x);
        const int down = std::min(a.y + a.height, y + height) - std::max(int(a.y), y);
        return across > 0 && down > 0 ? double(across) * down : 0.0;
    };
    // The shares of the frames hidden, added up, then the area of the button covered,
    // at each place on the screen; shares equal but for rounding are equal.
    struct CCover {
        double shares = 0.0;
        double button = 0.0;
        bool operator<(const CCover& other) const
        {
            return std::fabs(shares - other.shares) > 1e-9 ? shares < other.shares : button < other.button;
        }
    };
    const auto coverAt = [&](const xcb_rectangle_t& button, const std::vector<xcb_rectangle_t>& frames, int x, int y,
                             int width, int height) {
        CCover cover;
        for (const xcb_rectangle_t& frame : frames)
            cover.shares += shared(frame, x, y, width, height) / (double(frame.width) * frame.height);
        cover.button = shared(button, x, y, width, height);
        return cover;
    };

    const struct {
        const char* where;
        std::int16_t x, y; // of the host's window
    } places[] = { { "the editor at the screen's corner", kHostWindowX, kHostWindowY },
                   { "the editor in the screen's middle", std::int16_t(screen.width / 2 - 240),
                     std::int16_t(screen.height / 2 - 96) } };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        moveHostWindow(place.x, place.y);
        std::vector<xcb_window_t> open;
        const auto openAndCheck = [&](const CView& button, const char* what) -> CView* {
            SCOPED_TRACE(what);
            const xcb_rectangle_t buttonRect = onScreen(button);
            const auto [root, window] = openIn(button);
            EXPECT_NE(window, 0u) << "the window did not open";
            if (!window)
                return nullptr;
            std::vector<xcb_rectangle_t> frames { outer(parent) };
            for (const xcb_window_t other : open)
                frames.push_back(outer(other));
            const xcb_rectangle_t frame = outer(window);
            const CCover at = coverAt(buttonRect, frames, frame.x, frame.y, frame.width, frame.height);
            CCover least = at;
            int leastX = frame.x, leastY = frame.y;
            for (int y = screen.y; y + frame.height <= screen.y + screen.height; ++y) {
                for (int x = screen.x; x + frame.width <= screen.x + screen.width; ++x) {
                    if (const CCover cover = coverAt(buttonRect, frames, x, y, frame.width, frame.height); cover < least) {
                        least = cover;
                        leastX = x;
                        leastY = y;
                    }
                }
            }
            EXPECT_TRUE(frame.x >= screen.x && frame.y >= screen.y && frame.x + frame.width <= screen.x + screen.width
                        && frame.y + frame.height <= screen.y + screen.height)
                << "not wholly on the screen";
            const auto said = [](const CCover& c) {
                return std::to_string(std::lround(c.shares * 100.0)) + " % of a frame in all and "
                    + std::to_string(std::lround(c.button)) + " px² of the button";
            };
            EXPECT_FALSE(least < at) << "at " << frame.x << "," << frame.y << " the frame hides " << said(at) << "; at "
                                     << leastX << "," << leastY << " it would hide " << said(least);
            open.push_back(window);
            return root;
        };
        CView* manager = openAndCheck(*driver->viewAt("ui.main-window.preset-manager-button"), "the preset manager");
        ASSERT_NE(manager, nullptr);
        CView* settings = openAndCheck(*driver->viewAt("ui.main-window.settings-button"), "the settings window");
        ASSERT_NE(settings, nullptr);
        const auto* edit = dynamic_cast<const CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
        ASSERT_NE(edit, nullptr);
        CView* colours = openAndCheck(*edit, "the colour editor");
        ASSERT_NE(colours, nullptr);
        driver->picture(user->root(), named(std::string("dialogs-covering-least-") + (place.x == kHostWindowX ? "corner" : "middle")));
        for (CView* root : { colours, settings, manager })
            closeWindow(*root);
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
        const auto [root, window] = driver->openFrom(c.opener);
        ASSERT_NE(window, 0u);
        const auto* button = dynamic_cast<CView*>(root->findObjectByPath(CString(c.button)));
        ASSERT_NE(button, nullptr);
        const auto openedWindow = [&]() -> CView* {
            return c.isList ? windowOpenedBy<CWinDrag>(*button) : windowOpenedBy<CView>(*button);
        };
        // A button waits for what the window learns after it opens (the preset manager, its
        // store's presets) and takes no click until then.
        ASSERT_TRUE(driver->runUntil("the button enabled", [&] { return !button->isDisabledInTree(); }));
        driver->clickAt(driver->centreOf(*button));
        CView* opened = nullptr;
        ASSERT_TRUE(driver->runUntil("the window to open", [&] {
            opened = openedWindow();
            return opened && driver->nativeOf(opened) && driver->isShown(driver->nativeOf(opened));
        }));

        // Drawn once the screen shows none of the fill; a pixel never drawn keeps it for good.
        CHeadlessFramebuffer shot;
        int kept = -1;
        EXPECT_TRUE(driver->runUntil("the window drawn over all of the fill", [&] {
            const xcb_rectangle_t rect = driver->screenRectOf(driver->nativeOf(opened));
            kept = -1;
            if (!user->grab(user->root(), rect.x, rect.y, rect.width, rect.height, shot))
                return false;
            kept = 0;
            for (std::int32_t y = 0; y < shot.height; ++y)
                for (std::int32_t x = 0; x < shot.width; ++x)
                    kept += colourAt(shot, x, y) == magenta ? 1 : 0;
            return kept == 0;
        })) << kept << " pixels of the screen show through the window";
        leavePicture(windowTestOutputFolder() + "/" + named(c.picture) + ".png", shot);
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
            driver->tap(0xff1b); // Escape
        else
            closeByTheWindowManager(driver->nativeOf(opened));
        EXPECT_TRUE(driver->runUntil("the window to close", [&] { return !openedWindow(); }));
        closeByTheWindowManager(window);
        EXPECT_TRUE(driver->runUntil("the window to close", [&] { return !isOpenFrom(c.opener); }));
    }
}

TEST_P(EditorHostDialogs, AnEditorAtTheScreensCornerOpensItsWindowsOnTheScreen)
{
    // The host's window moved into the bottom-right corner, as a user may put it.
    moveHostWindow(kScreenWidth - 490, kScreenHeight - 200);
    ASSERT_GT(driver->screenRectOf(parent).x, kScreenWidth / 2) << "the host's window did not move";

    for (const char* button : { "ui.main-window.settings-button", "ui.main-window.preset-manager-button" }) {
        SCOPED_TRACE(button);
        const auto [root, window] = driver->openFrom(button);
        ASSERT_NE(window, 0u);
        expectWholeOnScreen(window, button);
        // Next to the editor, above it as the screen ends below, with the editor's buttons in view.
        const xcb_rectangle_t host = driver->screenRectOf(parent);
        const xcb_rectangle_t own = driver->screenRectOf(window);
        EXPECT_LE(own.y + own.height, host.y) << "the window hides the editor";
        EXPECT_GE(own.y + own.height, host.y - 40) << "the window is far from the editor";
        EXPECT_GT(own.x + own.width, host.x);
        closeByTheWindowManager(window);
        EXPECT_TRUE(driver->runUntil("the window to close", [&] { return !isOpenFrom(button); }));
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
        driver->clickAt(driver->centreOf(button));
        ASSERT_TRUE(driver->runUntil("a history entry and the undo button enabled", [&] {
            return list->getCount() == entries + 1 && !undoButton->getAttrBool("is-disabled");
        })) << button;
    }
    ASSERT_EQ(controller.getParamNormalized(residue), 0.0);
    ASSERT_EQ(controller.getParamNormalized(bypass), 1.0);

    const CView* select = viewOf(*editor.view, "ui.main-window.history.button-select");
    ASSERT_NE(select, nullptr);
    driver->clickAt(driver->centreOf("ui.main-window.history.button-select"));
    const auto listWindow = [&]() -> xcb_window_t {
        const CView* popup = windowOpenedBy<CWinDrag>(*select);
        return popup ? driver->nativeOf(popup) : 0;
    };
    ASSERT_TRUE(driver->runUntil("the list to open", [&] { return listWindow() && driver->isShown(listWindow()); }));
    // It stays open for the user to read and pick: nothing the click left to handle closes it.
    driver->settle();
    const xcb_window_t shown = listWindow();
    ASSERT_NE(shown, 0u) << "the list closed by itself";
    ASSERT_TRUE(driver->isShown(shown));
    driver->picture(shown, named("history-list"));

    const CView* popup = windowOpenedBy<CWinDrag>(*select);
    auto* rows = popup ? dynamic_cast<CTextView*>(popup->findObjectByPath(CString(".list"))) : nullptr;
    ASSERT_NE(rows, nullptr);
    CTextWrapper& text = rows->getWrapper();
    ASSERT_EQ(text.getParagraphCount(), 4) << "the start and the three edits";
    EXPECT_EQ(str(text.getParagraph(0).displayText), "Undo history start");

    // A pick of the first edit goes back to just after it: Residue on, Bypass off again.
    driver->clickAt(driver->centreOfRow(*rows, 1));
    EXPECT_TRUE(driver->runUntil("the pick to close the list", [&] { return listWindow() == 0; }));
    EXPECT_TRUE(driver->runUntil("the pick to go back to the first edit", [&] {
        return controller.getParamNormalized(residue) == 1.0 && controller.getParamNormalized(bypass) == 0.0;
    }));
    EXPECT_TRUE(driver->runUntil("the history to show the first edit as the current step",
                                 [&] { return select->getAttrInt("selected-item") == 1; }));
}

// A new shared bank opens the rename box over its own row alone; the name typed there and
// accepted with Return names the bank.
TEST_P(EditorHostDialogs, ThePresetManagersRenameBoxCoversTheRowItRenames)
{
    // The shared banks as they were: the test adds one.
    const CAppDataEntryGuard restore("shared-banks");

    const auto [manager, window] = driver->openFrom("ui.main-window.preset-manager-button");
    ASSERT_NE(window, 0u);
    auto* banks = dynamic_cast<CTextView*>(manager->findObjectByPath(CString(".c.banks.frame.list")));
    const auto* add = dynamic_cast<const CView*>(manager->findObjectByPath(CString(".c.banks.buttons.add")));
    ASSERT_TRUE(banks && add);
    ASSERT_TRUE(driver->runUntil("the window to get the keyboard",
                                 [&] { return user->inputFocus() == driver->contentOf(manager); }));
    CTextWrapper& rows = banks->getWrapper();
    const std::int32_t added = rows.getParagraphCount();

    driver->clickAt(driver->centreOf(*add));
    const CView* box = nullptr;
    ASSERT_TRUE(driver->runUntil("the rename box to open", [&] {
        box = dynamic_cast<const CView*>(banks->findObjectByPath(CString(".temp-editbox")));
        return box && box->getLastTotal().height > 0.0 && rows.getParagraphCount() == added + 1;
    }));
    driver->picture(window, named("preset-manager-rename"));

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
    EXPECT_TRUE(driver->runUntil("the bank renamed \"Mine\"",
                                 [&] { return str(rows.getParagraph(added).displayText) == "Mine"; }))
        << str(rows.getParagraph(added).displayText);
    EXPECT_TRUE(driver->runUntil("the rename box to close",
                                 [&] { return banks->findObjectByPath(CString(".temp-editbox")) == nullptr; }));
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
    driver->moveTo(driver->centreOf("ui.main-window.clipper-panel.residue"));
    for (std::int32_t edit = 1; edit <= 20; ++edit) {
        user->click(1);
        ASSERT_TRUE(driver->runUntil("a step for the edit", [&] { return history->getCount() == before + edit; }))
            << "edit " << edit;
    }
    const std::int32_t steps = history->getCount();
    ASSERT_TRUE(driver->runUntil("the last step current",
                                 [&] { return select->getAttrInt("selected-item") == steps - 1; }));

    driver->clickAt(driver->centreOf("ui.main-window.history.button-select"));
    const CView* popup = nullptr;
    ASSERT_TRUE(driver->runUntil("the list to open", [&] {
        popup = windowOpenedBy<CWinDrag>(*select);
        return popup && driver->nativeOf(popup) && driver->isShown(driver->nativeOf(popup));
    }));
    auto* rows = dynamic_cast<CTextView*>(popup->findObjectByPath(CString(".list")));
    ASSERT_NE(rows, nullptr);
    CTextWrapper& text = rows->getWrapper();
    ASSERT_EQ(text.getParagraphCount(), steps);
    const xcb_window_t shown = driver->nativeOf(popup);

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
    ASSERT_TRUE(driver->runUntil("the current step in view", [&] { return inView(steps - 1); }));
    driver->picture(shown, named("history-list-long"));
    const std::size_t page = visibleRows().size();
    EXPECT_GE(page, 8u);
    EXPECT_LT(page, std::size_t(steps)) << "the list shows every step at once: nothing to test";

    // The wheel over the list scrolls to the first step and back: a turn at a time, each
    // handled before the next.
    const xcb_rectangle_t frame = driver->screenRectOf(shown);
    driver->moveTo({ std::int16_t(frame.x + frame.width / 2), std::int16_t(frame.y + frame.height / 2) });
    for (int turn = 0; turn < steps && !inView(0); ++turn) {
        user->click(4);
        driver->settle();
    }
    EXPECT_TRUE(driver->runUntil("the wheel to reach the first step", [&] { return inView(0); }));
    driver->picture(shown, named("history-list-long-top"));
    for (int turn = 0; turn < steps && !inView(steps - 1); ++turn) {
        user->click(5);
        driver->settle();
    }
    EXPECT_TRUE(driver->runUntil("the wheel to reach the last step", [&] { return inView(steps - 1); }));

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
        EXPECT_TRUE(driver->runUntil("the key to show its row", [&] { return inView(key.row); }))
            << key.name << ", row " << key.row;
    }
    for (std::int32_t step = 0; step < steps - 1; ++step)
        user->tap(0xff54); // Down
    EXPECT_TRUE(driver->runUntil("Down to walk to the last step",
                                 [&] { return text.getHoveredParagraph() == steps - 1 && inView(steps - 1); }));

    // The scroll bar: dragged to its top shows the first step.
    const auto* bar = dynamic_cast<const CView*>(rows->findObjectByPath(CString(".scroller-v.bar")));
    ASSERT_NE(bar, nullptr) << "the list has no scroll bar";
    ASSERT_TRUE(isShownToUser(*bar)) << "the scroll bar is hidden";
    const CLayoutRect& barBox = bar->getLastTotal();
    const CScreenPoint grip { std::int16_t(frame.x + std::lround(barBox.x + barBox.width / 2)),
                              std::int16_t(frame.y + std::lround(barBox.y + barBox.height - 4)) };
    driver->dragBy(grip, 0, std::int16_t(-barBox.height));
    EXPECT_TRUE(driver->runUntil("the scroll bar to reach the first step", [&] { return inView(0); }));
    EXPECT_TRUE(listWindowOpen(*select)) << "the drag closed the list";
    driver->picture(shown, named("history-list-long-bar"));

    // Return picks the step the keys reached, as a click does.
    user->tap(0xff57); // End
    user->tap(0xff52); // Up
    ASSERT_TRUE(driver->runUntil("the keys to reach the step before the last",
                                 [&] { return text.getHoveredParagraph() == steps - 2; }));
    user->tap(0xff0d); // Return
    EXPECT_TRUE(driver->runUntil("the pick to close the list", [&] { return !listWindowOpen(*select); }));
    EXPECT_TRUE(driver->runUntil("the pick to go back a step",
                                 [&] { return select->getAttrInt("selected-item") == steps - 2; }));
}

// The keyboard under a window manager and without one: a click on a dialog's title bar leaves
// the keys with its content, and a dialog that closes gives them back to the window it was
// opened from, so that Escape closes the colour editor, then the settings window, and the
// editor has the keys again.
TEST_P(EditorHostDialogs, EscapeClosesTheDialogWithTheKeyboardAndThenTheOneItWasOpenedFrom)
{
    const auto [settings, settingsWindow] = driver->openFrom("ui.main-window.settings-button");
    ASSERT_NE(settingsWindow, 0u);
    const auto* editButton = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(editButton, nullptr);
    const auto [colours, coloursWindow] = openIn(*editButton);
    ASSERT_NE(coloursWindow, 0u) << "the colour editor did not open";
    ASSERT_TRUE(driver->runUntil("the colour editor's content to get the keyboard",
                                 [&] { return user->inputFocus() == driver->contentOf(colours); }));
    if (withWindowManager) {
        // The window manager focuses the window it frames; the keys go on to its content.
        driver->clickAt(titleBarPoint(coloursWindow, 0.3));
        settleWithWindowManager();
        EXPECT_EQ(user->inputFocus(), driver->contentOf(colours)) << "the keys left the content after a click on the title bar";
    }
    driver->tap(0xff1b); // Escape
    EXPECT_TRUE(driver->runUntil("Escape to close the colour editor",
                                 [&] { return windowOpenedBy<CView>(*editButton) == nullptr; }));
    EXPECT_TRUE(driver->runUntil("the settings window to get the keyboard back",
                                 [&] { return user->inputFocus() == driver->contentOf(settings); }));
    driver->tap(0xff1b);
    EXPECT_TRUE(driver->runUntil("a second Escape to close the settings window",
                                 [&] { return !isOpenFrom("ui.main-window.settings-button"); }));
    const CView* editorRoot = driver->viewAt("ui.main-window");
    EXPECT_TRUE(driver->runUntil("the editor to get the keyboard back",
                                 [&] { return user->inputFocus() == driver->contentOf(editorRoot); }));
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
        moveHostWindow(kHostWindowX, kHostWindowY);
        ASSERT_LT(driver->screenRectOf(driver->topLevelOf(parent)).y, 100) << "the host's window did not move";
    }

    // The settings window and the colour editor opened from it.
    void openColourEditor()
    {
        const COpenedWindow opened = driver->openSettings();
        ASSERT_TRUE(opened);
        settings = opened.root;
        settingsWindow = opened.native;
        const auto* edit = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
        ASSERT_NE(edit, nullptr);
        std::tie(colours, coloursWindow) = openIn(*edit);
        ASSERT_NE(coloursWindow, 0u) << "the colour editor did not open";
    }

    // What the user sees of a window: its frame, with the window manager's.
    xcb_rectangle_t outerRect(xcb_window_t window) { return driver->screenRectOf(driver->topLevelOf(window)); }

    static bool wholeOnScreen(const xcb_rectangle_t& r)
    {
        return r.x >= 0 && r.y >= 0 && r.x + r.width <= 1280 && r.y + r.height <= 1024;
    }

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
    const auto [presets, presetsWindow] = openIn(*presetsButton);
    ASSERT_NE(presetsWindow, 0u) << "the colour presets did not open";
    xcb_atom_t type = XCB_NONE;
    EXPECT_EQ(textProperty(presetsWindow, "_NET_WM_NAME", type), "Plinkar \u2013 UI Color Presets");
    EXPECT_EQ(wordsProperty(presetsWindow, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t> { coloursWindow });
    driver->picture(user->root(), named("dialog-chain"));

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
    EXPECT_TRUE(driver->runUntil("the colour presets to close",
                                 [&] { return windowOpenedBy<CView>(*presetsButton) == nullptr; }));
    EXPECT_TRUE(driver->runUntil("the colour editor to get the keyboard back",
                                 [&] { return user->inputFocus() == driver->contentOf(colours); }));
}

// Dialogs of the editor opened one after another, from the editor and from one another, cover
// none of the others, where the screen has room for each.
TEST_P(EditorHostDialogChain, ADialogOpensClearOfTheOtherDialogs)
{
    ASSERT_NO_FATAL_FAILURE(openColourEditor());
    closeByTheWindowManager(coloursWindow);
    ASSERT_TRUE(driver->runUntil("the colour editor to close", [&] { return !driver->isShown(coloursWindow); }));
    const auto [manager, managerWindow] = openIn(*driver->viewAt("ui.main-window.preset-manager-button"));
    ASSERT_NE(managerWindow, 0u);
    const auto* edit = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(edit, nullptr);
    std::tie(colours, coloursWindow) = openIn(*edit);
    ASSERT_NE(coloursWindow, 0u) << "the colour editor did not open again";
    driver->picture(user->root(), named("dialogs-clear-of-each-other"));

    const struct {
        const char* name;
        xcb_rectangle_t frame;
    } shown[] = {
        { "the editor", outerRect(parent) },
        { "the settings window", outerRect(settingsWindow) },
        { "the preset manager", outerRect(managerWindow) },
        { "the colour editor", outerRect(coloursWindow) },
    };
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        EXPECT_TRUE(wholeOnScreen(shown[i].frame)) << shown[i].name;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(overlap(shown[i].frame, shown[j].frame)) << shown[i].name << " covers " << shown[j].name;
    }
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
    const auto [message, messageWindow] = openIn(*load);
    ASSERT_NE(messageWindow, 0u) << "no message opened from the colour editor";
    EXPECT_NE(utf8Of(message->getAttrString("title-message")).find(said), std::string::npos)
        << utf8Of(message->getAttrString("title-message"));
    EXPECT_EQ(wordsProperty(messageWindow, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t> { coloursWindow });
    driver->picture(user->root(), named("colour-editor-message"));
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
