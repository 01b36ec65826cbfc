// The main window as a user meets it through the real X11 window: a knob dragged with Alt held
// moves its parameter in every active channel group while the multi-change display lists the
// groups (also by Ctrl+Shift under a window manager), the wheel over a readout turns its value,
// Tab moves from readout to readout, and a button whose parameter is inactive shows disabled
// and takes no click.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "support/Conversions.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"

#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VstProcessorInterfaces.h"
#include "Core/String.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/UIParamValues.h"
#include "UI/Controls/Buttons/CButtonAB.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/Knobs/CMultiChangeDisplay.h"
#include "UI/Controls/ReadOuts/CReadOut.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowSharedData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::test {
namespace {

constexpr std::uint32_t kKeysymAltL = 0xffe9;
constexpr std::uint32_t kKeysymControlL = 0xffe3;
constexpr std::uint32_t kKeysymShiftL = 0xffe1;

// The host's side of the edits: what it heard, in order.
class CMainWindowEditLog final : public CTestOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        performed.push_back({ id, value });
        return kResultOk;
    }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }

    std::vector<std::pair<ParamID, ParamValue>> performed;
};

template <typename T>
T* mainWindowObject(IPlugView& view, const std::string& path)
{
    CView* root = viewOf(view, "ui.main-window");
    auto* found = root ? dynamic_cast<T*>(root->findObjectByPath(CString(("." + path).c_str()))) : nullptr;
    EXPECT_NE(found, nullptr) << path;
    return found;
}

