// The editor view of a product instance on the headless platform, with a host frame and run
// loop in memory: which views and platform types it offers, how attached, removed and
// re-attached build and drop the editor's tree and its share of the host's run loop, that
// edits towards the host leave from that run loop, and where presses in the colour editor go.

#include "EditorHostFixture.h"
#include "EditorTestSupport.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/AppData.h"
#include "Core/Object.h"
#include "Core/RunLoop.h"
#include "Platform/HeadlessPlatform.h"
#include "Platform/PlatformView.h"
#include "Platform/PlatformWindow.h"
#include "UI/Controls/Pictures/CColorPicker.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "support/EnvironmentGuard.h"
#include "support/LogCapture.h"
#include "support/ProductTestApp.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace zel::test {
namespace {

class CEditRecorder final : public CTestOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID id, ParamValue) override
    {
        performed.push_back(id);
        threads.push_back(std::this_thread::get_id());
        return kResultOk;
    }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }

    std::vector<ParamID> performed;
    std::vector<std::thread::id> threads;
};

class EditorViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureProduct();
        FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
        ASSERT_NE(unknown, nullptr);
        instance = static_cast<CAudioWrapperVST3*>(static_cast<IAudioProcessor*>(unknown));
        ASSERT_EQ(unknown->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller)),
                  kResultOk);
        unknown->release();
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);
        controller->setComponentHandler(&edits);

        CPlatform::install(&platform);
        hostWindow.initWithContentRect({ 100, 100, 640, 480 }, 0);
        hostWindow.orderFront();
    }

    void TearDown() override
    {
        if (controller) {
            controller->terminate();
            EXPECT_EQ(controller->release(), 0u);
        }
        CPlatform::install(nullptr);
        EXPECT_EQ(CRunLoop::current(), nullptr) << "the editor left a run loop on the thread";
    }

    // A new view for "editor" with a frame that offers the test's run loop.
    IPlugView* createEditor(CTestFrame* withFrame)
    {
        IPlugView* view = controller->createView("editor");
        EXPECT_NE(view, nullptr);
        if (view && withFrame) {
            EXPECT_EQ(view->setFrame(withFrame), kResultOk);
        }
        return view;
    }

    static CAudioWrapperVST3Editor& editorOf(IPlugView* view) { return *static_cast<CAudioWrapperVST3Editor*>(view); }

    void* parent() { return hostWindow.contentView(); }

    // A point of the window, in its pixels from its top-left corner, in the platform's global
    // pointer coordinates (from the main screen's top-left corner, down).
    CPlatformPoint globalPoint(const CWindowRenderer& window, double x, double y) const
    {
        const CPlatformView& content = *window.getContentView();
        const CPlatformRect onScreen = content.window()->convertRectToScreen(content.convertRectToWindow(content.bounds()));
        return { onScreen.x + x, platform.mainDisplayBounds().height - (onScreen.y + onScreen.height) + y };
    }
    // A click in the middle of the view, and what it sets off.
    void click(const CView& view)
    {
        const CLayoutRect& box = view.getLastTotal();
        const CPlatformPoint at = globalPoint(*view.getWindow(), box.x + box.width / 2, box.y + box.height / 2);
        platform.pressButton(kButtonNumberLeft, at.x, at.y);
        platform.releaseButton(kButtonNumberLeft, at.x, at.y);
        hostLoop.fire();
    }

    CHeadlessPlatform platform;
    CPlatformWindow hostWindow;
    CAudioWrapperVST3* instance = nullptr;
    IEditController* controller = nullptr;
    CEditRecorder edits;
    CTestRunLoop hostLoop;
    CTestFrame frame { &hostLoop };
};

