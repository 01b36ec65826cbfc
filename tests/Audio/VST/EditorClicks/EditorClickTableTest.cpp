// Every view of the editor's windows that reacts to the mouse takes a click at the centre of
// its visible area, given as a user gives it (XTest on a private X server), with the right
// button too where the view has a use for it. The views come from the live tree of each open
// window, so a view added to the description is clicked as well, and one that another view
// covers fails by its path. A popup list must show its items. Only how each window is opened,
// what a click on each of the main window's controls does for the user, which views are
// disabled and why, and which clicks start the file dialog or the browser (stand-ins that note
// what they were asked) are written here by hand. The undo shortcuts typed into the editor undo
// and redo.
//
// A tour opens every window that the description's commands and views open, from the editor
// down, as the description says (its commands run): each starts without a word out of place in
// the log, shows no shadow with the shadows switched off, and every readout in it shows its
// knob the pointer and copies and pastes its value. Every control that is disabled, in the
// states a user brings about, says why in its window's status line.
//
// The whole session, with the user's log open as the plug-in opens it, bare and under a window
// manager: every window the tour opens pointed at control by control, each field typed into on
// its on-screen keyboard, every knob, slider, scroll bar and colour field dragged and each
// draggable window dragged by its background, leaves the log empty and says nothing on
// standard error.

#include "Audio/VST/Editor/EditorDriver.h"
#include "Audio/VST/Editor/EditorHostFixture.h"
#include "Audio/VST/Editor/OpenEditorFixture.h"
#include "support/PngWriter.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/Wrapper/AudioWrapper.h"
#include "Core/AppData.h"
#include "Core/Log.h"
#include "Core/SharedAttribute.h"
#include "Core/String.h"
#include "Core/WriteSeqBuffer.h"
#include "Platform/Clipboard.h"
#include "Platform/PlatformWindow.h"
#include "Platform/X11/X11Peers.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Binding/UIParam.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/Knobs/CScrollerBar.h"
#include "UI/Controls/Knobs/CSimpleSlider.h"
#include "UI/Controls/Pictures/CColorPicker.h"
#include "UI/Controls/ReadOuts/CReadOut.h"
#include "UI/Controls/ReadOuts/CReadOutAlt.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Controls/Windows/CWinErrorMessage.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewCommand.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowOpener.h"
#include "UI/Windows/WindowSharedData.h"
#include "support/LogCapture.h"
#include "support/Conversions.h"
#include "support/ProductTestApp.h"
#include "support/StandardErrorCatch.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

constexpr std::uint32_t kClickTableKeysymControl = 0xffe3;
constexpr std::uint32_t kClickTableKeysymShift = 0xffe1;
constexpr std::uint32_t kClickTableKeysymY = 0x79;
constexpr std::uint32_t kClickTableKeysymZ = 0x7a;
constexpr std::uint32_t kClickTableKeysymSeven = 0x37;
constexpr std::uint32_t kClickTableKeysymReturn = 0xff0d;

const std::set<std::string> kRightClickEvents { "mouse-press-r", "mouse-release-r" };

// The paths of the views of the window of `root` that react to clicks, in tree order.
std::vector<std::string> clickablePathsOf(const CView& root)
{
    std::vector<std::string> paths;
    forEachInWindow(root, root, [&](CObject& object) {
        if (auto* view = dynamic_cast<CView*>(&object); view && reactsToClicks(*view))
            paths.push_back(str(view->getFullName()));
    });
    return paths;
}

// The template of the window that a command opens: the "popup-tag" of the parameters of a
// command that raises "popup-toggle"; empty for any other command.
std::string windowOpenedByCommand(const CViewCommand& command)
{
    const CString& params = command.getAttrString("run-event-params");
    if (!(command.getAttrString("run-event") == "popup-toggle") || params.isEmpty())
        return {};
    const CObject* holder = command.findObjectByPath(params);
    return holder ? str(holder->getAttrString("popup-tag")) : std::string();
}

// What a window was made from: its template, or, for the main window, which the description
// makes itself, its root view.
std::string originOf(const CWindowRenderer& window)
{
    const CView& root = *window.getRootViewOfWindow();
    return str(root.getTemplate() ? root.getTemplate()->getFullName() : root.getFullName());
}

