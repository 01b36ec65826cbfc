// Every view of the editor's windows that reacts to the mouse takes a click at the centre of
// its visible area, given as a user gives it (XTest on a private X server). The views come
// from the live tree of each open window, so a view added to the description is clicked as
// well, and one that another view covers fails by its path. Only how each window is opened
// and what a click on each of the main window's controls does for the user are written here
// by hand. The undo shortcuts typed into the editor undo and redo.

#include "Audio/VST/Editor/EditorHostFixture.h"
#include "support/PngWriter.h"

#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/String.h"
#include "Platform/X11/X11Peers.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/Knobs/CScrollerBar.h"
#include "UI/Controls/Knobs/CSimpleSlider.h"
#include "UI/Controls/Pictures/CColorPicker.h"
#include "UI/Controls/ReadOuts/CReadOut.h"
#include "UI/Controls/ReadOuts/CReadOutAlt.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewCommand.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowSharedData.h"
#include "support/LogCapture.h"
#include "support/ProductTestApp.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

using namespace std::chrono_literals;

using CClickPoint = std::pair<std::int16_t, std::int16_t>;

constexpr std::uint32_t kClickTableKeysymControl = 0xffe3;
constexpr std::uint32_t kClickTableKeysymShift = 0xffe1;
constexpr std::uint32_t kClickTableKeysymY = 0x79;
constexpr std::uint32_t kClickTableKeysymZ = 0x7a;

// A command bound to a press or release makes a view of any class react to a click.
bool hasClickCommand(const CView& view)
{
    static const std::set<std::string> clickEvents { "mouse-press", "mouse-release", "mouse-press-r", "mouse-release-r" };
    for (std::int32_t i = 0; i < view.getChildCount(); ++i) {
        const auto* command = dynamic_cast<const CViewCommand*>(view.getChild(i));
        if (command && clickEvents.count(str(command->getAttrString("on-event"))) > 0)
            return true;
    }
    return false;
}

// Controls (buttons, knobs, sliders, scroll bars, readouts, the colour picker), lists and
// editable texts, and views with a command on a click; not those that pass clicks on to the
// views under them, as the frame of a selector does.
bool reactsToClicks(CView& view)
{
    if (view.decorative || view.getAttrBool("is-click-through"))
        return false;
    if (dynamic_cast<CButton*>(&view) || dynamic_cast<CKnob*>(&view) || dynamic_cast<CSimpleSlider*>(&view)
        || dynamic_cast<CScrollerBar*>(&view) || dynamic_cast<CReadOut*>(&view) || dynamic_cast<CReadOutAlt*>(&view)
        || dynamic_cast<CColorPicker*>(&view))
        return true;
    if (auto* text = dynamic_cast<CTextView*>(&view)) {
        if (!text->getAttrString("text-source").isEmpty() || !text->getWrapper().isReadOnly())
            return true;
    }
    return hasClickCommand(view);
}

// The paths of the views below `object` that belong to the window of `root` and react to
// clicks, in tree order; windows opened by a view of the window (their own roots) are left out.
void collectClickablePaths(const CObject& object, const CView& root, std::vector<std::string>& paths)
{
    for (std::int32_t i = 0; i < object.getChildCount(); ++i) {
        CObject* child = object.getChild(i);
        auto* view = dynamic_cast<CView*>(child);
        if (view && view->getRootViewOfTree() != &root)
            continue;
        if (view && reactsToClicks(*view))
            paths.push_back(str(view->getFullName()));
        collectClickablePaths(*child, root, paths);
    }
}

void collectOpenWindows(CObject& object, std::vector<CWindowRenderer*>& windows)
{
    auto* window = dynamic_cast<CWindowRenderer*>(&object);
    if (window && window->windowOpen && window->getRootViewOfWindow() && window->getContentView())
        windows.push_back(window);
    for (std::int32_t i = 0; i < object.getChildCount(); ++i)
        collectOpenWindows(*object.getChild(i), windows);
}

// Whether a user can see the view: laid out, visible, not transparent, with a clip.
bool isShownToTheUser(const CView& view)
{
    return view.area && view.area->isEffectivelyVisible() && view.effectiveOpacity > 0.0
        && !view.area->getDeliveredClip().isEmpty();
}