class EditorHostMainWindow : public CEditorHostTest {
protected:
    // The controller with its editor open in a host window; activated: set up for stereo,
    // active and asked for its latency as a host leaves it, else only initialised (a bare
    // editor host).
    bool open(bool activated = true)
    {
        editor.controller = makeController(host);
        if (!editor.controller
            || editor.controller->queryInterface(IAudioProcessor::iid.data(), reinterpret_cast<void**>(&processor))
                != kResultOk
            || editor.controller->queryInterface(IComponent::iid.data(), reinterpret_cast<void**>(&component))
                != kResultOk)
            return false;
        SpeakerArrangement in = arrangement::kStereo, out = arrangement::kStereo;
        ProcessSetup setup { kRealtime, kSample32, 512, 44100.0 };
        if (activated
            && (processor->setBusArrangements(&in, 1, &out, 1) != kResultTrue
                || processor->setupProcessing(setup) != kResultOk || component->setActive(1) != kResultOk))
            return false;
        if (activated)
            processor->getLatencySamples();
        editor.view = editor.controller->createView("editor");
        if (!editor.view || editor.view->setFrame(&editor.frame) != kResultOk)
            return false;
        parent = parentFor(*editor.view);
        if (editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return false;
        driver.emplace(*user, editor.hostLoop, *editor.view);
        return bool(driver->waitUntilDrawn());
    }

    void TearDown() override
    {
        if (editor.view) {
            removeEditor(editor);
        }
        if (component) {
            component->setActive(0);
            component->release();
        }
        if (processor)
            processor->release();
    }

    // The centre of a view of the main window on the screen, wherever the host's window is.
    CScreenPoint screenCentreOf(const std::string& path) { return driver->centreOf("ui.main-window." + path); }

    // A window manager has framed the host's window.
    bool isHostFramed()
    {
        xcb_connection_t* conn = user->connection();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, parent), nullptr);
        const bool framed = tree && tree->parent != user->root();
        std::free(tree);
        return framed;
    }

    // Drags the knob of the panel's `knob` upwards with the keys held, its parameter in two
    // groups, and checks that both groups moved alike while the display listed them, that the
    // host heard of it, and that neither the host's window nor the linked knob moved.
    void expectEveryGroupDrag(const std::string& knob, std::u16string_view title,
                              const std::vector<std::uint32_t>& keys, const char* picture)
    {
        const ParamID id = parameterIdByTitle(*editor.controller, title);
        IPlugView& view = *editor.view;
        const std::string knobPath = (knob == "outgain" ? "fr-meter." : "fr-clip.") + knob + ".knob-base";
        auto* display = mainWindowObject<CMultiChangeDisplay>(view, knobPath + ".multichange-display");
        auto* grouping = mainWindowObject<CUIParam>(
            view, knobPath + ".multichange-display.active-audio-groups.ui-param-grouping");
        auto* value = mainWindowObject<CUIParam>(view, knobPath + ".ui-param");
        auto* linked = mainWindowObject<CUIParam>(view, "fr-meter.outgain.knob-base.ui-param");
        ASSERT_TRUE(display && grouping && value && linked);

        grouping->setRealValue(1, -1, CUIParamValues { { 1.0 } });
        value->setNormValue(0, 0, CUIParamValues { { 0.3 } });
        value->setNormValue(0, 1, CUIParamValues { { 0.6 } });
        ASSERT_TRUE(driver->runUntil("the host to have the value",
                                     [&] { return editor.controller->getParamNormalized(id) == 0.3; }));
        const double linkedBefore = knob == "outgain" ? 0.0 : linked->getNormValue(0, 0)[0];
        const xcb_rectangle_t hostBefore = driver->screenRectOf(parent);

        const auto [x, y] = screenCentreOf(knobPath);
        driver->moveTo({ x, y });
        for (const std::uint32_t key : keys)
            user->key(key, true);
        driver->press();
        for (int step = 1; step <= 6; ++step)
            driver->moveTo({ x, std::int16_t(y - 4 * step) });
        EXPECT_TRUE(driver->runUntil("the display to show at the press", [&] { return display->isShownNow(); }));
        EXPECT_TRUE(driver->runUntil("the display's fade-in", [&] { return display->effectiveOpacity >= 1.0; }));
        CView* items = mainWindowObject<CView>(view, knobPath + ".multichange-display.items");
        ASSERT_NE(items, nullptr);
        std::vector<std::string> groups;
        for (std::int32_t i = 0; i < items->getChildCount(); ++i)
            groups.push_back(items->getChild(i)->getAttrString("group-name").toNarrow().text());
        EXPECT_EQ(groups, (std::vector<std::string> { "STEREO", "G-2" })) << "the names the host's layout gives";
        EXPECT_TRUE(driver->waitUntilDrawn());
        driver->picture(parent, picture);

        driver->release();
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            user->key(*key, false);
        EXPECT_TRUE(driver->runUntil("the display to hide at the release", [&] { return !display->isShownNow(); }));

        const double first = value->getNormValue(0, 0)[0];
        const double second = value->getNormValue(0, 1)[0];
        EXPECT_GT(first, 0.35) << "raised by the drag";
        EXPECT_NEAR(second - 0.6, first - 0.3, 1e-9) << "the second group moved by as much";
        EXPECT_NEAR(editor.controller->getParamNormalized(id), first, 1e-9);
        ASSERT_FALSE(host.performed.empty());
        EXPECT_EQ(host.performed.back().first, id);
        EXPECT_NEAR(host.performed.back().second, first, 1e-9);
        if (knob != "outgain") {
            EXPECT_EQ(linked->getNormValue(0, 0)[0], linkedBefore) << "the linked knob moved";
        }
        EXPECT_EQ(driver->screenRectOf(parent).x, hostBefore.x) << "the host's window moved";
        EXPECT_EQ(driver->screenRectOf(parent).y, hostBefore.y) << "the host's window moved";
    }

    CMainWindowEditLog host; // outlives the controller, which lets it go as it ends
    CLocalEditor editor;
    std::optional<CEditorDriver> driver;
    IAudioProcessor* processor = nullptr;
    IComponent* component = nullptr;
    xcb_window_t parent = 0;
};