// The path of an object of a window below the window's root view.
std::string pathInWindow(const CObject& object, const CView& root)
{
    return str(object.getFullName()).substr(str(root.getFullName()).size());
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

// A popup list shows what it offers: at least one item, each drawn inside what the window
// shows of the list (the first "max-item-count" of them; a longer list scrolls).
void expectShowsItsItems(CWindowRenderer& window)
{
    CView& root = *window.getRootViewOfWindow();
    if (root.getAttrString("popup-text-source").isEmpty())
        return;
    auto* list = dynamic_cast<CTextView*>(root.findObjectByPath(CString(".list")));
    ASSERT_NE(list, nullptr) << "a popup list without its list";
    CTextWrapper& text = list->getWrapper();
    const std::int32_t count = text.getParagraphCount();
    // A text view without paragraphs keeps an empty one.
    ASSERT_FALSE(count == 0 || (count == 1 && text.getParagraph(0).sourceText.isEmpty()))
        << "the popup list shows no item";
    const CLayoutRect& shown = list->area->getDeliveredClip();
    const CLayoutRect& box = list->getLastTotal();
    const double top = box.y + list->area->value(CViewArea::InnerBorderTop);
    const std::int32_t most = list->getAttrInt("max-item-count");
    for (std::int32_t i = 0; i < (most > 0 ? std::min(count, most) : count); ++i) {
        const CTextParagraph& item = text.getParagraph(i);
        SCOPED_TRACE("item " + std::to_string(i) + " \"" + str(item.sourceText) + "\"");
        bool drawn = false;
        for (const auto& line : item.lines) {
            for (const CTextRun& run : line->runs)
                drawn = drawn || run.image;
            EXPECT_LE(box.x + line->x + line->width, shown.x + shown.width + 0.5)
                << "cut off at the right: the window is too narrow";
        }
        EXPECT_TRUE(drawn) << "nothing of it is drawn";
        EXPECT_GE(top + item.y, shown.y - 0.5) << "cut off above";
        EXPECT_LE(top + item.y + item.height, shown.y + shown.height + 0.5) << "cut off below: the window is too small";
    }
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
        { "clipper-panel.ingain-readout (right)", { kOpensWindow } },
        { "clipper-panel.hardness-readout", { kTakesKeyFocus } },
        { "clipper-panel.hardness-readout (right)", { kOpensWindow } },
        { "clipper-panel.residue", { kChangesParameter, u"Residue", "clipper-panel.residue" } },
        { "out-panel.outgain-readout", { kTakesKeyFocus } },
        { "out-panel.outgain-readout (right)", { kOpensWindow } },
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

// Why a view is disabled, as a check on the view: a disabled view takes no click.
struct CDisabledReason {
    const char* why;
    std::function<bool(CView&)> holds;
};

// The views that may be disabled when the table clicks them, by window family and view path
// below the window's root. The table clicks a disabled view too, checks that its reason holds
// and that the click does nothing; a disabled view that is not listed fails.
const std::map<std::string, CDisabledReason>& disabledViews()
{
    static const std::map<std::string, CDisabledReason> views {
        { "main-window/preset-selector",
          { "the first shared bank holds no program (as on a fresh install): the preset name offers nothing",
            [](CView& view) {
                auto* selector = dynamic_cast<CQuickPresetSelector*>(&view);
                CStringArray offered;
                if (selector)
                    selector->getItems(0, offered);
                return selector && offered.count() == 0 && selector->getAttrBool("is-item-list-empty");
            } } },
        { "preset-manager/c.presets.frame.list",
          { "the selected bank holds no preset: the list shows its no-items title",
            [](CView& view) {
                auto* list = dynamic_cast<CTextView*>(&view);
                return list && list->getWrapper().getParagraphCount() == 1
                    && list->getWrapper().getParagraph(0).sourceText == list->getAttrString("no-items-title");
            } } },
    };
    return views;
}

// What a click asks of the programs the editor starts, played by the fixture's stand-ins.
enum class EProgramAsked {
    kLoadFile, // the file dialog, to load: the test's answer is a file that holds no preset
    kSaveFile, // the file dialog, to save: the test's answer is a new file in its folder
    kBrowser,  // the browser, with the address of the latest version
};

// The clicks that start a program, by window family and view path below the window's root;
// the table checks after every click that the stand-ins were asked exactly as listed here, and
// what the editor did with their answer.
const std::map<std::string, EProgramAsked>& programClicks()
{
    using enum EProgramAsked;
    static const std::map<std::string, EProgramAsked> clicks {
        { "settings/update-check-button", kBrowser },
        { "settings-uicolor-editor-button/scheme-buttons.load", kLoadFile },
        { "settings-uicolor-editor-button/scheme-buttons.save", kSaveFile },
        { "preset-manager/c.banks.buttons.load", kLoadFile },
        { "preset-manager/c.banks.buttons.save", kSaveFile },
        { "preset-manager/c.presets.buttons.load", kLoadFile },
        { "preset-manager/c.presets.buttons.save", kSaveFile },
    };
    return clicks;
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
        if (underWindowManager()) {
            startWindowManager();
            if (IsSkipped() || HasFatalFailure())
                return;
        }
        ASSERT_TRUE(makeLocalEditor(editor, &edits));
        driver.emplace(*user, editor.hostLoop, *editor.view);
        driver->windowManager = windowManager.get();
        parent = parentFor(*editor.view);
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        ASSERT_TRUE(driver->waitUntilDrawn());
    }

    void TearDown() override
    {
        if (attached) {
            removeEditor(editor);
        }
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find("The display refused a request"), std::string::npos) << line;
    }

    // Whether the editor opens with a window manager running on the server.
    virtual bool underWindowManager() const { return false; }

    // The shared banks as each test found them, whatever its clicks added: a test that
    // expects a fresh install's banks holds in any order and when repeated.
    const CAppDataEntryGuard sharedBanks { "shared-banks" };

    CWindowSharedData& shared() const { return *driver->mainWindow()->sharedData.get(); }
    CObject& uiRoot() const { return *driver->uiRoot(); }
    CView* viewAt(const std::string& path) const { return driver->viewAt(path); }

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

    // The window's X window (its content's) on the screen: where and how large it is.
    xcb_rectangle_t screenRectOf(const CWindowRenderer& window) const
    {
        const auto* peer = dynamic_cast<CX11ViewPeer*>(window.getContentView()->getPeer());
        return peer && peer->nativeWindow() ? driver->screenRectOf(peer->nativeWindow()) : xcb_rectangle_t {};
    }

    // The driver's click at a point of the screen (`beforePress` and `onPress` run as it says):
    // the full name of the view that took the press, empty when none did. It returns once the
    // editor has handled the release.
    std::string clickAt(CScreenPoint point, const std::function<void()>& beforePress = [] {},
                        const std::function<void()>& onPress = [] {}, std::uint8_t button = 1)
    {
        std::string pressed;
        driver->clickAt(point, button, beforePress, [&] {
            onPress();
            pressed = str(shared().lastPressedView);
        });
        return pressed;
    }

    // Nothing opened since `before`, and nothing waits to open: seen once the editor has
    // handled what the user did.
    bool nothingOpensSince(const std::set<std::string>& before) const
    {
        const auto* opener = dynamic_cast<const CWindowOpener*>(shared().findObjectByPath(CString(".window-opener")));
        EXPECT_NE(opener, nullptr) << "no window opener";
        return windowsOpenedSince(before).empty() && opener && opener->getRequestCount() == 0;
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
            if (!driver->runUntil("the window to close", [&] { return openWindowNames().count(name) == 0; })) {
                ADD_FAILURE() << name << " stays open";
                return;
            }
        }
    }

    // A picture of the screen where the window is, left in the output folder.
    void picture(const CWindowRenderer& window, const std::string& name)
    {
        const auto* peer = dynamic_cast<CX11ViewPeer*>(window.getContentView()->getPeer());
        if (peer && peer->nativeWindow())
            driver->picture(peer->nativeWindow(), "click-table-" + name);
    }

    // Window managers and task bars group and name a window of the editor's own by its
    // application: WM_CLASS, the instance and the class, each ended by a NUL.
    void expectApplicationClass(const CWindowRenderer& window) const
    {
        if (window.embedded)
            return; // the host's window
        const CPlatformWindow* native = window.getContentView()->window();
        const auto* peer = native ? dynamic_cast<const CX11WindowPeer*>(native->getPeer()) : nullptr;
        ASSERT_NE(peer, nullptr);
        xcb_connection_t* conn = user->connection();
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, peer->nativeWindow(), XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->type, XCB_ATOM_STRING);
        const std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                                std::size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
        EXPECT_EQ(value, std::string("plinkar\0Plinkar\0", 16));
    }

    // A user clicks `opener` (a full name), with the left button or another: the window that
    // opens, or null.
    CWindowRenderer* openBy(const std::string& opener, std::uint8_t button = 1)
    {
        const CView* view = viewAt(opener);
        EXPECT_NE(view, nullptr) << opener;
        if (!view || !isShownToTheUser(*view)) {
            ADD_FAILURE() << opener << " is not on the screen";
            return nullptr;
        }
        const std::set<std::string> before = openWindowNames();
        clickAt(driver->centreOf(*view), [] {}, [] {}, button);
        if (!driver->runUntil("a window to open", [&] { return !windowsOpenedSince(before).empty(); }))
            return nullptr;
        // Opened first, before the windows it opens in turn (a list's sub-list under the pointer).
        CWindowRenderer* opened = windowsOpenedSince(before).front();
        EXPECT_TRUE(driver->waitUntilDrawn(*opened));
        return opened;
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
        expectShowsItsItems(*window);
        expectApplicationClass(*window);
        std::string windowName = str(window->getFullName());
        std::string windowRoot = str(window->getRootViewOfWindow()->getFullName());
        // The left button on every view, and first the right one on each that has a use for it
        // (before the left one may open an edit box over it).
        std::vector<std::pair<std::string, std::uint8_t>> clicks;
        for (const std::string& path : clickablePathsOf(*window->getRootViewOfWindow())) {
            if (!commandsOn(*viewAt(path), kRightClickEvents).empty())
                clicks.emplace_back(path.substr(windowRoot.size() + 1), 3);
            clicks.emplace_back(path.substr(windowRoot.size() + 1), 1);
        }
        EXPECT_FALSE(clicks.empty()) << "no view of the window takes clicks";

        for (const auto& [below, button] : clicks) {
            // The view's path below its window's root, and " (right)" for the right button.
            const std::string clicked = below + (button == 3 ? " (right)" : "");
            SCOPED_TRACE(clicked);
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
            const CScreenPoint centre = driver->centreOf(*view);
            const std::set<std::string> before = openWindowNames();
            const std::string key = family + "/" + clicked;
            const auto asked = programClicks().find(key);
            bool disabled = false;
            std::string pressed;
            // The answer to an earlier click may enable or disable the view just as it is
            // pressed: then no one can tell which it was, and the click is made again. A view
            // disabled for no listed reason may still be waiting for such an answer (of the
            // store, of the processor): it is clicked once it is enabled, and the checks below
            // report one that stays disabled.
            for (int attempt = 0; attempt < 2; ++attempt) {
                closeWindowsOpenedSince(before);
                if (isDisabled(path) && disabledViews().count(key) == 0)
                    static_cast<void>(driver->runUntil("the view enabled", [&] { return !isDisabled(path); }));
                check.before(clicked);
                if (asked != programClicks().end())
                    answerFor(asked->second);
                bool disabledAtPress = false;
                pressed = clickAt(
                    centre, [&] { disabled = isDisabled(path); }, [&] { disabledAtPress = isDisabled(path); }, button);
                if (disabledAtPress == disabled)
                    break;
            }
            if (CView* now = disabled ? viewAt(path) : nullptr)
                expectDisabledForItsReason(key, *now);
            CView* pressedView = viewAt(pressed);
            // A control inside the view (the frame of a selector) takes the view's clicks for it.
            const bool taken = pressed == path
                || (pressedView && pressedView->isInside(CString(path.c_str())) && reactsToClicks(*pressedView));
            expectClick(key, taken,
                        path + " did not take a click at its centre (" + std::to_string(centre.first) + ", "
                            + std::to_string(centre.second)
                            + "): " + (pressed.empty() ? std::string("no view did") : pressed + " took it"));
            if (disabled) {
                EXPECT_TRUE(nothingOpensSince(before)) << path << " is disabled, and its click opened a window";
            } else {
                check.after(clicked);
            }
            if (asked != programClicks().end() && !disabled)
                expectProgramAsked(asked->second, before);
            closeWindowsOpenedSince(before);
            expectOnlyListedRuns();
        }
        closeWindowsOpenedSince(openBefore);
    }

    // The windows that a right click opens on a view of the window (a readout's label
    // window), each clicked through by the table.
    void clickEveryWindowOfARightClick(const CWindowRenderer& window, const std::string& familyPrefix = "")
    {
        const CView& root = *window.getRootViewOfWindow();
        std::vector<std::string> openers;
        forEachInWindow(root, root, [&](CObject& object) {
            auto* view = dynamic_cast<CView*>(&object);
            if (!view)
                return;
            const std::vector<const CViewCommand*> commands = commandsOn(*view, kRightClickEvents);
            if (std::any_of(commands.begin(), commands.end(),
                            [](const CViewCommand* command) { return !windowOpenedByCommand(*command).empty(); }))
                openers.push_back(str(view->getFullName()));
        });
        for (const std::string& opener : openers)
            clickEveryView(familyPrefix + pathInWindow(*viewAt(opener), root).substr(1) + " (right)",
                           [&] { return openBy(opener, 3); });
    }

    bool isDisabled(const std::string& path) const
    {
        const CView* view = viewAt(path);
        return view && view->isDisabledInTree();
    }

    // A disabled view is listed in disabledViews() and its reason holds.
    void expectDisabledForItsReason(const std::string& key, CView& view)
    {
        const auto reason = disabledViews().find(key);
        if (reason == disabledViews().end()) {
            ADD_FAILURE() << key << " is disabled, and disabledViews() does not say why";
            return;
        }
        EXPECT_TRUE(reason->second.holds(view))
            << key << " is disabled, though this does not hold: " << reason->second.why;
    }

    // Has the stand-in answer the click's request as the table checks it afterwards.
    void answerFor(EProgramAsked asked)
    {
        if (asked == EProgramAsked::kLoadFile) {
            const std::string file = fileDialog.folder() + "No preset";
            std::ofstream(file) << "not a preset";
            fileDialog.answer({ { file + "\n", 0 } });
        } else if (asked == EProgramAsked::kSaveFile) {
            fileDialog.answer({ { savedFileStem() + "\n", 0 } });
        }
    }
    // Where the next save goes, without the extension that the editor adds.
    std::string savedFileStem() const
    {
        return fileDialog.folder() + "Saved " + std::to_string(dialogRuns + 1);
    }

    // The click asked its program (once more than before), and the editor did with the answer
    // what the user would see: an error window for a file that holds no preset, the file written
    // where the user chose.
    void expectProgramAsked(EProgramAsked asked, const std::set<std::string>& windowsBefore)
    {
        const bool toBrowser = asked == EProgramAsked::kBrowser;
        CStandInProgram& program = toBrowser ? browser : fileDialog;
        std::size_t& count = toBrowser ? browserRuns : dialogRuns;
        const std::string saved = savedFileStem();
        ++count;
        ASSERT_TRUE(driver->runUntil("the program to start", [&] { return program.runs().size() >= count; }));
        const std::vector<std::string> args = program.runs().back();
        program.answer({ CStandInProgram::cancelled() }); // it has answered when its run shows
        const auto hasArgument = [&](const std::string& arg) {
            return std::find(args.begin(), args.end(), arg) != args.end();
        };
        switch (asked) {
        case EProgramAsked::kBrowser:
            EXPECT_EQ(args, std::vector<std::string> { "https://www.zelmora.example/plinkar/latest-version" });
            break;
        case EProgramAsked::kLoadFile:
            EXPECT_TRUE(hasArgument("--file-selection") && hasArgument("--title=Load file")) << joined(args);
            EXPECT_TRUE(driver->runUntil("the editor to tell the user that the chosen file holds no preset",
                                         [&] { return toldUnreadable(windowsBefore); }));
            break;
        case EProgramAsked::kSaveFile: {
            EXPECT_TRUE(hasArgument("--file-selection") && hasArgument("--save")) << joined(args);
            // The file's type is the first of the dialog's filters ("... | *.ext").
            const auto isFilter = [](const std::string& arg) { return arg.rfind("--file-filter=", 0) == 0; };
            const auto filter = std::find_if(args.begin(), args.end(), isFilter);
            ASSERT_NE(filter, args.end()) << joined(args);
            const std::string file = saved + "." + filter->substr(filter->rfind("*.") + 2);
            const auto written = [&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; };
            EXPECT_TRUE(driver->runUntil("the editor to write the chosen file", written)) << file;
            break;
        }
        }
    }

    // A window opened since `before` tells the user that the chosen file could not be loaded,
    // and why: its message names the file.
    bool toldUnreadable(const std::set<std::string>& before) const
    {
        for (CWindowRenderer* window : windowsOpenedSince(before)) {
            const CObject* root = window->getRootViewOfWindow();
            const std::string title = str(root->getAttrString("title"));
            const std::string message = str(root->getAttrString("title-message"));
            if (title.size() > 10 && title.compare(title.size() - 10, 10, " file load") == 0
                && message.find("/No preset") != std::string::npos)
                return true;
        }
        return false;
    }

    // The stand-ins ran only for the clicks that programClicks() lists.
    void expectOnlyListedRuns()
    {
        for (CStandInProgram* program : { &fileDialog, &browser }) {
            const auto runs = program->runs();
            const std::size_t listed = program == &browser ? browserRuns : dialogRuns;
            EXPECT_EQ(runs.size(), listed) << "a click that programClicks() does not list started a program"
                                           << (runs.empty() ? std::string() : ": " + joined(runs.back()));
        }
    }
    static std::string joined(const std::vector<std::string>& args)
    {
        std::string text;
        for (const std::string& arg : args)
            text += (text.empty() ? "" : " ") + arg;
        return text;
    }

    // --- The tour of every window that the description opens

    // Something in an open window that opens a window: a command that raises "popup-toggle"
    // with a window's template, or a view's error window ("win-error-message-tag"). Its key
    // names the template of the window it is in and its path there, the same wherever that
    // window is open. What a disabled view would open need not open, since no user can ask.
    struct CTourOpener {
        std::string key;
        std::function<void()> open;
        bool mayOpenNothing = false;
    };

    std::vector<CTourOpener> openersIn(const CWindowRenderer& window)
    {
        const CView& root = *window.getRootViewOfWindow();
        std::vector<CTourOpener> openers;
        // The objects stay while their window is open, as it is while the tour runs them.
        forEachInWindow(root, root, [&](CObject& object) {
            const std::string key = originOf(window) + pathInWindow(object, root);
            auto* command = dynamic_cast<CViewCommand*>(&object);
            auto* owner = command ? dynamic_cast<CView*>(command->getParent()) : nullptr;
            if (owner && !windowOpenedByCommand(*command).empty()) {
                const std::string event = str(command->getAttrString("on-event"));
                // As the user's event runs it: on its view, at the view's centre.
                const auto run = [command, owner] {
                    const CLayoutRect& box = owner->getLastTotal();
                    CAttrMap params;
                    params.getOrAdd("x").setDouble(box.width / 2);
                    params.getOrAdd("y").setDouble(box.height / 2);
                    EXPECT_EQ(messageOf(command->run(*owner, command->getAttrString("on-event"), &params)), "");
                };
                openers.push_back({ originOf(window) + pathInWindow(*owner, root) + " on " + event + ": "
                                        + windowOpenedByCommand(*command),
                                    run, owner->isDisabledInTree() });
            }
            auto* view = dynamic_cast<CView*>(&object);
            if (view && !view->getAttrString("win-error-message-tag").isEmpty()) {
                const auto show = [view] {
                    view->showErrorPopup(CString("A file could not be read."), CString("Error"), true);
                };
                openers.push_back({ key + " (its error window)", show });
            }
        });
        return openers;
    }

    // The full names of the window objects in the editor's tree, open or not (yet, or any more).
    std::set<std::string> windowObjectNames() const
    {
        std::set<std::string> names;
        const std::function<void(const CObject&)> collect = [&](const CObject& object) {
            if (dynamic_cast<const CWindowRenderer*>(&object))
                names.insert(str(object.getFullName()));
            for (std::int32_t i = 0; i < object.getChildCount(); ++i)
                collect(*object.getChild(i));
        };
        collect(uiRoot());
        return names;
    }

    // What the tour does with each window it opens: the window, painted, and the key of what
    // opened it.
    using CWindowVisit = std::function<void(CWindowRenderer& window, const std::string& openedBy)>;

    // Opens in turn every window that an opener in `from` opens, visits it, tours it and closes
    // it again before the next; each opener of the description once (`toured` keeps their keys),
    // so a window that several views open is toured once. From the main window this reaches
    // every window that the description opens, a window added later too.
    void tour(const CWindowRenderer& from, const CWindowVisit& visit, std::set<std::string>& toured)
    {
        const CString openerPath("ui.window-shared-data.window-opener");
        const auto* windowOpener = dynamic_cast<const CWindowOpener*>(uiRoot().findObjectByPath(openerPath));
        for (const CTourOpener& opener : openersIn(from)) {
            if (!toured.insert(opener.key).second)
                continue;
            SCOPED_TRACE(opener.key);
            const std::set<std::string> before = windowObjectNames();
            const auto made = [&] {
                for (const std::string& name : windowObjectNames())
                    if (before.count(name) == 0)
                        return dynamic_cast<CWindowRenderer*>(uiRoot().findObjectByPath(CString(name.c_str())));
                return static_cast<CWindowRenderer*>(nullptr);
            };
            opener.open();
            // The window opener makes the window at once, or queues the request.
            if (!made() && windowOpener->getRequestCount() == 0) {
                EXPECT_TRUE(opener.mayOpenNothing) << opener.key << " opens no window";
                continue;
            }
            ASSERT_TRUE(driver->runUntil("the window to show",
                                         [&] { return made() && made()->windowOpen && made()->getPaintCount() > 0; }));
            EXPECT_TRUE(driver->waitUntilDrawn(*made()));
            visit(*made(), opener.key);
            ASSERT_NE(made(), nullptr) << opener.key << ": the window closed while it was visited";
            tour(*made(), visit, toured);
            closeWindowsOpenedSince(before);
            // Gone from the tree, too: until then a toggle of its kind would close it again.
            EXPECT_TRUE(driver->runUntil("the window to leave the tree", [&] { return !made(); })) << opener.key;
        }
    }
    // The tour from the editor's main window, which it visits first.
    void tourEveryWindow(const CWindowVisit& visit)
    {
        std::set<std::string> toured;
        visit(*driver->mainWindow(), "the editor");
        tour(*driver->mainWindow(), visit, toured);
    }

    // A right click on the view opens its label window, and the user clicks the button there
    // that raises `event` ("copy", "paste") on the view; whether there was one, and the window
    // closed after the click.
    bool useLabelWindow(CView& view, const char* event)
    {
        const std::set<std::string> before = openWindowNames();
        clickAt(driver->centreOf(view), [] {}, [] {}, 3);
        if (!driver->runUntil("the label window to open", [&] { return !windowsOpenedSince(before).empty(); }))
            return false;
        CWindowRenderer& label = *windowsOpenedSince(before).front();
        EXPECT_TRUE(driver->waitUntilDrawn(label));
        const CView& root = *label.getRootViewOfWindow();
        CView* button = nullptr;
        forEachInWindow(root, root, [&](CObject& object) {
            auto* command = dynamic_cast<CViewCommand*>(&object);
            if (command && command->getAttrString("run-event") == event)
                button = dynamic_cast<CView*>(command->getParent());
        });
        if (!button) {
            closeWindowsOpenedSince(before);
            return false;
        }
        clickAt(driver->centreOf(*button));
        EXPECT_TRUE(driver->runUntil("the label window to close", [&] { return windowsOpenedSince(before).empty(); }));
        return true;
    }

    // What the status line that shows the hints of the window's views shows now.
    std::string statusLineOf(CWindowRenderer& window)
    {
        CObject* status = nullptr;
        EXPECT_EQ(messageOf(shared().findStatusLine(&window, status)), "");
        EXPECT_NE(status, nullptr) << str(window.getFullName()) << " shows its hints nowhere";
        return status ? str(status->getAttrString("title")) : std::string();
    }

    // The pointer over each control of the open windows that is disabled now: its window's
    // status line says why (its "hint-disabled", which must be there). `saidWhy` gathers the
    // controls seen disabled, with their hints; each of them that is enabled now shows its hint
    // again.
    void expectEveryDisabledControlToSayWhy(std::map<std::string, std::string>& saidWhy)
    {
        for (CWindowRenderer* window : openWindows()) {
            const CView& root = *window->getRootViewOfWindow();
            std::vector<CView*> controls;
            forEachInWindow(root, root, [&](CObject& object) {
                auto* view = dynamic_cast<CView*>(&object);
                if (view && reactsToClicks(*view) && isShownToTheUser(*view)
                    && (view->isViewDisabled() || saidWhy.count(str(view->getFullName())) > 0))
                    controls.push_back(view);
            });
            for (CView* control : controls) {
                const std::string path = str(control->getFullName());
                SCOPED_TRACE(path);
                driver->moveTo(driver->centreOf(*control));
                if (control->isViewDisabled()) {
                    const std::string why = str(control->getAttrString("hint-disabled"));
                    EXPECT_FALSE(why.empty()) << path << " is disabled and does not say why";
                    EXPECT_NE(why, str(control->getAttrString("hint")))
                        << path << " says what it does, not why it is disabled";
                    EXPECT_TRUE(driver->runUntil("the status line to say why", [&] { return statusLineOf(*window) == why; }))
                        << "the status line shows \"" << statusLineOf(*window) << "\", not why " << path
                        << " is disabled: " << why;
                    saidWhy[path] = str(control->getAttrString("hint"));
                } else if (!saidWhy[path].empty()) {
                    EXPECT_TRUE(driver->runUntil("the status line to show the hint",
                                                 [&] { return statusLineOf(*window) == saidWhy[path]; }))
                        << path << " is enabled again, and the status line shows \"" << statusLineOf(*window)
                        << "\", not its hint";
                }
            }
        }
    }

    std::size_t dialogRuns = 0;  // the file dialog's runs that the table's clicks asked for
    std::size_t browserRuns = 0; // the browser's
    CLogCapture log;
    CClickTableEditLog edits;
    CLocalEditor editor;
    std::optional<CEditorDriver> driver;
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
    clickAt(driver->centreOf(*residueSwitch));
    ASSERT_TRUE(driver->runUntil("the click to switch Residue on",
                                 [&] { return controller.getParamNormalized(residue) == 1.0; }));
    // The history reaches the editor a moment after the edit, as the undo button shows.
    const CView* undoButton = viewAt("ui.main-window.history.button-undo");
    ASSERT_NE(undoButton, nullptr);
    ASSERT_TRUE(driver->runUntil("the edit in the history", [&] { return !undoButton->isDisabledInTree(); }));

    // The step of the undo history that the editor shows as the current one.
    const auto historyStep = [&] {
        const CView* history = viewAt("ui.main-window.history.button-select");
        return history ? history->getAttrInt("selected-item") : -1;
    };

    struct {
        ParamValue value = 0.0;
        bool switchedOn = false;
        std::int32_t historyStep = -1;
        std::set<std::string> windows;
    } before;
    CClickCheck check;
    std::set<std::string> clicked;
    check.before = [&](const std::string& view) {
        clicked.insert(view);
        const auto found = mainWindowClicks().find(view);
        if (found == mainWindowClicks().end())
            return;
        before.windows = openWindowNames();
        if (found->second.effect == EClickEffect::kChangesParameter) {
            before.value = controller.getParamNormalized(parameter(found->second.parameter));
            before.switchedOn = isSwitchedOn(found->second.switchView);
            before.historyStep = historyStep();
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
            EXPECT_TRUE(nothingOpensSince(before.windows)) << view << " opened a window";
            break;
        case EClickEffect::kOpensWindow:
            expectClick("main-window/" + view + " opens a window",
                        driver->runUntil("a window to open", [&] { return !windowsOpenedSince(before.windows).empty(); }),
                        view + " opened nothing");
            break;
        case EClickEffect::kChangesParameter: {
            const ParamID id = parameter(expected.parameter);
            EXPECT_TRUE(driver->runUntil("the parameter to change",
                                         [&] { return controller.getParamNormalized(id) != before.value; }))
                << view;
            EXPECT_EQ(edits.performed[id], controller.getParamNormalized(id)) << "the host did not hear of it";
            EXPECT_TRUE(driver->runUntil("the switch to show the change",
                                         [&] { return isSwitchedOn(expected.switchView) != before.switchedOn; }))
                << expected.switchView;
            // The history arrives on its own: undo and redo follow it.
            EXPECT_TRUE(driver->runUntil("the undo history to show the change",
                                         [&] { return historyStep() != before.historyStep; }));
            break;
        }
        case EClickEffect::kTakesKeyFocus: {
            // The keys go to the view or to the edit box it opens in itself.
            const CString path(("ui.main-window." + view).c_str());
            const auto focused = [&] {
                const CObject* focus = uiRoot().findObjectByPath(shared().getKeyFocusViewName());
                return focus && (focus->getFullName() == path || focus->isInside(path));
            };
            EXPECT_TRUE(driver->runUntil("the keys to go to the view", focused)) << view;
            break;
        }
        }
    };
    clickEveryView("main-window", [&] { return driver->mainWindow(); }, check);
    for (const auto& [view, expected] : mainWindowClicks())
        EXPECT_EQ(clicked.count(view), 1u)
            << view << " is listed in mainWindowClicks(), and no view there took that click";
}