// What a click on one of the main window's controls does for the user.
enum class EClickEffect {
    kNoWindow,         // nothing opens
    kOpensWindow,      // a popup or a window of its own opens
    kChangesParameter, // the parameter changes in the host, and the switch that shows it follows
    kTakesKeyFocus,    // the view takes the keys, for a value to be typed
};

struct CExpectedClick {
    EClickEffect effect = EClickEffect::kNoWindow;
    std::u16string_view parameter = {};
    const char* switchView = nullptr; // below "ui.main-window", shows the parameter as "is-active"
};

// Called around each click of the table with the view's path below its window's root.
struct CClickCheck {
    std::function<void(const std::string&)> before = [](const std::string&) {};
    std::function<void(const std::string&)> after = [](const std::string&) {};
};

// By path below "ui.main-window". Undo and redo take back and bring again the user's click on
// "Residue" that the test makes first.
const std::map<std::string, CExpectedClick>& mainWindowClicks()
{
    using enum EClickEffect;
    static const std::map<std::string, CExpectedClick> clicks {
        { "preset-selector", { kOpensWindow } },
        { "button-popup-presets-quick", { kOpensWindow } },
        { "history.button-undo", { kChangesParameter, u"Residue", "clipper-panel.residue" } },
        { "history.button-redo", { kChangesParameter, u"Residue", "clipper-panel.residue" } },
        { "history.button-select", { kOpensWindow } },
        { "clipper-panel.ingain-readout", { kTakesKeyFocus } },
        { "clipper-panel.hardness-readout", { kTakesKeyFocus } },
        { "clipper-panel.residue", { kChangesParameter, u"Residue", "clipper-panel.residue" } },
        { "out-panel.outgain-readout", { kTakesKeyFocus } },
        { "out-panel.bypass", { kChangesParameter, u"Bypass", "out-panel.bypass" } },
        { "window-title.ab", { kNoWindow } },
        { "window-title.ab-copy", { kNoWindow } },
        { "fr-clip.ingain.knob-base", { kNoWindow } },
        { "fr-clip.hardness.knob-base", { kNoWindow } },
        { "fr-meter.outgain.knob-base", { kNoWindow } },
        { "preset-manager-button", { kOpensWindow } },
        { "settings-button", { kOpensWindow } },
    };
    return clicks;
}

// Faults that the table finds today, by window family and view path below the window's root
// (with the effect, for one that takes its click and does not do what it shows): each is
// expected to fail until it is mended, and then the test asks for its line to go.
const std::map<std::string, const char*>& knownClickFaults()
{
    static const std::map<std::string, const char*> faults {};
    return faults;
}

// A check of the table, or of a known fault, which must still fail.
void expectClick(const std::string& key, bool works, const std::string& failure)
{
    const auto known = knownClickFaults().find(key);
    if (known == knownClickFaults().end()) {
        EXPECT_TRUE(works) << failure;
    } else {
        EXPECT_FALSE(works) << key << " works now: take it out of knownClickFaults()";
        if (!works)
            std::cout << "known fault " << key << ": " << known->second << "\n";
    }
}

// A host that notes the last value of each parameter the editor sent it.
class CClickTableEditLog final : public CTestOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        performed[id] = value;
        return kResultOk;
    }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }

    std::map<ParamID, ParamValue> performed;
};

// The editor open in the host's window, clicked by a user through the X server.
class EditorClickTable : public CEditorHostTest {
protected:
    void SetUp() override
    {
        CEditorHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(makeLocalEditor(editor, &edits));
        parent = parentFor(*editor.view);
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        ASSERT_TRUE(runUntil([&] { return mainWindow()->getPaintCount() > 0; }, 5s)) << "the editor never painted";
        user->sync();
    }