// The latency the plug-in starts with is no change: the "Latency changed" notice stays
// hidden in a host that never activates the plug-in nor asks for its latency, as in one that
// asks at once.
class EditorHostLatencyNotice : public EditorHostMainWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(EditorHostLatencyNotice, TheStartingLatencyIsNoChange)
{
    ASSERT_TRUE(open(GetParam()));
    auto* bridge = dynamic_cast<CParamBridge*>(
        static_cast<CAudioWrapperVST3Editor&>(*editor.view).getUIRoot()->findObjectByPath(
            CString("ui.host-latency-change-bridge")));
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(driver->runUntil("the editor to have the instance's value",
                                 [&] { return bridge->getElementCount(0) > 0; }));
    CView* notice = viewOf(*editor.view, "ui.main-window.status-strip.status-line.frame-latency-view.frame-latency");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->getAttrBool("is-hidden"));
}

INSTANTIATE_TEST_SUITE_P(HostSequences, EditorHostLatencyNotice, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ActivatedAndAsked" : "NeverActivated";
                         });

// Both input channels in groups of their own (L in the first, R in the second), the knob's
// value at 30 % in the first and 60 % in the second: a drag upwards with the every-group
// gesture held raises both by the same amount, the display lists both groups while the drag
// lasts, the host hears the first group's new value, and nothing else moves (the window, a
// linked knob).
TEST_F(EditorHostMainWindow, AnAltDragMovesTheKnobInEveryGroupAndTheDisplayListsThem)
{
    ASSERT_TRUE(open());
    expectEveryGroupDrag("hardness", u"Hard", { kKeysymAltL }, "editor-alt-drag");
}

// Window managers take Alt-drags for moving windows (openbox here, with its usual bindings):
// Ctrl+Shift is the same gesture, which they leave to the editor. Ctrl alone would move the
// linked output gain, Shift alone would drag finely: neither does within this gesture.
TEST_F(EditorHostMainWindow, UnderAWindowManagerACtrlShiftDragMovesTheKnobInEveryGroup)
{
    startWindowManager();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(open());
    ASSERT_TRUE(driver->runUntil("the window manager to frame the host's window", [&] { return isHostFramed(); }));
    expectEveryGroupDrag("ingain", u"Gain", { kKeysymControlL, kKeysymShiftL }, "editor-ctrl-shift-drag");
}

// Tab in a readout's field commits the typed value and moves on to the next readout's field
// in the window's order, wrapping at the end; Shift+Tab goes back.
TEST_F(EditorHostMainWindow, TabCommitsAReadoutAndMovesToTheNextOne)
{
    ASSERT_TRUE(open());
    constexpr std::uint32_t kTab = 0xff09, kReturn = 0xff0d;
    const auto readout = [&](const char* name) { return mainWindowObject<CReadOut>(*editor.view, name); };
    CReadOut* ingain = readout("clipper-panel.ingain-readout");
    CReadOut* hardness = readout("clipper-panel.hardness-readout");
    CReadOut* outgain = readout("out-panel.outgain-readout");
    ASSERT_TRUE(ingain && hardness && outgain);
    CWindowSharedData& shared = *driver->mainWindow()->sharedData.get();
    const auto typingInto = [&](const CReadOut* field) {
        const std::string box = str(field->getFullName()) + ".temp-editbox.readout";
        return driver->runUntil("the keys in " + box, [&] { return str(shared.getKeyFocusViewName()) == box; });
    };
    const auto type = [&](std::initializer_list<std::uint32_t> keys) {
        for (const std::uint32_t key : keys)
            user->tap(key);
    };
    const auto shows = [&](const CReadOut* field, const char* text) {
        return driver->runUntil(std::string("the field to show ") + text,
                                [&] { return str(field->getAttrString("title")) == text; });
    };

    driver->clickAt(screenCentreOf("clipper-panel.ingain-readout"));
    ASSERT_TRUE(typingInto(ingain));
    type({ '5', kTab });
    EXPECT_TRUE(shows(ingain, "5.0")) << str(ingain->getAttrString("title"));
    ASSERT_TRUE(typingInto(hardness)) << "Tab did not move on";
    type({ '5', '0', kTab });
    EXPECT_TRUE(shows(hardness, "50.0")) << "the typed text replaced the shown one: " << str(hardness->getAttrString("title"));
    ASSERT_TRUE(typingInto(outgain));
    type({ kTab });
    ASSERT_TRUE(typingInto(ingain)) << "Tab did not wrap to the first readout: " << str(shared.getKeyFocusViewName());

    user->key(0xffe1, true); // Shift
    user->tap(kTab);
    user->key(0xffe1, false);
    ASSERT_TRUE(typingInto(outgain)) << "Shift+Tab did not go back";
    type({ '2', kReturn });
    EXPECT_TRUE(shows(outgain, "2.0")) << str(outgain->getAttrString("title"));
    EXPECT_TRUE(driver->runUntil("Return to close the field", [&] { return shared.getKeyFocusViewName().isEmpty(); }));
    EXPECT_TRUE(shows(ingain, "5.0"));
    EXPECT_TRUE(shows(hardness, "50.0"));
}