TEST_F(EditorClickTable, TheMainWindowsPopupsTakeTheirClicks)
{
    for (const char* opener : { "button-popup-presets-quick", "history.button-select" }) {
        const std::string path = std::string("ui.main-window.") + opener;
        clickEveryView(opener, [&] { return openBy(path); });
    }
    clickEveryWindowOfARightClick(*driver->mainWindow());
}

// The preset name offers the programs of the first shared bank. A fresh install's holds none:
// the name is disabled and a click on it opens nothing. Once the bank holds programs, the name
// takes its click and its popup lists them.
TEST_F(EditorClickTable, ThePresetNameListsTheProgramsOfTheFirstSharedBank)
{
    const std::string opener = "ui.main-window.preset-selector";
    CView* selector = viewAt(opener);
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(selector->isDisabledInTree()) << "a fresh install's preset name offers an empty list";
    expectDisabledForItsReason("main-window/preset-selector", *selector);
    const std::set<std::string> before = openWindowNames();
    clickAt(driver->centreOf(*selector));
    EXPECT_TRUE(nothingOpensSince(before)) << "the disabled preset name opened a window";

    // Three factory programs in the first shared bank.
    auto* wrapper = dynamic_cast<CAudioWrapper*>(editor.controller);
    ASSERT_NE(wrapper, nullptr);
    const CAudioPresetBank& factory = wrapper->getParamRegistry()->getFactoryBank();
    ASSERT_GE(factory.getPresetCount(), 3);
    CPtrArray<CAudioPresetBank> banks;
    CAudioPresetBank& mine = *banks.add();
    mine.name = "Mine";
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < 3; ++i) {
        mine.appendPresetCopy(factory.getPreset(i));
        CString prefix, name;
        splitPresetName(factory.getPreset(i).name, prefix, name);
        names.push_back(str(name));
    }
    CWriteSeqBuffer list;
    CByteBuffer block;
    ASSERT_EQ(messageOf(writeBankList(list, banks)), "");
    ASSERT_EQ(messageOf(list.moveTo(block)), "");
    appDataLocal.writeData(sharedBanks.name(), block, nullptr, kAppDataList);
    ASSERT_TRUE(driver->runUntil("the preset name enabled", [&] { return !selector->isDisabledInTree(); }));

    clickEveryView("preset-selector", [&] {
        CWindowRenderer* popup = openBy(opener);
        std::vector<std::string> shown;
        auto* items = popup ? dynamic_cast<CTextView*>(popup->getRootViewOfWindow()->findObjectByPath(CString(".list")))
                            : nullptr;
        for (std::int32_t i = 0; items && i < items->getWrapper().getParagraphCount(); ++i)
            shown.push_back(str(items->getWrapper().getParagraph(i).displayText));
        EXPECT_EQ(shown, names) << "the popup lists the bank's programs";
        return popup;
    });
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
    clickEveryWindowOfARightClick(*settings, "settings-");
}