    void TearDown() override
    {
        if (attached) {
            auto* display = dynamic_cast<CX11Platform*>(&CPlatform::get());
            ASSERT_NE(display, nullptr) << "the editor runs on the X11 back end";
            EXPECT_EQ(display->errorCount(), 0);
            EXPECT_EQ(editor.view->removed(), kResultOk);
        }
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find("X11: error"), std::string::npos) << line;
    }

    CWindowRenderer* mainWindow() const
    {
        return static_cast<CAudioWrapperVST3Editor*>(editor.view)->getWindowRenderer();
    }
    CWindowSharedData& shared() const { return *mainWindow()->sharedData.get(); }
    CObject& uiRoot() const { return *static_cast<CAudioWrapperVST3Editor*>(editor.view)->getUIRoot(); }
    CView* viewAt(const std::string& path) const
    {
        return dynamic_cast<CView*>(uiRoot().findObjectByPath(CString(path.c_str())));
    }

    // Runs the host's loop until the condition holds or the time is up; whether it holds.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            editor.hostLoop.run(10ms);
        }
        return true;
    }

    std::vector<CWindowRenderer*> openWindows() const
    {
        std::vector<CWindowRenderer*> windows;
        collectOpenWindows(uiRoot(), windows);
        return windows;
    }
    std::set<std::string> openWindowNames() const
    {
        std::set<std::string> names;
        for (const CWindowRenderer* window : openWindows())
            names.insert(str(window->getFullName()));
        return names;
    }
    // The open windows whose names are not among `before`.
    std::vector<CWindowRenderer*> windowsOpenedSince(const std::set<std::string>& before) const
    {
        std::vector<CWindowRenderer*> added;
        for (CWindowRenderer* window : openWindows())
            if (before.count(str(window->getFullName())) == 0)
                added.push_back(window);
        return added;
    }

    // Where the window's top-left corner is on the screen, as the server has it.
    std::optional<CClickPoint> screenOriginOf(const CWindowRenderer& window) const
    {
        auto* peer = dynamic_cast<CX11ViewPeer*>(window.getContentView()->getPeer());
        if (!peer || !peer->nativeWindow())
            return std::nullopt;
        xcb_connection_t* conn = user->connection();
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            conn, xcb_translate_coordinates(conn, peer->nativeWindow(), user->root(), 0, 0), nullptr);
        if (!reply)
            return std::nullopt;
        const CClickPoint origin { reply->dst_x, reply->dst_y };
        std::free(reply);
        return origin;
    }

    // The centre of the view's visible area on the screen.
    std::optional<CClickPoint> visibleCentreOf(const CView& view) const
    {
        const CWindowRenderer* window = view.getWindow();
        const std::optional<CClickPoint> origin = window ? screenOriginOf(*window) : std::nullopt;
        if (!origin)
            return std::nullopt;
        const CLayoutRect& clip = view.area->getDeliveredClip();
        const double toPoints = 1.0 / window->getPixelScale();
        return CClickPoint { std::int16_t(origin->first + std::lround((clip.x + clip.width / 2) * toPoints)),
                             std::int16_t(origin->second + std::lround((clip.y + clip.height / 2) * toPoints)) };
    }

    // A press and release of the left button at a point of the screen, as a user clicks: the
    // full name of the view that took the press, empty when none did.
    std::string clickAt(CClickPoint point)
    {
        user->movePointer(point.first, point.second);
        user->sync();
        const CHIDState& hid = shared().getHIDState();
        runUntil([&] { return std::lround(hid.x) == point.first && std::lround(hid.y) == point.second; }, 2s);
        user->button(1, true);
        user->sync();
        runUntil([&] { return !shared().lastPressedView.isEmpty(); }, 2s);
        const std::string pressed = str(shared().lastPressedView);
        user->button(1, false);
        user->sync();
        runUntil([&] { return shared().lastPressedView.isEmpty() && shared().pressedButton == '?'; }, 2s);
        return pressed;
    }

    // Closes the windows opened since `before`, newest first, each as its own code closes it
    // when the user clicks beside it, and waits until each is gone.
    void closeWindowsOpenedSince(const std::set<std::string>& before)
    {
        for (std::vector<CWindowRenderer*> added = windowsOpenedSince(before); !added.empty();
             added = windowsOpenedSince(before)) {
            const std::string name = str(added.back()->getFullName());
            if (CError* error = added.back()->getRootViewOfWindow()->runEvent(CString("close-window")))
                destroyError(error);
            if (!runUntil([&] { return openWindowNames().count(name) == 0; }, 3s)) {
                ADD_FAILURE() << name << " stays open";
                return;
            }
        }
    }

    // A picture of the screen where the window is, left in the output folder.
    void picture(const CWindowRenderer& window, const std::string& name)
    {
        const std::optional<CClickPoint> origin = screenOriginOf(window);
        const CLayoutRect& total = window.getRootViewOfWindow()->getLastTotal();
        const double width = total.width / window.getPixelScale();
        const double height = total.height / window.getPixelScale();
        CHeadlessFramebuffer shot;
        if (origin && user->grab(user->root(), origin->first, origin->second, std::uint16_t(width), std::uint16_t(height), shot)) {
            EXPECT_TRUE(writeFramebufferPng(windowTestOutputFolder() + "/click-table-" + name + ".png", shot));
        }
    }

    // A user clicks `opener` (a full name): the window that opens, or null.
    CWindowRenderer* openBy(const std::string& opener)
    {
        const CView* view = viewAt(opener);
        EXPECT_NE(view, nullptr) << opener;
        const std::optional<CClickPoint> centre = view && isShownToTheUser(*view) ? visibleCentreOf(*view) : std::nullopt;
        if (!centre) {
            ADD_FAILURE() << opener << " is not on the screen";
            return nullptr;
        }
        const std::set<std::string> before = openWindowNames();
        clickAt(*centre);
        runUntil([&] { return !windowsOpenedSince(before).empty(); }, 3s);
        const std::vector<CWindowRenderer*> added = windowsOpenedSince(before);
        if (added.empty())
            return nullptr;
        // Opened first, before the windows it opens in turn (a list's sub-list under the pointer).
        runUntil([&] { return added.front()->getPaintCount() > 0; }, 3s);
        user->sync();
        return added.front();
    }

    // Clicks every view that reacts to the mouse in the window that `open` opens (again, when
    // a click closed it), checking that each takes its own click; windows that a click opens
    // are closed before the next one.
    void clickEveryView(const std::string& family, const std::function<CWindowRenderer*()>& open,
                        const CClickCheck& check = CClickCheck())
    {
        SCOPED_TRACE(family);
        const std::set<std::string> openBefore = openWindowNames();
        CWindowRenderer* window = open();
        expectClick(family + "/", window != nullptr, "the window did not open");
        if (!window)
            return;
        picture(*window, family);
        std::string windowName = str(window->getFullName());
        std::string windowRoot = str(window->getRootViewOfWindow()->getFullName());
        std::vector<std::string> paths;
        collectClickablePaths(*window->getRootViewOfWindow(), *window->getRootViewOfWindow(), paths);
        EXPECT_FALSE(paths.empty()) << "no view of the window takes clicks";
        for (std::string& path : paths)
            path.erase(0, windowRoot.size() + 1);

        for (const std::string& below : paths) {
            SCOPED_TRACE(below);
            if (openWindowNames().count(windowName) == 0) {
                window = open();
                ASSERT_NE(window, nullptr) << "the window did not open again";
                windowName = str(window->getFullName());
                windowRoot = str(window->getRootViewOfWindow()->getFullName());
            }
            const std::string path = windowRoot + "." + below;
            CView* view = viewAt(path);
            ASSERT_NE(view, nullptr) << "the view went away";
            if (!isShownToTheUser(*view))
                continue; // hidden now, as by a state: no user can click it
            const std::optional<CClickPoint> centre = visibleCentreOf(*view);
            ASSERT_TRUE(centre.has_value());
            const std::set<std::string> before = openWindowNames();
            check.before(below);
            const std::string pressed = clickAt(*centre);
            CView* pressedView = viewAt(pressed);
            // A control inside the view (the frame of a selector) takes the view's clicks for it.
            const bool taken = pressed == path
                || (pressedView && pressedView->isInside(CString(path.c_str())) && reactsToClicks(*pressedView));
            expectClick(family + "/" + below, taken,
                        path + " did not take a click at its centre (" + std::to_string(centre->first) + ", "
                            + std::to_string(centre->second)
                            + "): " + (pressed.empty() ? std::string("no view did") : pressed + " took it"));
            check.after(below);
            closeWindowsOpenedSince(before);
        }
        closeWindowsOpenedSince(openBefore);
    }

    CLogCapture log;
    CClickTableEditLog edits;
    CLocalEditor editor;
    xcb_window_t parent = 0;
    bool attached = false;
};