// Over each knob the status line names both every-group gestures, its text whole.
TEST_F(EditorHostMainWindow, EachKnobsHintNamesTheEveryGroupGestures)
{
    ASSERT_TRUE(open());
    auto* hint = mainWindowObject<CTextView>(*editor.view, "status-strip.status-line.hint");
    ASSERT_NE(hint, nullptr);
    for (const char* knob : { "fr-clip.ingain", "fr-clip.hardness", "fr-meter.outgain" }) {
        SCOPED_TRACE(knob);
        const auto [x, y] = screenCentreOf(std::string(knob) + ".knob-base");
        user->movePointer(x, y);
        const std::string own = str(mainWindowObject<CView>(*editor.view, knob)->getAttrString("hint"));
        EXPECT_NE(own.find("[B]Alt[/B]"), std::string::npos) << own;
        EXPECT_NE(own.find("[B]Ctrl+Shift[/B]"), std::string::npos) << own;
        EXPECT_TRUE(driver->runUntil("the knob's hint in the status line",
                                     [&] { return str(hint->getAttrString("title")) == own; }))
            << str(hint->getAttrString("title"));
        // An ellipsis would end the line before the text's last character.
        CTextWrapper& text = hint->getWrapper();
        text.updateLayout();
        const CTextParagraph& line = text.getParagraph(0);
        ASSERT_EQ(line.lines.size(), 1u);
        ASSERT_FALSE(line.lines[0]->runs.empty());
        EXPECT_EQ(line.lines[0]->runs.back().character + 1, line.displayText.length())
            << "the status line cuts the hint: " << str(line.displayText);
    }
    EXPECT_TRUE(driver->waitUntilDrawn());
    driver->picture(parent, "editor-knob-hint");
}

// Without Alt the same drag moves the first group alone.
TEST_F(EditorHostMainWindow, APlainDragMovesTheCurrentGroupAlone)
{
    ASSERT_TRUE(open());
    IPlugView& view = *editor.view;
    const std::string knobPath = "fr-clip.hardness.knob-base";
    auto* grouping = mainWindowObject<CUIParam>(
        view, knobPath + ".multichange-display.active-audio-groups.ui-param-grouping");
    auto* value = mainWindowObject<CUIParam>(view, knobPath + ".ui-param");
    ASSERT_TRUE(grouping && value);
    grouping->setRealValue(1, -1, CUIParamValues { { 1.0 } });
    value->setNormValue(0, 0, CUIParamValues { { 0.3 } });
    value->setNormValue(0, 1, CUIParamValues { { 0.6 } });
    driver->settle();

    driver->dragBy(screenCentreOf(knobPath), 0, -24, 6);
    EXPECT_GT(value->getNormValue(0, 0)[0], 0.35);
    EXPECT_EQ(value->getNormValue(0, 1)[0], 0.6);
}