TEST_F(EditorClickTable, ThePresetManagerTakesItsClicks)
{
    clickEveryView("preset-manager", [&] { return openBy("ui.main-window.preset-manager-button"); });
}

TEST_F(EditorClickTable, TheErrorWindowTakesItsClicks)
{
    clickEveryView("error-window", [&]() -> CWindowRenderer* {
        const std::set<std::string> before = openWindowNames();
        driver->mainWindow()->getRootViewOfWindow()->showErrorPopup(CString("A file could not be read."), CString("Error"), true);
        EXPECT_TRUE(driver->runUntil("the error window to open", [&] { return !windowsOpenedSince(before).empty(); }));
        const std::vector<CWindowRenderer*> added = windowsOpenedSince(before);
        if (added.size() != 1u)
            return nullptr;
        EXPECT_TRUE(driver->waitUntilDrawn(*added.front()));
        return added.front();
    });
}

// The error window fits its message: lines wrap inside it (a long path too), it grows with
// the message and stays on the screen, and a message taller than it can grow scrolls.
TEST_F(EditorClickTable, TheErrorWindowFitsItsMessage)
{
    std::string prose;
    for (int sentence = 0; sentence < 40; ++sentence)
        prose += "The stored banks were kept unchanged as a copy that the user is meant to read. ";
    const struct {
        const char* name;
        std::string text;
        bool scrolls;
    } messages[] = {
        { "short", "A file could not be read.", false },
        { "path", "The file dialog /usr/bin/zenity could not be shown: (zenity:4242): Gtk-WARNING **: 12:34:56.789: "
                  "cannot open display: :99 /home/someone/.config/Zelmora/Audio Plug-Ins/Plinkar/"
                  "SharedBanksBackupCopyOfTheDamagedFile-2024-06-01T12-34-56.cbf", false },
        { "long", prose, true },
    };
    double shortHeight = 0.0;
    for (const auto& m : messages) {
        SCOPED_TRACE(m.name);
        const std::set<std::string> before = openWindowNames();
        driver->mainWindow()->getRootViewOfWindow()->showErrorPopup(CString(m.text.c_str()), CString("Error"), true);
        ASSERT_TRUE(driver->runUntil("the error window to open", [&] { return windowsOpenedSince(before).size() == 1u; }));
        CWindowRenderer* window = windowsOpenedSince(before).front();
        auto* message = dynamic_cast<CTextView*>(window->getRootViewOfWindow()->findObjectByPath(CString(".message")));
        ASSERT_NE(message, nullptr);
        // Laid out for its message (the buttons inside the window, which is as high as its
        // root view), and painted so.
        const CView& root = *window->getRootViewOfWindow();
        const auto* buttons = dynamic_cast<const CView*>(root.findObjectByPath(CString(".buttons")));
        ASSERT_NE(buttons, nullptr);
        const auto settled = [&] {
            const CLayoutRect& total = root.getLastTotal();
            const CLayoutRect& row = buttons->getLastTotal();
            return row.y + row.height <= total.height && screenRectOf(*window).height == std::lround(total.height);
        };
        const auto painted = [&] {
            return settled() && window->getPaintCount() > 0 && window->getDirtyBounds().isEmpty();
        };
        ASSERT_TRUE(driver->runUntil("the window laid out for its message and painted so", painted));
        driver->settle();
        picture(*window, std::string("error-window-") + m.name);

        // On the screen.
        const CLayoutRect& total = window->getRootViewOfWindow()->getLastTotal();
        const xcb_rectangle_t onScreen = screenRectOf(*window);
        EXPECT_GE(onScreen.x, 0);
        EXPECT_GE(onScreen.y, 0);
        EXPECT_LE(onScreen.x + total.width, 1024.0);
        EXPECT_LE(onScreen.y + total.height, 768.0);
        if (shortHeight == 0.0)
            shortHeight = total.height;
        else
            EXPECT_GT(total.height, shortHeight) << "the window did not grow with its message";

        // Every line inside the message's width; all of them in view unless the text scrolls.
        CTextWrapper& text = message->getWrapper();
        text.updateLayout();
        const CLayoutRect& clip = message->area->getDeliveredClip();
        const CLayoutRect& box = message->getLastTotal();
        const CTextParagraph& paragraph = text.getParagraph(0);
        ASSERT_FALSE(paragraph.lines.empty());
        for (const auto& line : paragraph.lines) {
            double ink = 0.0;
            for (const CTextRun& run : line->runs)
                ink += run.advance;
            EXPECT_LE(box.x + line->x + ink, clip.x + clip.width + 0.5) << "a line runs out of the window";
        }
        const CTextLine& last = *paragraph.lines.back();
        const auto lastInView = [&] {
            const CLayoutRect& now = message->getLastTotal();
            return now.y + message->area->value(CViewArea::InnerBorderTop) + last.y + last.slotHeight
                   <= clip.y + clip.height + 0.5;
        };
        auto* bar = dynamic_cast<CView*>(message->findObjectByPath(CString(".scroller-v.bar")));
        if (!m.scrolls) {
            EXPECT_TRUE(lastInView()) << "the window cuts its message";
        } else {
            EXPECT_FALSE(lastInView()) << "the message fits: nothing scrolls";
            ASSERT_NE(bar, nullptr) << "no scroll bar";
            EXPECT_TRUE(isShownToTheUser(*bar)) << "the scroll bar is hidden";
            // The wheel over the message scrolls to its end: a turn at a time, each handled
            // before the next.
            driver->moveTo(driver->centreOf(*message));
            for (int turn = 0; turn < 200 && !lastInView(); ++turn) {
                user->click(5);
                driver->settle();
            }
            EXPECT_TRUE(driver->runUntil("the wheel to reach the message's end", lastInView));
            picture(*window, std::string("error-window-") + m.name + "-end");
        }
        closeWindowsOpenedSince(before);
    }
}