TEST_F(EditorClickTable, EachControlOfTheMainWindowTakesItsClickAndDoesWhatItShows)
{
    IEditController& controller = *editor.controller;
    const auto parameter = [&](std::u16string_view title) { return parameterIdByTitle(controller, title); };
    const auto isSwitchedOn = [&](const char* view) {
        const CView* found = viewAt(std::string("ui.main-window.") + view);
        return found && found->getAttrBool("is-active");
    };

    // The user's edit that undo takes back: "Residue" switched on.
    const ParamID residue = parameter(u"Residue");
    ASSERT_EQ(controller.getParamNormalized(residue), 0.0);
    const CView* residueSwitch = viewAt("ui.main-window.clipper-panel.residue");
    ASSERT_NE(residueSwitch, nullptr);
    clickAt(*visibleCentreOf(*residueSwitch));
    ASSERT_TRUE(runUntil([&] { return controller.getParamNormalized(residue) == 1.0; }, 2s));

    struct {
        ParamValue value = 0.0;
        bool switchedOn = false;
        std::set<std::string> windows;
    } before;
    CClickCheck check;
    check.before = [&](const std::string& view) {
        const auto found = mainWindowClicks().find(view);
        if (found == mainWindowClicks().end())
            return;
        before.windows = openWindowNames();
        if (found->second.effect == EClickEffect::kChangesParameter) {
            before.value = controller.getParamNormalized(parameter(found->second.parameter));
            before.switchedOn = isSwitchedOn(found->second.switchView);
        }
    };
    check.after = [&](const std::string& view) {
        const auto found = mainWindowClicks().find(view);
        if (found == mainWindowClicks().end()) {
            ADD_FAILURE() << view << " takes clicks, but what a click does is not listed in mainWindowClicks()";
            return;
        }
        const CExpectedClick& expected = found->second;
        switch (expected.effect) {
        case EClickEffect::kNoWindow:
            editor.hostLoop.run(300ms); // what opens, opens within the window opener's interval
            EXPECT_TRUE(windowsOpenedSince(before.windows).empty()) << view << " opened a window";
            break;
        case EClickEffect::kOpensWindow:
            expectClick("main-window/" + view + " opens a window", runUntil([&] { return !windowsOpenedSince(before.windows).empty(); }, 3s),
                        view + " opened nothing");
            break;
        case EClickEffect::kChangesParameter: {
            const ParamID id = parameter(expected.parameter);
            EXPECT_TRUE(runUntil([&] { return controller.getParamNormalized(id) != before.value; }, 2s))
                << view << " left the parameter as it was";
            EXPECT_EQ(edits.performed[id], controller.getParamNormalized(id)) << "the host did not hear of it";
            EXPECT_TRUE(runUntil([&] { return isSwitchedOn(expected.switchView) != before.switchedOn; }, 2s))
                << expected.switchView << " does not show the change";
            break;
        }
        case EClickEffect::kTakesKeyFocus: {
            // The keys go to the view or to the edit box it opens in itself.
            const CString path(("ui.main-window." + view).c_str());
            const auto focused = [&] {
                const CObject* focus = uiRoot().findObjectByPath(shared().getKeyFocusViewName());
                return focus && (focus->getFullName() == path || focus->isInside(path));
            };
            EXPECT_TRUE(runUntil(focused, 2s)) << view << " does not take the keys";
            break;
        }
        }
    };
    clickEveryView("main-window", [&] { return mainWindow(); }, check);
}

