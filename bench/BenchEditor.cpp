// The product's editor in a host: opening it (from `attached` to its first painted and
// presented frame, in milliseconds, at 100 %); keeping it open while audio runs on another
// thread, so that the meters move at 40 frames a second ("ui_cpu" is the share of one core
// taken by everything but the audio thread: the host's run loop, the editor's timers, the
// render workers and the presents; "fps" counts the frames presented, and frames in which
// nothing changed are not; "meter_fps" counts the output meter's updates, the replies that
// bring it a frame; "server_cpu_pct" is the X server's share over the same time, and
// "sum_cpu_pct" both); and dragging a knob (milliseconds from each pointer move to the
// frame that shows it, presented). Both on the headless back end and, when Xvfb is
// installed, on X11 under a private server, where the pointer moves through XTest.

#include "BenchConfigHome.h"

#include "Audio/AudioVizData.h"
#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VstProcessorInterfaces.h"
#include "Core/ModuleInit.h"
#include "Platform/HeadlessPlatform.h"
#include "Platform/Platform.h"
#include "Platform/PlatformView.h"
#include "Platform/PlatformWindow.h"
#include "Platform/X11/XvfbServer.h"
#include "ProductClasses.h"
#include "UI/Meters/VizExchange.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "Audio/VST/Editor/EditorTestSupport.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test;
using namespace std::chrono_literals;

namespace {

bool startProduct()
{
    static const bool started = [] {
        bench::useCallersOrOwnConfigHome();
        CError* error = startApplication(productCreatorTables, productResources);
        destroyError(error);
        return error == nullptr;
    }();
    return started;
}

double cpuSeconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Where the editor opens: the headless back end with a host window of its own, or a
// private X server with a parent window made by a client of the host.
class CHostDisplay {
public:
    virtual ~CHostDisplay() = default;
    virtual bool ready() const = 0;
    virtual void* parent() = 0;
    // The user's pointer, at pixels of the editor's window whose content view is given.
    virtual void movePointer(CPlatformView& content, double x, double y) = 0;
    virtual void pressButton(CPlatformView& content, double x, double y, bool press) = 0;
    // A move from wherever the pointer is (a dragged knob may have put it back).
    virtual void movePointerBy(double dx, double dy) = 0;
    // The CPU seconds the display's server has taken so far: what the editor's presents cost
    // outside the process. None on the headless back end.
    virtual double serverCpuSeconds() const { return 0.0; }
};

class CHeadlessDisplay final : public CHostDisplay {
public:
    CHeadlessDisplay()
    {
        CPlatform::install(&platform);
        hostWindow.initWithContentRect({ 100, 100, 640, 480 }, 0);
        hostWindow.orderFront();
    }
    ~CHeadlessDisplay() override { CPlatform::install(nullptr); }
    bool ready() const override { return true; }
    void* parent() override { return hostWindow.contentView(); }
    void movePointer(CPlatformView& content, double x, double y) override
    {
        const CPlatformPoint at = global(content, x, y);
        platform.moveMouse(at.x, at.y);
    }
    void movePointerBy(double dx, double dy) override
    {
        const CPlatformPoint at = platform.mouseLocation();
        platform.moveMouse(at.x + dx, at.y + dy);
    }
    void pressButton(CPlatformView& content, double x, double y, bool press) override
    {
        const CPlatformPoint at = global(content, x, y);
        if (press)
            platform.pressButton(kButtonNumberLeft, at.x, at.y);
        else
            platform.releaseButton(kButtonNumberLeft, at.x, at.y);
    }

private:
    // The platform's global coordinates run down from the main screen's top.
    CPlatformPoint global(CPlatformView& content, double x, double y) const
    {
        const CPlatformRect inWindow = content.convertRectToWindow(content.bounds());
        const CPlatformRect onScreen = content.window()->convertRectToScreen(inWindow);
        const double top = platform.mainDisplayBounds().height - (onScreen.y + onScreen.height);
        return { onScreen.x + x, top + y };
    }