// The wheel over each readout under a knob changes its value as the readout's hint says, and
// the pointer over a readout shows on its knob (no "Target not found" in the log).
TEST_F(EditorHostMainWindow, TheWheelOverAReadoutChangesItsValueAndItsKnobShowsTheHover)
{
    CLogCapture log;
    ASSERT_TRUE(open());
    const struct {
        const char* readout;
        const char* knob;
        std::u16string_view parameter;
    } readouts[] = {
        { "clipper-panel.ingain-readout", "fr-clip.ingain.knob-base", u"Gain" },
        { "clipper-panel.hardness-readout", "fr-clip.hardness.knob-base", u"Hard" },
        { "out-panel.outgain-readout", "fr-meter.outgain.knob-base", u"OutGain" },
    };
    for (const auto& r : readouts) {
        SCOPED_TRACE(r.readout);
        const ParamID id = parameterIdByTitle(*editor.controller, r.parameter);
        editor.controller->setParamNormalized(id, 0.5);
        auto* knob = mainWindowObject<CKnob>(*editor.view, r.knob);
        auto* shown = mainWindowObject<CUIParam>(*editor.view, std::string(r.knob) + ".ui-param");
        ASSERT_TRUE(knob && shown);
        // The wheel turns the value the editor shows: wait until it shows the host's.
        ASSERT_TRUE(driver->runUntil("the host's value in the editor",
                                     [&] { return std::abs(shown->getNormValue(0, 0)[0] - 0.5) < 1e-9; }));
        driver->moveTo(screenCentreOf(r.readout));
        EXPECT_TRUE(driver->runUntil("the knob to show the hover", [&] { return knob->isReadoutHovered(); }));

        const ParamValue before = editor.controller->getParamNormalized(id);
        user->click(4); // the wheel turned up
        EXPECT_TRUE(driver->runUntil("the wheel to raise the value",
                                     [&] { return editor.controller->getParamNormalized(id) > before; }));
        const ParamValue raised = editor.controller->getParamNormalized(id);
        ASSERT_FALSE(host.performed.empty());
        EXPECT_EQ(host.performed.back(), std::make_pair(id, raised)) << "the host did not hear of it";
        user->click(5);
        EXPECT_TRUE(driver->runUntil("the wheel to lower the value",
                                     [&] { return editor.controller->getParamNormalized(id) < raised; }));

        driver->moveTo({ 2, 2 });
        EXPECT_TRUE(driver->runUntil("the knob to lose the hover", [&] { return !knob->isReadoutHovered(); }));
    }
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("Target not found"), std::string::npos) << line;
}

// The A/B button with its parameter inactive shows disabled, and a click on it swaps nothing;
// once the parameter is back, the same click swaps the states.
TEST_F(EditorHostMainWindow, TheABButtonTakesNoClickWhileItsParameterIsInactive)
{
    ASSERT_TRUE(open());
    IPlugView& view = *editor.view;
    auto* ab = mainWindowObject<CButtonAB>(view, "window-title.ab");
    auto* proxy = mainWindowObject<CUIParam>(view, "window-title.ab.ui-param-ab-state");
    ASSERT_TRUE(ab && proxy);
    ASSERT_FALSE(ab->isViewDisabled());

    ASSERT_EQ(proxy->setAttrInt(CString("element"), -1, true), nullptr);
    EXPECT_TRUE(ab->isViewDisabled());
    driver->clickAt(screenCentreOf("window-title.ab"));
    EXPECT_TRUE(ab->isStateA()) << "a disabled button swaps nothing";

    ASSERT_EQ(proxy->setAttrInt(CString("element"), 0, true), nullptr);
    EXPECT_FALSE(ab->isViewDisabled());
    driver->press();
    driver->release();
    EXPECT_TRUE(driver->runUntil("the click to swap the states", [&] { return !ab->isStateA(); }));
}

} // namespace
} // namespace zel::test