TEST_F(EditorClickTable, TheMainWindowsPopupsTakeTheirClicks)
{
    for (const char* opener : { "preset-selector", "button-popup-presets-quick", "history.button-select" }) {
        const std::string path = std::string("ui.main-window.") + opener;
        clickEveryView(opener, [&] { return openBy(path); });
    }
}

TEST_F(EditorClickTable, TheSettingsWindowAndTheWindowsItOpensTakeTheirClicks)
{
    const std::string settingsButton = "ui.main-window.settings-button";
    clickEveryView("settings", [&] { return openBy(settingsButton); });

    // Each window opened from the settings window, with the settings window open under it.
    CWindowRenderer* settings = openBy(settingsButton);
    ASSERT_NE(settings, nullptr);
    const std::string settingsRoot = str(settings->getRootViewOfWindow()->getFullName());
    for (const char* opener : { "ui-scale-selector2.button", "uicolor-selector", "uicolor-editor-button",
                                "whats-new-button" }) {
        const std::string path = settingsRoot + "." + opener;
        clickEveryView(std::string("settings-") + opener, [&] { return openBy(path); });
    }
}

TEST_F(EditorClickTable, ThePresetManagerTakesItsClicks)
{
    clickEveryView("preset-manager", [&] { return openBy("ui.main-window.preset-manager-button"); });
}