    CHeadlessPlatform platform;
    CPlatformWindow hostWindow;
};

class CX11Display final : public CHostDisplay {
public:
    CX11Display()
    {
        if (!CXvfbServer::available())
            return;
        server = std::make_unique<CXvfbServer>();
        if (!server->started())
            return;
        setenv("DISPLAY", server->name(), 1);
        connection = xcb_connect(server->name(), nullptr);
        if (xcb_connection_has_error(connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root = screen->root;
        window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, kLeft, kTop, 640, 480, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection, window);
        xcb_flush(connection);
    }
    ~CX11Display() override
    {
        if (connection)
            xcb_disconnect(connection);
    }
    bool ready() const override { return window != 0; }
    void* parent() override { return reinterpret_cast<void*>(std::uintptr_t(window)); }
    double serverCpuSeconds() const override { return server->cpuSeconds(); }
    void movePointer(CPlatformView&, double x, double y) override
    {
        const xcb_point_t at = toRoot(std::int16_t(x), std::int16_t(y));
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, at.x, at.y, 0);
        sync();
    }
    void movePointerBy(double dx, double dy) override
    {
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, std::int16_t(dx),
                            std::int16_t(dy), 0);
        sync();
    }
    void pressButton(CPlatformView& content, double x, double y, bool press) override
    {
        movePointer(content, x, y);
        xcb_test_fake_input(connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
        sync();
    }

private:
    // The server has taken the input when it answers.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    // From the editor's window (the host window's child) to the root window.
    xcb_point_t toRoot(std::int16_t x, std::int16_t y)
    {
        xcb_window_t editor = window;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (tree && xcb_query_tree_children_length(tree) > 0)
            editor = xcb_query_tree_children(tree)[0];
        std::free(tree);
        xcb_point_t at { x, y };
        if (auto* reply = xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, editor, root, x, y), nullptr)) {
            at = { reply->dst_x, reply->dst_y };
            std::free(reply);
        }
        return at;
    }

    static constexpr std::int16_t kLeft = 20;
    static constexpr std::int16_t kTop = 20;
    std::unique_ptr<CXvfbServer> server;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
};

// Counts the updates of the output meter: the replies of the editor's exchange that bring a
// frame of its first channel. The packets of one reply come together, replies a frame apart.
class CMeterUpdateCounter final : public CVizListener {
public:
    static constexpr const char* kSource = "plugin.modMain.modMeterOut";

    void reset() override {}
    void receiveVizData(const CString&, const CAudioVizData& packet) override
    {
        if (packet.channel != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last > 5ms)
            ++updates;
        last = now;
    }

    std::int64_t updates = 0;

private:
    std::chrono::steady_clock::time_point last {};
};

// The host's component handler: counts the edits that change a parameter's value, and notes
// the editor's paints at the last of them.
class CCountingComponentHandler final : public CTestOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        auto [last, added] = values.try_emplace(id, value);
        if (added || last->second != value) {
            ++changes;
            paintsAtChange = renderer ? renderer->getPaintCount() : 0;
        }
        last->second = value;
        return kResultOk;
    }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }

    const CWindowRenderer* renderer = nullptr;
    std::int32_t changes = 0;
    std::int32_t paintsAtChange = 0;

private:
    std::map<ParamID, ParamValue> values;
};