// With no dialog program on the machine, every Load and Save button (the colour editor's and
// the preset manager's) opens the error window, which names the package to install.
TEST_F(EditorClickTable, WithoutADialogProgramLoadAndSaveSayWhichPackageToInstall)
{
    const std::string emptyFolder = fileDialog.folder() + "no-programs";
    ASSERT_TRUE(std::filesystem::create_directory(emptyFolder));
    struct CPathRestore {
        std::string path = std::getenv("PATH");
        ~CPathRestore() { ::setenv("PATH", path.c_str(), 1); }
    } restore;
    ::setenv("PATH", emptyFolder.c_str(), 1);

    const auto expectToldToInstall = [&](const std::string& button) {
        SCOPED_TRACE(button);
        const CView* view = viewAt(button);
        ASSERT_NE(view, nullptr);
        const std::set<std::string> before = openWindowNames();
        clickAt(driver->centreOf(*view));
        ASSERT_TRUE(driver->runUntil("a window to tell the user", [&] { return !windowsOpenedSince(before).empty(); }));
        const std::vector<CWindowRenderer*> added = windowsOpenedSince(before);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_TRUE(driver->waitUntilDrawn(*added.front()));
        picture(*added.front(), "no-dialog-program");
        const CView& message = *added.front()->getRootViewOfWindow();
        EXPECT_NE(dynamic_cast<const CWinErrorMessage*>(&message), nullptr) << "not the error window";
        EXPECT_NE(str(message.getAttrString("title-message")).find("\"zenity\""), std::string::npos)
            << str(message.getAttrString("title-message"));
        closeWindowsOpenedSince(before);
    };

    const std::set<std::string> atStart = openWindowNames();
    CWindowRenderer* settings = openBy("ui.main-window.settings-button");
    ASSERT_NE(settings, nullptr);
    CWindowRenderer* colours = openBy(str(settings->getRootViewOfWindow()->getFullName()) + ".uicolor-editor-button");
    ASSERT_NE(colours, nullptr);
    const std::string colourRoot = str(colours->getRootViewOfWindow()->getFullName());
    for (const char* button : { ".scheme-buttons.load", ".scheme-buttons.save" })
        expectToldToInstall(colourRoot + button);
    closeWindowsOpenedSince(atStart);

    CWindowRenderer* manager = openBy("ui.main-window.preset-manager-button");
    ASSERT_NE(manager, nullptr);
    const std::string managerRoot = str(manager->getRootViewOfWindow()->getFullName());
    for (const char* button : { ".c.banks.buttons.load", ".c.banks.buttons.save", ".c.presets.buttons.load",
                                ".c.presets.buttons.save" })
        expectToldToInstall(managerRoot + button);
    EXPECT_TRUE(fileDialog.runs().empty());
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
    clickAt(driver->centreOf(*residueSwitch));
    ASSERT_TRUE(driver->runUntil("the click to switch Residue",
                                 [&] { return controller.getParamNormalized(residue) != before; }));
    const ParamValue edited = controller.getParamNormalized(residue);
    // The history reaches the editor a moment after the edit, as the undo button shows.
    const CView* undoButton = viewAt("ui.main-window.history.button-undo");
    ASSERT_NE(undoButton, nullptr);
    ASSERT_TRUE(driver->runUntil("the edit in the history", [&] { return !undoButton->getAttrBool("is-disabled"); }));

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
        EXPECT_TRUE(driver->runUntil("the parameter's value after the shortcut",
                                     [&] { return controller.getParamNormalized(residue) == step.expected; }));
        EXPECT_EQ(edits.performed[residue], step.expected) << "the host did not hear of it";
        EXPECT_TRUE(driver->runUntil("the switch to show it", [&] {
            return residueSwitch->getAttrBool("is-active") == (step.expected != 0.0);
        }));
    }

    // In a value's text field Ctrl+Z takes back typing, not the parameter.
    const CView* readout = viewAt("ui.main-window.clipper-panel.hardness-readout");
    ASSERT_NE(readout, nullptr);
    ASSERT_TRUE(driver->openForTyping(*readout));
    const auto fieldText = [&] {
        auto* field = dynamic_cast<CTextView*>(uiRoot().findObjectByPath(shared().getKeyFocusViewName()));
        std::string text;
        for (std::int32_t i = 0; field && i < field->getWrapper().getParagraphCount(); ++i)
            text += str(field->getWrapper().getParagraph(i).displayText);
        return text;
    };
    const std::string untouched = fieldText();
    typeShortcut(false, kClickTableKeysymZ);
    // The keys are handled in order: once a digit typed after the shortcut shows in the field,
    // the field has had the shortcut.
    user->tap(kClickTableKeysymSeven);
    ASSERT_TRUE(driver->runUntil("the field to take the keys", [&] { return fieldText() != untouched; }));
    EXPECT_EQ(controller.getParamNormalized(residue), edited) << "the field's Ctrl+Z undid the parameter";
}