TEST_F(EditorClickTable, TheErrorWindowTakesItsClicks)
{
    clickEveryView("error-window", [&]() -> CWindowRenderer* {
        const std::set<std::string> before = openWindowNames();
        mainWindow()->getRootViewOfWindow()->showErrorPopup(CString("A file could not be read."), CString("Error"), true);
        runUntil([&] { return !windowsOpenedSince(before).empty(); }, 3s);
        const std::vector<CWindowRenderer*> added = windowsOpenedSince(before);
        if (added.size() != 1u)
            return nullptr;
        runUntil([&] { return added.front()->getPaintCount() > 0; }, 3s);
        user->sync();
        return added.front();
    });
}

// The undo shortcuts typed into the editor take back the user's last edit and bring it again,
// as the undo and redo buttons do; in a text field they are the field's own.
TEST_F(EditorClickTable, TheUndoShortcutsTypedIntoTheEditorUndoAndRedo)
{
    IEditController& controller = *editor.controller;
    const ParamID residue = parameterIdByTitle(controller, u"Residue");
    const CView* residueSwitch = viewAt("ui.main-window.clipper-panel.residue");
    ASSERT_NE(residueSwitch, nullptr);
    const ParamValue before = controller.getParamNormalized(residue);
    clickAt(*visibleCentreOf(*residueSwitch));
    const ParamValue edited = controller.getParamNormalized(residue);
    ASSERT_NE(edited, before);
    // The history reaches the editor a moment after the edit, as the undo button shows.
    const CView* undoButton = viewAt("ui.main-window.history.button-undo");
    ASSERT_NE(undoButton, nullptr);
    ASSERT_TRUE(runUntil([&] { return !undoButton->getAttrBool("is-disabled"); }, 2s));

    const auto typeShortcut = [&](bool shift, std::uint32_t keysym) {
        user->key(kClickTableKeysymControl, true);
        if (shift)
            user->key(kClickTableKeysymShift, true);
        user->tap(keysym);
        if (shift)
            user->key(kClickTableKeysymShift, false);
        user->key(kClickTableKeysymControl, false);
        user->sync();
    };
    const struct {
        const char* keys;
        bool shift;
        std::uint32_t keysym;
        ParamValue expected;
    } steps[] = {
        { "Ctrl+Z", false, kClickTableKeysymZ, before },
        { "Ctrl+Shift+Z", true, kClickTableKeysymZ, edited },
        { "Ctrl+Z again", false, kClickTableKeysymZ, before },
        { "Ctrl+Y", false, kClickTableKeysymY, edited },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        typeShortcut(step.shift, step.keysym);
        EXPECT_TRUE(runUntil([&] { return controller.getParamNormalized(residue) == step.expected; }, 2s));
        EXPECT_EQ(edits.performed[residue], step.expected) << "the host did not hear of it";
        EXPECT_TRUE(runUntil([&] { return residueSwitch->getAttrBool("is-active") == (step.expected != 0.0); }, 2s))
            << "the switch does not show it";
    }

    // In a value's text field Ctrl+Z takes back typing, not the parameter.
    const CView* readout = viewAt("ui.main-window.clipper-panel.hardness-readout");
    ASSERT_NE(readout, nullptr);
    clickAt(*visibleCentreOf(*readout));
    ASSERT_TRUE(runUntil([&] { return !shared().getKeyFocusViewName().isEmpty(); }, 2s)) << "no text field took the keys";
    typeShortcut(false, kClickTableKeysymZ);
    editor.hostLoop.run(300ms);
    EXPECT_EQ(controller.getParamNormalized(residue), edited) << "the field's Ctrl+Z undid the parameter";
}

} // namespace
} // namespace zel::test