// One instance of the product with its editor view on a frame that offers the host's loop.
class CEditorHost {
public:
    explicit CEditorHost(CHostDisplay& display) : display(display)
    {
        FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
        if (!unknown)
            return;
        unknown->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller));
        unknown->queryInterface(IComponent::iid.data(), reinterpret_cast<void**>(&component));
        unknown->queryInterface(IAudioProcessor::iid.data(), reinterpret_cast<void**>(&processor));
        unknown->release();
        if (!controller || !component || !processor || controller->initialize(nullptr) != kResultOk)
            return;
        controller->setComponentHandler(&handler);
        view = controller->createView("editor");
        if (view && view->setFrame(&frame) != kResultOk)
            view = nullptr;
    }
    ~CEditorHost()
    {
        stopAudio();
        if (view)
            view->release();
        if (controller)
            controller->terminate();
        for (FUnknown* i : std::initializer_list<FUnknown*> { processor, component, controller })
            if (i)
                i->release();
    }

    bool ready() const { return view != nullptr; }

    // Attaches the editor and turns the host's loop until the first frame is painted.
    bool open()
    {
        if (view->attached(display.parent(), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return false;
        CWindowRenderer* renderer = static_cast<CAudioWrapperVST3Editor*>(view)->getWindowRenderer();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (renderer && renderer->getPaintCount() == 0 && std::chrono::steady_clock::now() < deadline)
            hostLoop.fire();
        return renderer && renderer->getPaintCount() > 0;
    }
    void close() { view->removed(); }

    // Runs the host's loop in real time; returns the editor's paints meanwhile.
    std::int32_t run(std::chrono::milliseconds duration)
    {
        CWindowRenderer* renderer = static_cast<CAudioWrapperVST3Editor*>(view)->getWindowRenderer();
        const std::int32_t before = renderer->getPaintCount();
        // The editor's timer handler redisplays on either back end: the loop sleeps until its
        // next timer or descriptor, as a host's does.
        hostLoop.run(duration);
        return renderer->getPaintCount() - before;
    }

    CWindowRenderer& renderer() const
    {
        return *static_cast<CAudioWrapperVST3Editor*>(view)->getWindowRenderer();
    }
    CPlatformView& content() const { return *renderer().getContentView(); }
    CVizExchange* vizExchange() const
    {
        CObject* root = static_cast<CAudioWrapperVST3Editor*>(view)->getUIRoot();
        return root ? dynamic_cast<CVizExchange*>(root->findObjectByPath(CString("ui.viz-exchange"))) : nullptr;
    }
    CHostDisplay& getDisplay() const { return display; }
    CCountingComponentHandler& edits() { return handler; }

    // Turns the host's loop in short slices until the predicate holds; false after a second.
    template <typename Predicate>
    bool runUntil(const Predicate& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 1s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            hostLoop.run(1ms);
        }
        return true;
    }

    // Blocks of 512 stereo samples at 48 kHz, in real time, of a tone whose level swings so
    // that the meters keep moving.
    void startAudio()
    {
        SpeakerArrangement in = arrangement::kStereo, out = in;
        processor->setBusArrangements(&in, 1, &out, 1);
        ProcessSetup setup { kRealtime, kSample32, 512, 48000.0 };
        processor->setupProcessing(setup);
        component->setActive(1);
        processor->setProcessing(1);
        audio = std::thread([this] {
            constexpr int32 n = 512;
            std::vector<float> left(n), right(n), outLeft(n), outRight(n);
            float* inputs[2] = { left.data(), right.data() };
            float* outputs[2] = { outLeft.data(), outRight.data() };
            AudioBusBuffers inBus {}, outBus {};
            inBus.numChannels = outBus.numChannels = 2;
            inBus.channelBuffers32 = inputs;
            outBus.channelBuffers32 = outputs;
            double phase = 0.0;
            auto next = std::chrono::steady_clock::now();
            for (std::int64_t block = 0; !stopping; ++block) {
                const double level = 0.55 + 0.45 * std::sin(double(block) * 0.05);
                for (int32 i = 0; i < n; ++i) {
                    left[std::size_t(i)] = right[std::size_t(i)] = float(level * std::sin(phase));
                    phase += 2.0 * M_PI * 220.0 / 48000.0;
                }
                ProcessData data {};
                data.processMode = kRealtime;
                data.symbolicSampleSize = kSample32;
                data.numSamples = n;
                data.numInputs = data.numOutputs = 1;
                data.inputs = &inBus;
                data.outputs = &outBus;
                processor->process(data);
                audioCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                next += std::chrono::microseconds(10667);
                std::this_thread::sleep_until(next);
            }
        });
    }
    // The audio thread's CPU seconds so far (as of its last block).
    double audioSeconds() const { return audioCpu; }
    void stopAudio()
    {
        if (!audio.joinable())
            return;
        stopping = true;
        audio.join();
        processor->setProcessing(0);
        component->setActive(0);
    }

private:
    CHostDisplay& display;
    CCountingComponentHandler handler;
    CTestRunLoop hostLoop;
    CTestFrame frame { &hostLoop };
    IEditController* controller = nullptr;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IPlugView* view = nullptr;
    std::thread audio;
    std::atomic<bool> stopping { false };
    std::atomic<double> audioCpu { 0.0 };
};

// Runs the body with an instance whose editor view is ready to open on a new display.
template <typename Display, typename Body>
void withEditor(benchmark::State& state, const Body& body)
{
    if (!startProduct()) {
        state.SkipWithError("start-up failed");
        return;
    }
    Display display;
    CEditorHost host(display);
    if (!display.ready() || !host.ready()) {
        state.SkipWithError("no display or no editor");
        return;
    }
    body(host);
}

void timeOpenings(benchmark::State& state, CEditorHost& host)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool opened = host.open();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        host.close();
        if (!opened) {
            state.SkipWithError("no frame");
            return;
        }
    }
}