// The editor and every window that its description opens start without a line in the log
// that does not belong to a clean start; and the log is heard: each window tells it that it
// opened.
TEST_F(EditorClickTable, EveryWindowTheDescriptionOpensStartsWithoutAWordOutOfPlace)
{
    tourEveryWindow([&](CWindowRenderer&, const std::string& openedBy) {
        const std::vector<std::string> lines = log.lines();
        for (const std::string& line : lines)
            EXPECT_TRUE(isExpectedStartLine(line)) << openedBy << ": " << line;
        const auto opened = [](const std::string& line) { return line.starts_with("Open window on: "); };
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), opened))
            << openedBy << ": the log did not hear the window open";
        log.clear();
    });
    for (const std::string& line : log.lines())
        EXPECT_TRUE(isExpectedStartLine(line)) << "after the windows closed: " << line;
}

// With the shadows switched off, no window shows one: no shadow view is shown and no slider
// draws its thumb's; switched on again, the sliders draw theirs.
TEST_F(EditorClickTable, InEveryWindowTheShadowsFollowTheSwitch)
{
    auto* shadows = dynamic_cast<CSharedAttribute*>(uiRoot().findObjectByPath(CString("ui.global-data.ui-shadows")));
    ASSERT_NE(shadows, nullptr);
    struct CSwitchRestore {
        CSharedAttribute& shared;
        CString stored = shared.getAttrString("ui-shadows");
        ~CSwitchRestore() { destroyError(shared.storeValue(stored)); }
    } restore { *shadows };
    const auto switchShadows = [&](bool on) {
        ASSERT_EQ(messageOf(shadows->storeValue(CString(on ? "true" : "false"))), "");
        const CObject& style = *uiRoot().findObjectByPath(CString("ui.style"));
        ASSERT_TRUE(driver->runUntil("the style to follow the switch", [&] { return style.getAttrBool("is-shadow-hidden") != on; }));
    };
    tourEveryWindow([&](CWindowRenderer& window, const std::string& openedBy) {
        SCOPED_TRACE(openedBy);
        const CView& root = *window.getRootViewOfWindow();
        std::vector<CView*> shadowViews, sliders;
        forEachInWindow(root, root, [&](CObject& object) {
            if (auto* view = dynamic_cast<CView*>(&object); view && view->getTag() == "ui:shadow")
                shadowViews.push_back(view);
            if (auto* slider = dynamic_cast<CSimpleSlider*>(&object))
                sliders.push_back(slider);
        });
        switchShadows(false);
        for (CView* shadow : shadowViews)
            EXPECT_TRUE(driver->runUntil("the shadow hidden", [&] { return !isShownToTheUser(*shadow); }))
                << str(shadow->getFullName()) << " is shown with the shadows switched off";
        for (CView* slider : sliders)
            EXPECT_TRUE(slider->getAttrBool("ui-style-shadow-hidden"))
                << str(slider->getFullName()) << " draws its thumb's shadow with the shadows switched off";
        switchShadows(true);
        for (CView* slider : sliders)
            EXPECT_FALSE(slider->getAttrBool("ui-style-shadow-hidden"))
                << str(slider->getFullName()) << " draws no shadow with the shadows switched on";
    });
}

// Every readout that shows a parameter, in whichever window it is: the pointer over it shows
// on the knobs of its parameter there, and a right click opens its label window, whose Copy
// takes the readout's text and whose Paste gives it back after the wheel has changed it.
TEST_F(EditorClickTable, EveryReadoutTellsItsKnobAboutThePointerAndCopiesAndPastesItsValue)
{
    std::set<std::string> checked;
    tourEveryWindow([&](CWindowRenderer& window, const std::string&) {
        const CView& root = *window.getRootViewOfWindow();
        std::vector<std::string> readouts;
        forEachInWindow(root, root, [&](CObject& object) {
            auto* readout = dynamic_cast<CReadOut*>(&object);
            if (readout && readout->getParam() && checked.insert(originOf(window) + pathInWindow(object, root)).second)
                readouts.push_back(str(object.getFullName()));
        });
        for (const std::string& path : readouts) {
            SCOPED_TRACE(path);
            CReadOut* readout = dynamic_cast<CReadOut*>(viewAt(path));
            ASSERT_TRUE(readout && isShownToTheUser(*readout));
            const CScreenPoint centre = driver->centreOf(*readout);
            std::vector<CKnob*> knobs, otherKnobs;
            forEachInWindow(root, root, [&](CObject& object) {
                auto* knob = dynamic_cast<CKnob*>(&object);
                if (!knob)
                    return;
                const bool itsOwn = knob->getAttrString("bridge") == readout->getAttrString("bridge")
                    && knob->getAttrInt("element") == readout->getAttrInt("element");
                (itsOwn ? knobs : otherKnobs).push_back(knob);
            });
            driver->moveTo(centre);
            for (CKnob* knob : knobs)
                EXPECT_TRUE(driver->runUntil("the knob to show the pointer", [&] { return knob->isReadoutHovered(); }))
                    << str(knob->getFullName()) << " does not show the pointer over " << path;
            // Its knobs showed it: the readout's commands on the pointer's entry have all run.
            for (CKnob* knob : otherKnobs)
                EXPECT_FALSE(knob->isReadoutHovered()) << str(knob->getFullName()) << " shows the pointer over " << path;
            const xcb_rectangle_t corner = screenRectOf(window);
            driver->moveTo({ std::int16_t(corner.x + 2), std::int16_t(corner.y + 2) });
            for (CKnob* knob : knobs)
                EXPECT_TRUE(driver->runUntil("the knob to let the pointer go", [&] { return !knob->isReadoutHovered(); }))
                    << str(knob->getFullName()) << " keeps the pointer that left " << path;

            const std::string shown = str(readout->getAttrString("title"));
            ASSERT_TRUE(useLabelWindow(*readout, "copy")) << path << " offers no Copy on a right click";
            CString copied;
            getClipboardText(copied);
            EXPECT_EQ(str(copied), shown) << "Copy did not take the readout's text";

            // The wheel away from the nearer end of the range.
            driver->moveTo(centre);
            user->click(readout->getParam()->getNormValue(readout->getElement())[0] < 0.5 ? 4 : 5);
            ASSERT_TRUE(driver->runUntil("the wheel to change the value", [&] { return str(readout->getAttrString("title")) != shown; }))
                << "the wheel did not change " << path;
            ASSERT_TRUE(useLabelWindow(*readout, "paste")) << path << " offers no Paste on a right click";
            EXPECT_TRUE(driver->runUntil("the pasted value", [&] { return str(readout->getAttrString("title")) == shown; }))
                << "Paste did not give " << path << " the copied value back";
        }
    });
}