TEST_F(EditorViewTest, OnlyTheNameEditorMakesAView)
{
    for (const char* name : { "Editor", "editor ", "", "view" })
        EXPECT_EQ(controller->createView(name), nullptr) << name;
    EXPECT_EQ(controller->createView(nullptr), nullptr);

    // The view keeps its instance alive: a host may release the controller first.
    const uint32 references = instance->referenceCount();
    IPlugView* view = createEditor(nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(instance->referenceCount(), references + 1);
    ViewRect size {};
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.getWidth(), instance->getWindowWidth());
    EXPECT_EQ(size.getHeight(), instance->getWindowHeight());
    EXPECT_GT(size.getWidth(), 0);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(instance->referenceCount(), references);

    // An instance that the host has not initialised has no editor.
    FUnknown* fresh = CAudioWrapperVST3::createInstance(nullptr);
    IEditController* freshController = nullptr;
    ASSERT_EQ(fresh->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&freshController)), kResultOk);
    fresh->release();
    EXPECT_EQ(freshController->createView("editor"), nullptr);
    EXPECT_EQ(freshController->release(), 0u);
}

TEST_F(EditorViewTest, AnswersTheHostsQuestionsBeforeItIsAttached)
{
    IPlugView* view = createEditor(nullptr);
    ASSERT_NE(view, nullptr);
    const struct {
        const char* type;
        tresult expected;
    } types[] = { { "X11EmbedWindowID", kResultTrue }, { "NSView", kResultTrue }, { "HWND", kResultFalse },
                  { "x11embedwindowid", kResultFalse }, { "", kResultFalse }, { nullptr, kResultFalse } };
    for (const auto& t : types)
        EXPECT_EQ(view->isPlatformTypeSupported(t.type), t.expected) << (t.type ? t.type : "(null)");

    // Without a window the wheel does nothing and is taken all the same.
    EXPECT_EQ(view->onWheel(-1.0f), kResultTrue);
    EXPECT_EQ(view->onWheel(2.5f), kResultTrue);

    // This product is not resizable: it answers any other size with its own, and declines
    // content scaling.
    EXPECT_EQ(view->canResize(), kResultFalse);
    const std::int32_t width = instance->getWindowWidth(), height = instance->getWindowHeight();
    const struct {
        ViewRect asked;
        tresult expected;
    } constraints[] = { { { 0, 0, 10, 10 }, kResultFalse },
                        { { 5, 7, 5 + 900, 7 + 500 }, kResultFalse },
                        { { 0, 0, width, 10 }, kResultFalse },
                        { { 3, 4, 3 + width, 4 + height }, kResultTrue } };
    for (const auto& c : constraints) {
        ViewRect rect = c.asked;
        EXPECT_EQ(view->checkSizeConstraint(&rect), c.expected) << c.asked.right << "x" << c.asked.bottom;
        EXPECT_EQ(rect.left, c.asked.left);
        EXPECT_EQ(rect.top, c.asked.top);
        EXPECT_EQ(rect.getWidth(), width);
        EXPECT_EQ(rect.getHeight(), height);
    }
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kResultFalse);
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid.data(), reinterpret_cast<void**>(&scaling)),
              kResultOk);
    EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultFalse);
    scaling->release();

    // A host's other size is refused and changes neither the rectangle nor the stored window
    // size; its own size at another place is taken.
    ViewRect bigger { 0, 0, 900, 500 };
    EXPECT_EQ(view->onSize(&bigger), kResultFalse);
    instance->computeWindowSize();
    EXPECT_EQ(instance->getWindowWidth(), width);
    ViewRect size {};
    view->getSize(&size);
    EXPECT_EQ(size.getWidth(), width);
    EXPECT_EQ(size.getHeight(), height);
    ViewRect moved { 10, 20, 10 + width, 20 + height };
    EXPECT_EQ(view->onSize(&moved), kResultOk);
    view->getSize(&size);
    EXPECT_EQ(size.left, 10);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorViewTest, AttachBuildsTheTreeAndRemoveDropsIt)
{
    CLogCapture log;
    IPlugView* view = createEditor(&frame);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);

    CAudioWrapperVST3Editor& editor = editorOf(view);
    CObject* root = editor.getUIRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(editor.getWindowRenderer(), root->findObjectByPath(CString("ui.main-window.window-renderer")));
    ASSERT_NE(editor.getWindowRenderer(), nullptr);
    EXPECT_EQ(root->getAttrInt("IsVST3"), 1);
    auto* processorRoot = static_cast<CObject**>(root->getAttrPtr("BaseConnectorRootPtr"));
    ASSERT_NE(processorRoot, nullptr);
    EXPECT_EQ(*processorRoot, instance->getInstanceRoot());
    EXPECT_EQ(root->getAttrPtr("ParentWindow"), parent());
    EXPECT_EQ(root->getAttrDouble("VisualScale"), instance->getUIScale());
    EXPECT_EQ(str(root->getAttrString("plugin-tech")), "VST3 PlugIn Technology by Steinberg");

    // The main window opened inside the host's view, at the editor's size.
    const std::vector<CPlatformView*>& inHost = hostWindow.contentView()->subviews();
    ASSERT_EQ(inHost.size(), 1u);
    EXPECT_EQ(inHost[0]->frame().width, double(instance->getWindowWidth()));
    EXPECT_EQ(inHost[0]->frame().height, double(instance->getWindowHeight()));

    // One timer on the host's loop, and the editor loop's wake descriptor.
    ASSERT_EQ(hostLoop.timers.size(), 1u);
    EXPECT_EQ(hostLoop.timers[0].milliseconds, CEditorRunLoop::kTimerMilliseconds);
    ASSERT_EQ(hostLoop.watches.size(), 1u);
    EXPECT_EQ(hostLoop.watches[0].fd, CRunLoop::current()->wakeFd());
    EXPECT_NE(CRunLoop::current(), nullptr);
    // The host's first tick comes before the window's first paint: a clean start all the same.
    hostLoop.fire();
    for (const std::string& line : log.lines())
        EXPECT_TRUE(isExpectedStartLine(line)) << line;
    EXPECT_EQ(view->onWheel(-1.0f), kResultTrue);

    // A second attach is refused and changes nothing.
    EXPECT_EQ(view->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(editor.getUIRoot(), root);
    EXPECT_EQ(hostLoop.timers.size(), 1u);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(editor.getUIRoot(), nullptr);
    EXPECT_EQ(editor.getWindowRenderer(), nullptr);
    EXPECT_TRUE(hostWindow.contentView()->subviews().empty());
    EXPECT_TRUE(hostLoop.timers.empty());
    EXPECT_EQ(CRunLoop::current(), nullptr);
    EXPECT_EQ(hostLoop.references, 1);

    // Attached again, then released by the host without a removed.
    EXPECT_EQ(view->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_NE(editor.getUIRoot(), nullptr);
    EXPECT_EQ(hostLoop.timers.size(), 1u);
    hostLoop.fire();
    EXPECT_EQ(view->release(), 0u);
    EXPECT_TRUE(hostLoop.timers.empty());
    EXPECT_EQ(frame.references, 1);
}

TEST_F(EditorViewTest, RefusedAttachmentsLeaveNothingBehind)
{
    CLogCapture log;
    CTestFrame withoutLoop(nullptr);
    CTestRunLoop refusingLoop;
    refusingLoop.refuseTimers = true;
    CTestFrame refusingFrame(&refusingLoop);
    const struct {
        const char* what;
        CTestFrame* frame;
        bool withParent;
        const char* type;
        const char* logged; // a part of the line logged, or null
    } cases[] = {
        { "no frame", nullptr, true, kPlatformTypeX11EmbedWindowID, "no run loop" },
        { "a frame without run loop", &withoutLoop, true, kPlatformTypeX11EmbedWindowID, "no run loop" },
        { "a run loop that refuses the timer", &refusingFrame, true, kPlatformTypeX11EmbedWindowID, "refused" },
        { "an NSView", &frame, true, "NSView", "X11 window only" },
        { "an unknown type", &frame, true, "HWND", "X11 window only" },
        { "no type", &frame, true, nullptr, "X11 window only" },
        { "no parent", &frame, false, kPlatformTypeX11EmbedWindowID, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        IPlugView* view = createEditor(c.frame);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->attached(c.withParent ? parent() : nullptr, c.type), kResultFalse);
        EXPECT_EQ(editorOf(view).getUIRoot(), nullptr);
        EXPECT_EQ(editorOf(view).getParent(), nullptr);
        EXPECT_TRUE(hostLoop.timers.empty());
        EXPECT_EQ(CRunLoop::current(), nullptr);
        if (c.logged) {
            bool found = false;
            for (const std::string& line : log.lines())
                found = found || line.find(c.logged) != std::string::npos;
            EXPECT_TRUE(found) << c.logged;
        }
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(view->release(), 0u);
    }
    EXPECT_EQ(withoutLoop.references, 1);
    EXPECT_EQ(refusingLoop.references, 1);
}

TEST_F(EditorViewTest, WithoutAnXDisplayTheEditorDoesNotOpen)
{
    // No back end installed: the editor opens the X display, and there is none.
    CPlatform::install(nullptr);
    CEnvironmentGuard environment;
    environment.set("DISPLAY", ":65000"); // no server runs there
    CLogCapture log;
    IPlugView* view = createEditor(&frame);
    EXPECT_EQ(view->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(editorOf(view).getUIRoot(), nullptr);
    EXPECT_FALSE(CPlatform::isInstalled());
    EXPECT_EQ(CRunLoop::current(), nullptr);
    EXPECT_TRUE(hostLoop.timers.empty());
    // Said once: that the editor cannot open, and why.
    EXPECT_EQ(log.count("The editor cannot open"), 1);
    EXPECT_TRUE(log.contains("The editor cannot open: the X display \":65000\" cannot be reached."));
    EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorViewTest, TwoEditorsOnOneThreadShareItsRunLoop)
{
    IPlugView* first = createEditor(&frame);
    IPlugView* second = createEditor(&frame);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    CRunLoop* loop = CRunLoop::current();
    ASSERT_EQ(second->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(CRunLoop::current(), loop);
    EXPECT_EQ(hostLoop.timers.size(), 1u); // one timer of the host's loop serves both

    // The first one goes first: the second keeps the loop and its timers run.
    EXPECT_EQ(first->removed(), kResultOk);
    EXPECT_EQ(CRunLoop::current(), loop);
    EXPECT_EQ(hostLoop.timers.size(), 1u);
    hostLoop.fire();
    EXPECT_EQ(second->removed(), kResultOk);
    EXPECT_EQ(CRunLoop::current(), nullptr);
    EXPECT_TRUE(hostLoop.timers.empty());
    EXPECT_EQ(first->release(), 0u);
    EXPECT_EQ(second->release(), 0u);
}

// The loop's descriptor wakes the editor; a host loop that refuses it is served by another
// loop's watch, and once that one leaves, by a timer of its own that pumps the loop.
TEST_F(EditorViewTest, WithoutAWatchOfItsDescriptorTheLoopIsPumpedByTheHostTimer)
{
    CTestRunLoop refusing;
    refusing.refuseEventHandlers = true;
    CTestFrame refusingFrame(&refusing);
    IPlugView* watched = createEditor(&frame);
    IPlugView* served = createEditor(&refusingFrame);
    ASSERT_TRUE(watched && served);
    ASSERT_EQ(watched->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_EQ(served->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(hostLoop.watches.size(), 1u);
    ASSERT_EQ(refusing.timers.size(), 1u);
    EXPECT_EQ(refusing.timers[0].milliseconds, CEditorRunLoop::kTimerMilliseconds);

    EXPECT_EQ(watched->removed(), kResultOk);
    ASSERT_EQ(refusing.timers.size(), 1u);
    EXPECT_EQ(refusing.timers[0].milliseconds, CEditorRunLoop::kPollMilliseconds);
    bool ran = false;
    CRunLoop::current()->post([](void* flag, std::uint64_t) { *static_cast<bool*>(flag) = true; }, &ran);
    refusing.fire();
    EXPECT_TRUE(ran);

    EXPECT_EQ(served->removed(), kResultOk);
    EXPECT_TRUE(refusing.timers.empty());
    EXPECT_EQ(watched->release(), 0u);
    EXPECT_EQ(served->release(), 0u);
    EXPECT_EQ(refusingFrame.references, 1);
}

// A host loop that refuses the descriptor, with no other loop to watch it, still opens the
// editor: its timer pumps the loop.
TEST_F(EditorViewTest, AHostLoopThatRefusesTheDescriptorAlonePumpsTheLoopWithItsTimer)
{
    CTestRunLoop refusing;
    refusing.refuseEventHandlers = true;
    CTestFrame refusingFrame(&refusing);
    IPlugView* view = createEditor(&refusingFrame);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_TRUE(refusing.watches.empty());
    ASSERT_EQ(refusing.timers.size(), 1u);
    EXPECT_EQ(refusing.timers[0].milliseconds, CEditorRunLoop::kPollMilliseconds);
    bool ran = false;
    CRunLoop::current()->post([](void* flag, std::uint64_t) { *static_cast<bool*>(flag) = true; }, &ran);
    refusing.fire();
    EXPECT_TRUE(ran);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(refusing.timers.empty());
    EXPECT_EQ(view->release(), 0u);
}

// The user's changes are shown by a frame of their own, half a render period after the last
// frame at the earliest, and not when the render timer's next tick comes as soon.
TEST_F(EditorViewTest, InputIsShownByAPacedFrameOfItsOwn)
{
    CManualClock clock;
    CRunLoop own(&clock);
    IPlugView* view = createEditor(&frame);
    ASSERT_EQ(view->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    CWindowRenderer& window = *editorOf(view).getWindowRenderer();
    hostLoop.fire();
    ASSERT_GT(window.getPaintCount(), 0);
    // The hardness knob's middle.
    const CPlatformPoint knob = globalPoint(window, 78 + 44, 44 + 35);
    const double knobX = knob.x;
    const double knobY = knob.y;
    const auto paintsAt = [&](double time) {
        clock.set(time);
        const std::int32_t before = window.getPaintCount();
        hostLoop.fire();
        return window.getPaintCount() - before;
    };

    paintsAt(1.0); // the render timer's tick (40 a second)
    clock.set(1.001);
    platform.pressButton(kButtonNumberLeft, knobX, knobY);
    EXPECT_NE(window.frameTimer, 0u);
    EXPECT_EQ(paintsAt(1.012), 0);
    EXPECT_EQ(paintsAt(1.0126), 1) << "half a period after the tick";

    edits.performed.clear();
    clock.set(1.013);
    platform.moveMouse(knobX, knobY + 1);
    EXPECT_EQ(window.frameTimer, 0u) << "the tick at 1.025 comes as soon";
    EXPECT_EQ(paintsAt(1.025), 1);
    EXPECT_FALSE(edits.performed.empty());

    clock.set(1.026);
    platform.moveMouse(knobX, knobY + 2);
    EXPECT_EQ(paintsAt(1.0374), 0);
    EXPECT_EQ(paintsAt(1.0376), 1);
    platform.releaseButton(kButtonNumberLeft, knobX, knobY + 2);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorViewTest, AThreadsOwnRunLoopIsUsedAndLeftAlone)
{
    CManualClock clock;
    {
        CRunLoop own(&clock);
        IPlugView* view = createEditor(&frame);
        ASSERT_EQ(view->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_EQ(CRunLoop::current(), &own);
        bool ran = false;
        own.post([](void* flag, std::uint64_t) { *static_cast<bool*>(flag) = true; }, &ran);
        hostLoop.fire();
        EXPECT_TRUE(ran);
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(CRunLoop::current(), &own);
        EXPECT_EQ(view->release(), 0u);
    }
}

TEST_F(EditorViewTest, EditsRaisedOffTheUIThreadLeaveFromTheRunLoop)
{
    IPlugView* view = createEditor(&frame);
    ASSERT_EQ(view->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    CAudioParamRegistry& registry = *instance->getParamRegistry();
    edits.performed.clear();

    std::thread other([&] { registry.setCurrentProgram(4, nullptr); });
    other.join();
    EXPECT_TRUE(edits.performed.empty());

    hostLoop.fire();
    EXPECT_NE(std::find(edits.performed.begin(), edits.performed.end(), ParamID(999)), edits.performed.end());
    for (const std::thread::id thread : edits.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

// The colour editor, opened as its user opens it (the settings button, then Edit...), at 100 and
// 150 %: a press on its blank space, between its editors or beside their captions, drags the
// window by the pointer's whole way; one on the hue strip or the square picks and leaves the
// window where it is.
TEST_F(EditorViewTest, TheColourEditorMovesByItsBlankSpaceAndPicksOnItsStripAndSquare)
{
    const struct {
        const char* where;
        double x, y; // units of the window from its top-left corner
        bool picks;
    } presses[] = {
        { "between the colour list and the hue strip", 210, 150, false },
        { "between the strip and the square", 250, 150, false },
        { "between the square and the web colour", 514, 150, false },
        { "left of \"Web Color\"", 526, 45, false },
        { "below the Contrast slider", 575, 250, false },
        { "on the strip", 230, 150, true },
        { "on the square", 382, 162, true },
    };
    struct CScaleReset {
        ~CScaleReset() { writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr); }
    } scaleReset;
    // Picks leave the user's scheme renamed as their own: the tests after this one find the
    // scheme and its colours as they were.
    const CAppDataEntryGuard restoreScheme { "uicolor-name", kAppDataString };
    const CAppDataEntryGuard restorePalette { "uicolor-palette", kAppDataRaw };
    hostWindow.setFrame({ 100, 100, 800, 480 }, false); // room for the editor at 150 %
    // The root view of the window the view opened.
    const auto openedBy = [](const CObject& opener) -> CView* {
        for (std::int32_t i = 0; i < opener.getChildCount(); ++i)
            if (auto* view = dynamic_cast<CView*>(opener.getChild(i)); view && view->getRootViewOfTree() == view)
                return view;
        return nullptr;
    };
    for (const double scale : { 1.0, 1.5 }) {
        SCOPED_TRACE("at " + std::to_string(std::lround(scale * 100)) + " %");
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(std::to_string(scale).c_str()), nullptr);
        IPlugView* view = createEditor(&frame);
        ASSERT_EQ(view->attached(parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
        hostLoop.fire();
        const CView& main = *editorOf(view).getWindowRenderer()->getRootViewOfWindow();
        const auto* settingsButton = dynamic_cast<const CView*>(main.findObjectByPath(CString(".settings-button")));
        ASSERT_NE(settingsButton, nullptr);
        click(*settingsButton);
        const CView* settings = openedBy(*settingsButton);
        ASSERT_NE(settings, nullptr) << "the settings did not open";
        const auto* editButton = dynamic_cast<const CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
        ASSERT_NE(editButton, nullptr);
        click(*editButton);
        CView* colours = openedBy(*editButton);
        ASSERT_NE(colours, nullptr) << "the colour editor did not open";
        auto* picker = dynamic_cast<CColorPicker*>(colours->findObjectByPath(CString(".color-picker")));
        ASSERT_NE(picker, nullptr);
        const CWindowRenderer& window = *colours->getWindow();
        for (const auto& press : presses) {
            SCOPED_TRACE(std::string("a press ") + press.where);
            ASSERT_TRUE(retryUntil("the picker's tick to write what the last press picked",
                                   [&] { return !picker->isToneDirtyNow(); },
                                   [&] { hostLoop.run(std::chrono::milliseconds(10)); }));
            const CPlatformPoint corner = globalPoint(window, 0, 0);
            const CPlatformPoint at = globalPoint(window, press.x * scale, press.y * scale);
            platform.pressButton(kButtonNumberLeft, at.x, at.y);
            EXPECT_EQ(picker->isToneDirtyNow(), press.picks) << "the picker took the press";
            platform.moveMouse(at.x + 12, at.y + 5);
            platform.moveMouse(at.x + 25, at.y + 15);
            platform.releaseButton(kButtonNumberLeft, at.x + 25, at.y + 15);
            const CPlatformPoint moved = globalPoint(window, 0, 0);
            const double by = press.picks ? 0.0 : 1.0;
            EXPECT_EQ(moved.x - corner.x, 25 * by) << "the window followed the pointer across";
            EXPECT_EQ(moved.y - corner.y, 15 * by) << "the window followed the pointer down";
        }
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(view->release(), 0u);
    }
}

} // namespace
} // namespace zel::test
