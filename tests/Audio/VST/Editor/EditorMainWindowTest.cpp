// The main window as a user meets it through the real X11 window: a knob dragged with Alt held
// moves its parameter in every active channel group while the multi-change display lists the
// groups, and a button whose parameter is inactive shows disabled and takes no click.

#include "EditorHostFixture.h"
#include "support/PngWriter.h"

#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VstProcessorInterfaces.h"
#include "Core/String.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/UIParamValues.h"
#include "UI/Controls/Buttons/CButtonAB.h"
#include "UI/Controls/Knobs/CMultiChangeDisplay.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kKeysymAltL = 0xffe9;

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

// Runs the host's loop until the condition holds or two seconds have passed.
bool runUntil(CTestRunLoop& loop, const std::function<bool()>& condition)
{
    for (int i = 0; i < 100 && !condition(); ++i)
        loop.run(20ms);
    return condition();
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
        editor.hostLoop.run(400ms);
        return true;
    }

    void TearDown() override
    {
        if (editor.view) {
            EXPECT_EQ(editor.view->removed(), kResultOk);
        }
        if (component) {
            component->setActive(0);
            component->release();
        }
        if (processor)
            processor->release();
    }

    CMainWindowEditLog host; // outlives the controller, which lets it go as it ends
    CLocalEditor editor;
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
    ASSERT_TRUE(runUntil(editor.hostLoop, [&] { return bridge->getElementCount(0) > 0; }))
        << "the editor has the instance's value";
    CView* notice = viewOf(*editor.view, "ui.main-window.status-line.frame-latency-view.frame-latency");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->getAttrBool("is-hidden"));
}

INSTANTIATE_TEST_SUITE_P(HostSequences, EditorHostLatencyNotice, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ActivatedAndAsked" : "NeverActivated";
                         });

// Both input channels in groups of their own (L in the first, R in the second), the hardness
// at 30 % in the first and 60 % in the second: an Alt drag upwards on the hardness knob raises
// both by the same amount, the display lists both groups while the drag lasts, and the host
// hears the first group's new value.
TEST_F(EditorHostMainWindow, AnAltDragMovesTheKnobInEveryGroupAndTheDisplayListsThem)
{
    ASSERT_TRUE(open());
    const ParamID hardness = parameterIdByTitle(*editor.controller, u"Hard");
    IPlugView& view = *editor.view;
    const std::string knobPath = "fr-clip.hardness.knob-base";
    auto* display = mainWindowObject<CMultiChangeDisplay>(view, knobPath + ".multichange-display");
    auto* grouping = mainWindowObject<CUIParam>(
        view, knobPath + ".multichange-display.active-audio-groups.ui-param-grouping");
    auto* value = mainWindowObject<CUIParam>(view, knobPath + ".ui-param");
    ASSERT_TRUE(display && grouping && value);

    grouping->setRealValue(1, -1, CUIParamValues { { 1.0 } });
    value->setNormValue(0, 0, CUIParamValues { { 0.3 } });
    value->setNormValue(0, 1, CUIParamValues { { 0.6 } });
    ASSERT_TRUE(runUntil(editor.hostLoop, [&] { return editor.controller->getParamNormalized(hardness) == 0.3; }));

    const auto [x, y] = centreOf(view, "ui.main-window.fr-clip.hardness.knob-base");
    user->movePointer(x, y);
    editor.hostLoop.run(100ms);
    user->key(kKeysymAltL, true);
    editor.hostLoop.run(60ms);
    user->button(1, true);
    editor.hostLoop.run(100ms);
    for (int step = 1; step <= 6; ++step) {
        user->movePointer(x, std::int16_t(y - 4 * step));
        editor.hostLoop.run(40ms);
    }
    EXPECT_TRUE(runUntil(editor.hostLoop, [&] { return display->isShownNow(); })) << "the display shows at the press";
    editor.hostLoop.run(300ms); // its fade-in
    CView* items = mainWindowObject<CView>(view, knobPath + ".multichange-display.items");
    ASSERT_NE(items, nullptr);
    std::vector<std::string> groups;
    for (std::int32_t i = 0; i < items->getChildCount(); ++i)
        groups.push_back(items->getChild(i)->getAttrString("group-name").toNarrow().text());
    EXPECT_EQ(groups, (std::vector<std::string> { "STEREO", "G-2" })) << "the names the host's layout gives";
    CHeadlessFramebuffer shot;
    ASSERT_TRUE(user->grab(parent, 0, 0, 480, 192, shot));
    EXPECT_TRUE(writeFramebufferPng(windowTestOutputFolder() + "/editor-alt-drag.png", shot));

    user->button(1, false);
    editor.hostLoop.run(60ms);
    user->key(kKeysymAltL, false);
    EXPECT_TRUE(runUntil(editor.hostLoop, [&] { return !display->isShownNow(); })) << "hidden at the release";

    const double first = value->getNormValue(0, 0)[0];
    const double second = value->getNormValue(0, 1)[0];
    EXPECT_GT(first, 0.35) << "raised by the drag";
    EXPECT_NEAR(second - 0.6, first - 0.3, 1e-9) << "the second group moved by as much";
    EXPECT_NEAR(editor.controller->getParamNormalized(hardness), first, 1e-9);
    ASSERT_FALSE(host.performed.empty());
    EXPECT_EQ(host.performed.back().first, hardness);
    EXPECT_NEAR(host.performed.back().second, first, 1e-9);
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
    editor.hostLoop.run(200ms);

    const auto [x, y] = centreOf(view, "ui.main-window.fr-clip.hardness.knob-base");
    user->movePointer(x, y);
    editor.hostLoop.run(100ms);
    user->button(1, true);
    editor.hostLoop.run(100ms);
    for (int step = 1; step <= 6; ++step) {
        user->movePointer(x, std::int16_t(y - 4 * step));
        editor.hostLoop.run(40ms);
    }
    user->button(1, false);
    editor.hostLoop.run(200ms);
    EXPECT_GT(value->getNormValue(0, 0)[0], 0.35);
    EXPECT_EQ(value->getNormValue(0, 1)[0], 0.6);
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
    const auto [x, y] = centreOf(view, "ui.main-window.window-title.ab");
    user->movePointer(x, y);
    editor.hostLoop.run(100ms);
    user->click(1);
    editor.hostLoop.run(200ms);
    EXPECT_TRUE(ab->isStateA()) << "a disabled button swaps nothing";

    ASSERT_EQ(proxy->setAttrInt(CString("element"), 0, true), nullptr);
    EXPECT_FALSE(ab->isViewDisabled());
    user->click(1);
    EXPECT_TRUE(runUntil(editor.hostLoop, [&] { return !ab->isStateA(); }));
}

} // namespace
} // namespace zel::test