// A disabled control says why in its window's status line, and enabled again it says what it
// does: in a fresh editor, after an edit and after taking it back, in the preset manager as it
// opens, with each of the fixed banks and with an empty bank of the user's, and while the
// parameters have not reached the editor.
TEST_F(EditorClickTable, EveryDisabledControlSaysWhyInTheStatusLine)
{
    std::map<std::string, std::string> saidWhy;
    const auto state = [&](const char* name, const std::function<void()>& bringAbout) {
        SCOPED_TRACE(name);
        bringAbout();
        picture(*openWindows().back(), std::string("disabled-") + name);
        expectEveryDisabledControlToSayWhy(saidWhy);
    };
    const auto click = [&](const std::string& path) {
        const CView* view = viewAt(path);
        ASSERT_NE(view, nullptr) << path;
        clickAt(driver->centreOf(*view));
    };
    const CView* undo = viewAt("ui.main-window.history.button-undo");
    ASSERT_NE(undo, nullptr);
    state("fresh", [] {});
    state("edited", [&] {
        click("ui.main-window.clipper-panel.residue");
        ASSERT_TRUE(driver->runUntil("the edit in the history", [&] { return !undo->isViewDisabled(); }));
    });
    state("undone", [&] {
        click("ui.main-window.history.button-undo");
        ASSERT_TRUE(driver->runUntil("the undo taken back", [&] { return undo->isViewDisabled(); }));
    });

    CWindowRenderer* manager = openBy("ui.main-window.preset-manager-button");
    ASSERT_NE(manager, nullptr);
    const std::string root = str(manager->getRootViewOfWindow()->getFullName());
    auto* banks = dynamic_cast<CTextView*>(viewAt(root + ".c.banks.frame.list"));
    ASSERT_NE(banks, nullptr);
    state("preset-manager", [] {});
    // A click on the selected row would rename it.
    const auto selectBank = [&](std::int32_t row) {
        if (banks->getWrapper().getSelectedParagraph() == row)
            return;
        const CTextParagraph& paragraph = banks->getWrapper().getParagraph(row);
        const CLayoutRect& box = banks->getLastTotal();
        const xcb_rectangle_t origin = screenRectOf(*manager);
        const double top = box.y + banks->area->value(CViewArea::InnerBorderTop) + paragraph.y + paragraph.height / 2;
        clickAt({ std::int16_t(origin.x + std::lround(box.x + box.width / 2)), std::int16_t(origin.y + std::lround(top)) });
        ASSERT_TRUE(driver->runUntil("the bank selected", [&] { return banks->getWrapper().getSelectedParagraph() == row; }));
    };
    state("session-bank", [&] { selectBank(0); });
    state("factory-bank", [&] { selectBank(1); });
    state("empty-bank", [&] {
        const std::int32_t rows = banks->getWrapper().getParagraphCount();
        click(root + ".c.banks.buttons.add");
        ASSERT_TRUE(driver->runUntil("the new bank", [&] { return banks->getWrapper().getParagraphCount() == rows + 1; }));
        // The new bank waits for its name in a rename box: the user keeps the one it has.
        const auto renaming = [&] { return banks->findObjectByPath(CString(".temp-editbox")) != nullptr; };
        ASSERT_TRUE(driver->runUntil("the new bank to ask for its name", renaming));
        driver->tap(kClickTableKeysymReturn);
        ASSERT_TRUE(driver->runUntil("the rename box to go", [&] { return !renaming() && openWindows().size() == 2u; }));
        selectBank(rows);
    });
    closeWindowsOpenedSince({ str(driver->mainWindow()->getFullName()) });

    state("parameters-missing", [&] {
        CWindowRenderer* settings = openBy("ui.main-window.settings-button");
        ASSERT_NE(settings, nullptr);
        for (CWindowRenderer* window : { driver->mainWindow(), settings }) {
            const CView& windowRoot = *window->getRootViewOfWindow();
            forEachInWindow(windowRoot, windowRoot, [&](CObject& object) {
                auto* proxy = dynamic_cast<CUIParam*>(&object);
                if (proxy && proxy->getBridge()) {
                    EXPECT_EQ(messageOf(proxy->setAttrInt(CString("element"), -1, true)), "");
                }
            });
        }
    });
}

// --- The whole product, with the user's log open

// The views that the user drags: knobs, sliders, scroll bars and the colour fields.
bool isDragged(const CView& view)
{
    return dynamic_cast<const CKnob*>(&view) || dynamic_cast<const CSimpleSlider*>(&view)
        || dynamic_cast<const CScrollerBar*>(&view) || dynamic_cast<const CColorPicker*>(&view);
}

// A view that a click opens for typing, with an on-screen keyboard where the user wants one: a
// readout's edit box, or a field of its own.
bool opensForTyping(const CView& view)
{
    if (dynamic_cast<const CReadOutAlt*>(&view))
        return view.getAttrBool("is-virtual-keyboard-allowed");
    return dynamic_cast<const CReadOut*>(&view) && view.getAttrBool("is-editbox-on-singleclick")
        && !view.getAttrString("editbox-popup-tag").isEmpty();
}

// The keys of an on-screen keyboard, by the label each shows.
std::vector<std::pair<std::string, CView*>> keysOf(CView& keyboard)
{
    std::vector<std::pair<std::string, CView*>> keys;
    std::function<void(CObject&)> collect = [&](CObject& object) {
        auto* key = dynamic_cast<CView*>(object.getParent());
        if (key && object.getAttrString("run-event") == "virtual-keyboard-press") {
            const CObject* label = key->findObjectByPath(CString(".label"));
            keys.emplace_back(label ? str(label->getAttrString("title")) : std::string(), key);
        }
        for (std::int32_t i = 0; i < object.getChildCount(); ++i)
            collect(*object.getChild(i));
    };
    collect(keyboard);
    return keys;
}

// A few lines of many, each with how often it came (a flood shows as one line), for a failure.
std::string summaryOf(const std::vector<std::string>& lines)
{
    std::map<std::string, int> counts;
    std::vector<std::string> order;
    for (const std::string& line : lines) {
        // Dated lines ("2024-06-01 12:34:56 text") are told apart by their text.
        const std::string text = line.size() > 20 && line[4] == '-' && line[13] == ':' ? line.substr(20) : line;
        if (counts[text]++ == 0)
            order.push_back(text);
    }
    std::string summary;
    for (std::size_t i = 0; i < order.size() && i < 8; ++i)
        summary += "\n  " + std::to_string(counts[order[i]]) + " x " + order[i];
    return summary;
}

// The editor with the user's log open as the plug-in's start opens it, and standard error caught,
// on a bare server and under a window manager; the on-screen keyboards open with each field
// typed into. When the editor has closed, neither holds a word of the product's.
class EditorTour : public EditorClickTable, public ::testing::WithParamInterface<bool> {
protected:
    bool underWindowManager() const override { return GetParam(); }

    void SetUp() override
    {
        openUserLog("Zelmora", "Audio Plug-Ins", "Plinkar");
        logFile = str(userLogFilePath());
        std::filesystem::remove(logFile);
        std::filesystem::remove(logFile + ".1");
        standardError.emplace();
        keyboardSetting = readAppDataString(appDataGlobal, CString(kKeyboardSetting), CString("false"));
        writeAppDataString(appDataGlobal, CString(kKeyboardSetting), CString("true"), nullptr);
        EditorClickTable::SetUp();
    }
    void TearDown() override
    {
        EditorClickTable::TearDown();
        writeAppDataString(appDataGlobal, CString(kKeyboardSetting), keyboardSetting, nullptr);
        // A flood moves the log aside when it reaches its limit.
        std::vector<std::string> logged = linesOfFile(logFile + ".1");
        for (std::string& line : linesOfFile(logFile))
            logged.push_back(std::move(line));
        EXPECT_TRUE(logged.empty()) << logged.size() << " lines in the user's log:" << summaryOf(logged);
        std::vector<std::string> said;
        for (const std::string& line : standardError->lines())
            if (line.starts_with("Plinkar: "))
                said.push_back(line);
        EXPECT_TRUE(said.empty()) << said.size() << " lines on standard error:" << summaryOf(said);
        standardError.reset();
        openUserLog(nullptr, nullptr, nullptr);
    }