void measureIdle(benchmark::State& state, CEditorHost& host)
{
    if (!host.open()) {
        state.SkipWithError("no frame");
        return;
    }
    CVizExchange* exchange = host.vizExchange();
    if (!exchange) {
        state.SkipWithError("no exchange");
        return;
    }
    CMeterUpdateCounter meter;
    exchange->addListener(&meter, CString(CMeterUpdateCounter::kSource), -1, -1, -1);
    host.startAudio();
    host.run(500ms); // the meters' link and timers settle
    const std::int64_t meterStart = meter.updates;
    const double wallStart = cpuSeconds(CLOCK_MONOTONIC);
    const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double audioStart = host.audioSeconds();
    const double serverStart = host.getDisplay().serverCpuSeconds();
    std::int32_t paints = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        paints += host.run(2s);
        seconds += 2.0;
    }
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const double wall = cpuSeconds(CLOCK_MONOTONIC) - wallStart;
    const double audio = host.audioSeconds() - audioStart;
    const double server = host.getDisplay().serverCpuSeconds() - serverStart;
    const std::int64_t meterUpdates = meter.updates - meterStart;
    host.stopAudio();
    exchange->removeListener(&meter, CString(CMeterUpdateCounter::kSource));
    host.close();
    state.counters["ui_cpu_pct"] = 100.0 * (process - audio) / wall;
    state.counters["server_cpu_pct"] = 100.0 * server / wall;
    state.counters["sum_cpu_pct"] = 100.0 * (process - audio + server) / wall;
    state.counters["fps"] = seconds > 0.0 ? double(paints) / seconds : 0.0;
    state.counters["meter_fps"] = seconds > 0.0 ? double(meterUpdates) / seconds : 0.0;
}

// The hardness knob is pressed at its middle and dragged a few pixels at a time, each move at
// a moment of the frame period drawn at random.
void timeKnobDrag(benchmark::State& state, CEditorHost& host)
{
    if (!host.open()) {
        state.SkipWithError("no frame");
        return;
    }
    host.run(300ms);
    CHostDisplay& display = host.getDisplay();
    CWindowRenderer& renderer = host.renderer();
    CCountingComponentHandler& edits = host.edits();
    edits.renderer = &renderer;
    constexpr double kKnobX = 78 + 44;
    constexpr double kKnobY = 44 + 35;
    display.movePointer(host.content(), kKnobX, kKnobY);
    host.run(50ms);
    display.pressButton(host.content(), kKnobX, kKnobY, true);
    host.run(50ms);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, 25);
    // Down and up again between the press and 6 pixels below it: the knob (at its maximum as
    // the instance starts) turns at every move.
    double below = 0.0;
    double step = 1.0;
    double longest = 0.0;
    for (auto _ : state) {
        host.run(std::chrono::milliseconds(pause(random)));
        if (below + step > 6.0 || below + step < 0.0)
            step = -step;
        below += step;
        const std::int32_t changesBefore = edits.changes;
        const auto start = std::chrono::steady_clock::now();
        display.movePointerBy(0.0, step);
        const bool shown = host.runUntil(
            [&] { return edits.changes > changesBefore && renderer.getPaintCount() > edits.paintsAtChange; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!shown) {
            state.SkipWithError("the move was not shown");
            break;
        }
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
    }
    display.pressButton(host.content(), kKnobX, kKnobY + below, false);
    host.run(50ms);
    host.close();
    state.counters["max_ms"] = longest * 1e3;
}

template <typename Display>
void openEditor(benchmark::State& state)
{
    withEditor<Display>(state, [&](CEditorHost& host) { timeOpenings(state, host); });
}

template <typename Display>
void idleEditor(benchmark::State& state)
{
    withEditor<Display>(state, [&](CEditorHost& host) { measureIdle(state, host); });
}

template <typename Display>
void dragKnob(benchmark::State& state)
{
    withEditor<Display>(state, [&](CEditorHost& host) { timeKnobDrag(state, host); });
}

BENCHMARK_TEMPLATE(openEditor, CHeadlessDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_TEMPLATE(openEditor, CX11Display)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_TEMPLATE(idleEditor, CHeadlessDisplay)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_TEMPLATE(idleEditor, CX11Display)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_TEMPLATE(dragKnob, CHeadlessDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_TEMPLATE(dragKnob, CX11Display)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