    // The pointer rests on each view of the window that the user points at (those with a hint and
    // those that react to the mouse), and the window paints what that shows.
    void hoverEveryView(CWindowRenderer& window)
    {
        const CView& root = *window.getRootViewOfWindow();
        std::vector<std::string> paths;
        forEachInWindow(root, root, [&](CObject& object) {
            auto* view = dynamic_cast<CView*>(&object);
            if (view && isShownToTheUser(*view) && (!view->getAttrString("hint").isEmpty() || reactsToClicks(*view)))
                paths.push_back(str(view->getFullName()));
        });
        for (const std::string& path : paths) {
            const CView* view = viewAt(path);
            ASSERT_NE(view, nullptr) << path << " went away under the pointer";
            driver->moveTo(driver->centreOf(*view));
        }
        EXPECT_TRUE(driver->waitUntilDrawn(window));
    }

    // The paths of the window's views of a kind that the user sees enabled: paths, since what
    // the user does to one may rebuild the others.
    std::vector<std::string> enabledViewsIn(CWindowRenderer& window, bool (*isOfKind)(const CView&))
    {
        const CView& root = *window.getRootViewOfWindow();
        std::vector<std::string> paths;
        forEachInWindow(root, root, [&](CObject& object) {
            auto* view = dynamic_cast<CView*>(&object);
            if (view && isOfKind(*view) && isShownToTheUser(*view) && !view->isDisabledInTree())
                paths.push_back(str(view->getFullName()));
        });
        return paths;
    }

    // Every control of the window that the user drags, dragged up and back; then the window by its
    // background, where it moves so, away and back: it follows the pointer.
    void dragEverythingIn(CWindowRenderer& window)
    {
        for (const std::string& path : enabledViewsIn(window, isDragged)) {
            SCOPED_TRACE(path);
            const CView* view = viewAt(path);
            ASSERT_NE(view, nullptr) << "the view went away";
            const CScreenPoint centre = driver->centreOf(*view);
            driver->dragBy(centre, 0, -12, 4);
            driver->dragBy({ centre.first, std::int16_t(centre.second - 12) }, 0, 12, 4);
        }
        EXPECT_TRUE(driver->waitUntilDrawn(window));
        if (window.getRootViewOfWindow()->windowDraggable)
            dragByTheBackground(window);
    }

    void dragByTheBackground(CWindowRenderer& window)
    {
        const CView& root = *window.getRootViewOfWindow();
        const xcb_window_t native = CEditorDriver::nativeOf(&root);
        ASSERT_NE(native, 0u) << "the window is not on the screen";
        // Under a window manager the window is framed and placed first, and the manager has
        // answered all that before the drag starts.
        if (windowManager) {
            ASSERT_TRUE(driver->runUntil("the window manager to frame the window",
                                         [&] { return driver->topLevelOf(native) != native && isManaged(*user, native); }));
            driver->settle();
        }
        // A point of its background that the user sees: inside the root view's outer border (its
        // shadow takes no press), on the screen, and not under another window.
        std::optional<CScreenPoint> background;
        const CLayoutRect& box = root.getLastTotal();
        const CWindowBorder border = window.getRootOuterBorder();
        const xcb_window_t topLevel = driver->topLevelOf(native);
        for (double y = border.top + 2.0; !background && y < box.height - border.bottom - 2.0; y += 2.0) {
            for (double x = border.left + 2.0; !background && x < box.width - border.right - 2.0; x += 2.0) {
                CViewLink* hit = window.findViewAtPixel(x, y, false, true);
                const CScreenPoint point = driver->pointOf(root, x / box.width, y / box.height);
                if (hit && &hit->getViewObject() == &root && topWindowAt(point) == topLevel)
                    background = point;
            }
        }
        ASSERT_TRUE(background) << "a draggable window that shows no background on the screen";
        const auto* dragged = dynamic_cast<const CWinDrag*>(&root);
        ASSERT_NE(dragged, nullptr) << "a draggable window that is no window drag";
        const xcb_rectangle_t start = driver->screenRectOf(native);
        const std::int16_t dx = start.x > kScreenWidth / 2 ? -31 : 31;
        const std::int16_t dy = start.y > kScreenHeight / 2 ? -17 : 17;
        // A press, once the window has it (a window manager may hold it a moment), moves the
        // window with the pointer until the release.
        const auto drag = [&](CScreenPoint from, std::int16_t byX, std::int16_t byY, int x, int y) {
            driver->moveTo(from);
            driver->press();
            EXPECT_TRUE(driver->runUntil("the window to take the press", [&] { return dragged->isDragging(); }));
            for (int step = 1; step <= 4; ++step)
                driver->moveTo({ std::int16_t(from.first + byX * step / 4), std::int16_t(from.second + byY * step / 4) });
            driver->release();
            EXPECT_TRUE(driver->runUntil("the window to follow the pointer", [&] {
                const xcb_rectangle_t now = driver->screenRectOf(native);
                return now.x == x && now.y == y;
            })) << "from " << start.x << "," << start.y << " by " << byX << "," << byY;
        };
        drag(*background, dx, dy, start.x + dx, start.y + dy);
        drag({ std::int16_t(background->first + dx), std::int16_t(background->second + dy) }, std::int16_t(-dx),
             std::int16_t(-dy), start.x, start.y);
    }

    // The window that the user sees at a point of the screen: a child of the root (a window
    // manager's frame, or a window of its own); none off the screen.
    xcb_window_t topWindowAt(CScreenPoint point) const
    {
        if (point.first < 0 || point.second < 0 || point.first >= kScreenWidth || point.second >= kScreenHeight)
            return XCB_NONE;
        xcb_connection_t* conn = user->connection();
        xcb_translate_coordinates_reply_t* found = xcb_translate_coordinates_reply(
            conn, xcb_translate_coordinates(conn, user->root(), user->root(), point.first, point.second), nullptr);
        const xcb_window_t child = found ? found->child : XCB_NONE;
        std::free(found);
        return child;
    }

    // Each field of the window that opens for typing, clicked: its on-screen keyboard opens, the
    // pointer rests on every key, a character, CAPS (twice, where there is one) and Bksp are
    // pressed, and Cancel closes the keyboard with the field.
    void typeOnEveryKeyboardOf(CWindowRenderer& window)
    {
        for (const std::string& path : enabledViewsIn(window, opensForTyping)) {
            SCOPED_TRACE(path);
            const CView* field = viewAt(path);
            ASSERT_NE(field, nullptr) << "the field went away";
            const std::set<std::string> before = openWindowNames();
            CView* keyboard = nullptr;
            clickAt(driver->centreOf(*field));
            ASSERT_TRUE(driver->runUntil("the field's keyboard to open", [&] {
                for (CWindowRenderer* opened : windowsOpenedSince(before))
                    if (!keysOf(*opened->getRootViewOfWindow()).empty() && opened->getPaintCount() > 0)
                        keyboard = opened->getRootViewOfWindow();
                return keyboard != nullptr;
            }));
            const std::string keyboardName = str(keyboard->getWindow()->getFullName());
            const auto press = [&](const std::string& label) {
                for (const auto& [shown, key] : keysOf(*keyboard))
                    if (shown == label) {
                        clickAt(driver->centreOf(*key));
                        return;
                    }
            };
            for (const auto& [label, key] : keysOf(*keyboard))
                driver->moveTo(driver->centreOf(*key));
            const auto keys = keysOf(*keyboard);
            const auto character = std::find_if(keys.begin(), keys.end(), [](const auto& key) { return key.first.size() == 1; });
            ASSERT_NE(character, keys.end()) << "a keyboard without a key that types";
            for (const std::string& label : { character->first, std::string("CAPS"), std::string("CAPS"), std::string("Bksp") })
                press(label);
            press("Cancel");
            EXPECT_TRUE(driver->runUntil("Cancel to close the keyboard", [&] { return openWindowNames().count(keyboardName) == 0; }));
            closeWindowsOpenedSince(before);
        }
    }

    static constexpr const char* kKeyboardSetting = "show-virtual-keyboard";
    static constexpr int kScreenWidth = 1024; // the fixture's screen
    static constexpr int kScreenHeight = 768;
    std::string logFile;
    std::optional<CStandardErrorCatch> standardError;
    CString keyboardSetting;
};

// A user's session through the whole product leaves the user's log empty and says nothing on
// standard error: every window that the description opens, the pointer on each of its controls
// and hints, each of its knobs, sliders and colour fields dragged and the window by its
// background, and the on-screen keyboard of each of its fields opened, pointed at key by key and
// typed on.
TEST_P(EditorTour, AWholeSessionWritesNothingToTheUsersLog)
{
    const CAppDataEntryGuard restoreScheme { "uicolor-name", kAppDataString };
    const CAppDataEntryGuard restorePalette { "uicolor-palette", kAppDataRaw };
    tourEveryWindow([&](CWindowRenderer& window, const std::string& openedBy) {
        SCOPED_TRACE(openedBy);
        const std::set<std::string> before = openWindowNames();
        hoverEveryView(window);
        typeOnEveryKeyboardOf(window);
        dragEverythingIn(window);
        closeWindowsOpenedSince(before);
    });
}

INSTANTIATE_TEST_SUITE_P(, EditorTour, ::testing::Values(false, true), windowManagerRunName);

} // namespace
} // namespace zel::test
