// A host on a private X server: opens the editor in a window of its own with a run loop of its
// own (poll() on the descriptors the plug-in registers, its timers), looks at what the editor
// shows, clicks and types into it with XTest, closes and opens it again, and lets everything
// go; once with the built bundle loaded through its entry points, once in this process.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "Platform/X11/X11TestSupport.h"
#include "Platform/X11/XvfbServer.h"
#include "support/PngWriter.h"

#include "Audio/AudioHostBridge.h"
#include "Audio/AudioParamUndo.h"
#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VstBaseInterfaces.h"
#include "Audio/VST/VstControllerInterfaces.h"
#include "Audio/VST/VstProcessorInterfaces.h"
#include "Core/AppData.h"
#include "Core/RunLoop.h"
#include "Core/String.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Controls/ReadOuts/CLevelMeterSimple.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "support/LogCapture.h"
#include "support/ProductTestApp.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <thread>

// A host that exits with everything in place leaks by design: the sanitizers' leak check,
// which asks this at exit, is off in such a host.
namespace {
bool exitingWithEverythingInPlace = false;
}
extern "C" int __lsan_is_turned_off() { return exitingWithEverythingInPlace ? 1 : 0; }

namespace zel::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kKeysymA = 0x61;

// The bundle's library, started and ended as a Linux host does.
class CLoadedBundle {
public:
    CLoadedBundle()
    {
        handle = dlopen(ZEL_PLINKAR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
        if (entry && getFactory && entry(handle))
            factory = getFactory();
    }
    ~CLoadedBundle()
    {
        if (factory)
            factory->release();
        if (handle) {
            auto exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
            EXPECT_TRUE(exit && exit());
            dlclose(handle);
        }
    }

    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
};

// The bundle's first class, initialised, as its controller.
class CBundleInstance {
public:
    explicit CBundleInstance(IPluginFactory& factory, IComponentHandler& handler)
    {
        PClassInfo info {};
        if (factory.getClassInfo(0, &info) != kResultOk
            || factory.createInstance(info.cid, IComponent::iid.data(), reinterpret_cast<void**>(&component))
                != kResultOk)
            return;
        if (component->initialize(nullptr) == kResultOk
            && component->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller))
                == kResultOk)
            controller->setComponentHandler(&handler);
    }
    ~CBundleInstance()
    {
        if (controller)
            controller->release();
        if (component) {
            component->terminate();
            EXPECT_EQ(component->release(), 0u);
        }
    }

    IComponent* component = nullptr;
    IEditController* controller = nullptr;
};

// What a user sees of the editor: the panel colour, the same in every corner and not black,
// and the maker's amber ring about the centre.
::testing::AssertionResult showsPanelWithMark(const CHeadlessFramebuffer& shot)
{
    if (shot.width < 48 || shot.height < 48)
        return ::testing::AssertionFailure() << "nothing on the screen";
    const std::uint8_t* corner = shot.pixel(0, 0);
    if (corner[0] + corner[1] + corner[2] == 0)
        return ::testing::AssertionFailure() << "a black editor";
    for (const auto& [x, y] : { std::pair { shot.width - 1, 0 }, { 0, shot.height - 1 }, { shot.width - 1, shot.height - 1 } })
        if (std::memcmp(shot.pixel(x, y), corner, 3) != 0)
            return ::testing::AssertionFailure() << "corner " << x << "," << y << " is not in the panel's colour";
    int amber = 0;
    for (std::int32_t y = shot.height / 2 - 24; y < shot.height / 2 + 24; ++y) {
        for (std::int32_t x = shot.width / 2 - 24; x < shot.width / 2 + 24; ++x) {
            const std::uint8_t* p = shot.pixel(x, y);
            amber += p[0] > 200 && p[1] > 130 && p[1] < 190 && p[2] < 100 ? 1 : 0;
        }
    }
    if (amber <= 100) {
        const std::uint8_t* centre = shot.pixel(shot.width / 2, shot.height / 2);
        return ::testing::AssertionFailure()
            << "no mark at the centre: " << amber << " amber pixels in the 48x48 about the centre of the "
            << shot.width << "x" << shot.height << " window, the centre " << int(centre[0]) << "," << int(centre[1])
            << "," << int(centre[2]) << " and the corners " << int(corner[0]) << "," << int(corner[1]) << ","
            << int(corner[2]);
    }
    return ::testing::AssertionSuccess();
}

// The host test with the editor opened twice in a row.
class EditorHost : public CEditorHostTest {
protected:
    // Runs the host's loop until its window shows the editor, drawn (a bundle's editor keeps
    // its tree to the bundle: only the screen tells); what the window shows then, left as a
    // picture when it is not the editor.
    CHeadlessFramebuffer waitUntilShown(CEditorDriver& driver, xcb_window_t parent, std::uint16_t width,
                                        std::uint16_t height)
    {
        CHeadlessFramebuffer shot;
        const bool shown = driver.runUntil("the editor drawn in the host's window", [&] {
            return user->grab(parent, 0, 0, width, height, shot) && showsPanelWithMark(shot);
        });
        EXPECT_TRUE(shown) << showsPanelWithMark(shot).message() << "; " << editorWindowsIn(parent, width, height);
        if (!shown)
            leavePicture(windowTestOutputFolder() + "/not-shown-"
                             + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                         shot);
        return shot;
    }

    // The editor's windows in the host's, where a picture of the size the editor said shows
    // no editor: each window's size and place, to tell a size the editor did not keep.
    std::string editorWindowsIn(xcb_window_t parent, std::uint16_t width, std::uint16_t height)
    {
        std::string windows = "the editor said " + std::to_string(width) + "x" + std::to_string(height)
                              + "; the host's window holds";
        const std::vector<xcb_window_t> children = childrenOf(user->connection(), parent);
        for (const xcb_window_t child : children) {
            windows += " " + placeText(frameOf(user->connection(), child));
        }
        return children.empty() ? windows + " no window" : windows;
    }

    // Opens the controller's editor in a window of the host, looks at it, clicks and types
    // into it, closes it, and does it all again; `duringEachOpening` runs while it is open.
    void openTwice(IEditController& controller, const char* pictureName,
                   const std::function<void(IPlugView&)>& duringEachOpening = [](IPlugView&) {})
    {
        IPlugView* view = controller.createView("editor");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        ViewRect size {};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        const auto width = std::uint16_t(size.getWidth()), height = std::uint16_t(size.getHeight());
        const xcb_window_t parent = parentFor(*view);
        CTestRunLoop hostLoop;
        CTestFrame frame(&hostLoop);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        CEditorDriver driver(*user, hostLoop, *view);

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round == 1 ? "first opening" : "opened again");
            ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(parent)), kPlatformTypeX11EmbedWindowID),
                      kResultOk);
            EXPECT_EQ(hostLoop.timers.size(), 1u);
            EXPECT_EQ(hostLoop.watches.size(), 1u); // the plug-in loop's, which watches its X connection
            const CHeadlessFramebuffer shot = waitUntilShown(driver, parent, width, height);
            leavePicture(windowTestOutputFolder() + "/" + pictureName + "-" + std::to_string(round) + ".png", shot);
            ASSERT_EQ(childrenOf(user->connection(), parent).size(), 1u) << "the editor's window inside the host's";

            // A click and a key reach the plug-in through its descriptor: the host's loop calls
            // the editor when the descriptor is readable.
            const int before = hostLoop.descriptorCalls;
            user->movePointer(std::int16_t(kHostWindowX + width / 2), std::int16_t(kHostWindowY + height / 2));
            user->click(1);
            user->tap(kKeysymA);
            EXPECT_TRUE(driver.runUntil("a call for the readable descriptor",
                                        [&] { return hostLoop.descriptorCalls > before; }));
            duringEachOpening(*view);

            EXPECT_EQ(view->removed(), kResultOk);
            user->sync();
            EXPECT_TRUE(childrenOf(user->connection(), parent).empty());
            EXPECT_EQ(hostLoop.timers.size(), 0u);
            EXPECT_EQ(hostLoop.watches.size(), 0u);
        }
        EXPECT_EQ(view->release(), 0u);
        EXPECT_EQ(frame.references, 1);
    }
};

// Runs a host in a child process: its exit status, 128 + the signal when one ended it, or -1
// when it does not end.
int exitStatusOfHost(const std::function<void()>& host)
{
    // The child gets a copy of this process's writer of app data without its thread, and its
    // exit would wait for that thread: the writer ends here first (later writes are direct).
    finishAppDataWrites();
    const pid_t child = ::fork();
    if (child == 0) {
        host();
        ::_exit(90);
    }
    int status = 0;
    if (pollUntil("the host to end", [&] { return ::waitpid(child, &status, WNOHANG) == child; }))
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

TEST_F(EditorHost, TheBundlesEditorOpensInAHostWindow)
{
    CLoadedBundle bundle;
    ASSERT_NE(bundle.factory, nullptr);
    CBundleInstance instance(*bundle.factory, handler);
    ASSERT_NE(instance.controller, nullptr);
    openTwice(*instance.controller, "bundle-editor-in-host");
}

// A host that follows XEmbed: it reads the editor's _XEMBED_INFO, tells it that it is
// embedded and gives it the focus; a key typed then reaches the editor, which passes the key
// no view of its takes back to the host's window.
TEST_F(EditorHost, AnXEmbedHostGivesTheBundlesEditorTheKeyboard)
{
    CLoadedBundle bundle;
    ASSERT_NE(bundle.factory, nullptr);
    CBundleInstance instance(*bundle.factory, handler);
    ASSERT_NE(instance.controller, nullptr);
    IPlugView* view = instance.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    const xcb_window_t parent = parentFor(*view, XCB_EVENT_MASK_KEY_PRESS);
    CTestRunLoop hostLoop;
    CTestFrame frame(&hostLoop);
    view->setFrame(&frame);
    CEditorDriver driver(*user, hostLoop, *view);
    ASSERT_EQ(view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    ViewRect size {};
    view->getSize(&size);
    waitUntilShown(driver, parent, std::uint16_t(size.getWidth()), std::uint16_t(size.getHeight()));
    xcb_connection_t* conn = user->connection();
    const std::vector<xcb_window_t> children = childrenOf(conn, parent);
    ASSERT_EQ(children.size(), 1u);
    const xcb_window_t editor = children[0];

    const xcb_atom_t infoType = user->intern("_XEMBED_INFO");
    xcb_get_property_reply_t* info = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, editor, infoType, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->type, infoType) << "the editor's window has no _XEMBED_INFO";
    ASSERT_EQ(xcb_get_property_value_length(info), 8);
    const std::uint32_t version = static_cast<const std::uint32_t*>(xcb_get_property_value(info))[0];
    const std::uint32_t flags = static_cast<const std::uint32_t*>(xcb_get_property_value(info))[1];
    std::free(info);
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(flags & 1u, 1u) << "XEMBED_MAPPED";

    // The host holds the keyboard until it hands it over; the pointer is elsewhere.
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, parent, XCB_CURRENT_TIME);
    user->movePointer(1000, 760);
    user->sendXEmbed(editor, kXEmbedEmbeddedNotify, 0, parent, std::min(version, 0u));
    user->sendXEmbed(editor, kXEmbedFocusIn, 1 /* the first of its focusable parts */);
    // Keys go to the editor's content, the window in its own that listens for them.
    EXPECT_TRUE(driver.runUntil("the editor's content to get the keyboard", [&] {
        return childrenOf(conn, editor) == std::vector<xcb_window_t> { user->inputFocus() };
    }));
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn))
        std::free(event);

    // A key the server sent the host's window itself would come before the one the editor
    // passes on, which it sends once it has the key.
    user->tap(kKeysymA);
    int passedOn = 0, straightToTheHost = 0;
    EXPECT_TRUE(driver.runUntil("the key passed on to the host's window", [&] {
        user->sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS)
                ++((event->response_type & 0x80) ? passedOn : straightToTheHost);
            std::free(event);
        }
        return passedOn > 0;
    }));
    EXPECT_EQ(straightToTheHost, 0) << "the key went to the host, not the editor";
    EXPECT_EQ(passedOn, 1);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

// A host that exits, or unloads the library and then exits, while the editor is attached.
TEST_F(EditorHost, AHostMayExitOrUnloadTheLibraryWithTheEditorOpen)
{
    // The hosts are forked from this process, which then must have one thread: the embedder's
    // stand-in, which watches none of their windows, ends first.
    socket.reset();
    for (const bool unload : { false, true }) {
        SCOPED_TRACE(unload ? "unloaded, then exit(0)" : "exit(0)");
        const int status = exitStatusOfHost([&] {
            // Nothing of the host is let go: it exits with everything in place.
            auto* bundle = new CLoadedBundle;
            if (!bundle->factory)
                ::_exit(2);
            auto* instance = new CBundleInstance(*bundle->factory, handler);
            IPlugView* view = instance->controller ? instance->controller->createView("editor") : nullptr;
            if (!view)
                ::_exit(3);
            auto* host = new CX11TestClient(server->name());
            const xcb_window_t parent = host->createWindow(0, 0, 480, 192);
            auto* hostLoop = new CTestRunLoop;
            view->setFrame(new CTestFrame(hostLoop));
            if (view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID) != kResultOk)
                ::_exit(4);
            if (!CEditorDriver(*host, *hostLoop, *view).waitUntilDrawn())
                ::_exit(6);
            if (unload && ::dlclose(bundle->handle) != 0)
                ::_exit(5);
            exitingWithEverythingInPlace = true;
            std::exit(0);
        });
        EXPECT_EQ(status, 0);
    }
}

// The same in this process, where the back end's errors and log lines can be seen.
TEST_F(EditorHost, TheEditorMakesNoXErrors)
{
    CLogCapture log;
    IEditController* controller = makeController(handler);
    ASSERT_NE(controller, nullptr);

    openTwice(*controller, "editor-in-host", [](IPlugView& view) {
        const CWindowRenderer* window = static_cast<CAudioWrapperVST3Editor&>(view).getWindowRenderer();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->windowOpen);
        EXPECT_TRUE(window->embedded);
        EXPECT_GT(window->paintCount, 0) << "the window has painted";
        auto* display = dynamic_cast<CX11Platform*>(&CPlatform::get());
        ASSERT_NE(display, nullptr) << "the editor runs on the X11 back end";
        EXPECT_EQ(display->errorCount(), 0);
    });
    EXPECT_FALSE(CPlatform::isInstalled()) << "the back end goes with the last editor";
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("The display refused a request"), std::string::npos) << line;
    endController(controller);
}

TEST_F(EditorHost, AParentTheEditorCannotLiveInOpensNothing)
{
    CLocalEditor editor;
    ASSERT_TRUE(makeLocalEditor(editor));
    IPlugView* view = editor.view;
    CTestRunLoop& hostLoop = editor.hostLoop;

    xcb_connection_t* conn = user->connection();
    const xcb_window_t missing = xcb_generate_id(conn);
    const xcb_window_t inputOnly = xcb_generate_id(conn);
    xcb_create_window(conn, 0, inputOnly, user->root(), 0, 0, 480, 192, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(conn, inputOnly);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn));
    xcb_screen_next(&screens);
    ASSERT_GT(screens.rem, 0) << "the server has a second screen";
    const xcb_window_t elsewhere = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, elsewhere, screens.data->root, 0, 0, 480, 192, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0, nullptr);
    xcb_map_window(conn, elsewhere);
    user->sync();
    const std::size_t topLevels = childrenOf(conn, user->root()).size();

    const std::pair<xcb_window_t, const char*> parents[] = {
        { missing, "a window that does not exist" },
        { inputOnly, "an input-only window" },
        { elsewhere, "a window on another screen" },
    };
    for (const auto& [parent, what] : parents) {
        EXPECT_EQ(view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultFalse) << what;
        user->sync();
        EXPECT_EQ(childrenOf(conn, user->root()).size(), topLevels) << what << ": a window of its own opened";
        EXPECT_TRUE(childrenOf(conn, parent).empty()) << what;
        EXPECT_EQ(static_cast<CAudioWrapperVST3Editor*>(view)->getUIRoot(), nullptr) << what;
        EXPECT_TRUE(hostLoop.timers.empty() && hostLoop.watches.empty()) << what;
    }
    // The view is as good as new.
    const xcb_window_t parent = parentFor(*view);
    EXPECT_EQ(view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    removeEditor(*view);
}

// When the X server goes away the connection's descriptor stays readable at its end: the
// host must not be left calling the editor for it, only for the editor's timers (40 frames a
// second). The user hears of it once, and the editor still closes.
TEST_F(EditorHost, ALostServerIsNoLongerWatched)
{
    CLocalEditor editor;
    ASSERT_TRUE(makeLocalEditor(editor));
    IPlugView* view = editor.view;
    CTestRunLoop& hostLoop = editor.hostLoop;
    ASSERT_EQ(view->attached(handleOf(parentFor(*view)), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_TRUE(CEditorDriver(*user, hostLoop, *view).waitUntilDrawn());
    ASSERT_EQ(hostLoop.watches.size(), 1u);

    CLogCapture log;
    server.reset();
    // The editor learns of the loss from the descriptor; from then on the descriptor it has
    // the host watch is not readable once it has been handled, as one left at the connection's
    // end would be, in every round of the host's loop.
    const int callsBefore = hostLoop.descriptorCalls;
    ASSERT_TRUE(retryUntil("the editor to hear of the loss", [&] { return hostLoop.descriptorCalls > callsBefore; },
                           [&] { hostLoop.run(5ms); }));
    const auto readableOnceHandled = [&] {
        const CTestRunLoop::CWatch watch = hostLoop.watches.at(0);
        watch.handler->onFDIsSet(watch.fd);
        pollfd ready { watch.fd, POLLIN, 0 };
        return ::poll(&ready, 1, 0) > 0;
    };
    // A wake-up of the editor's own may come between the call and the look: one of a few
    // looks finds it quiet.
    int readable = 0;
    for (int look = 0; look < 5; ++look)
        readable += readableOnceHandled() ? 1 : 0;
    EXPECT_LT(readable, 5) << "the descriptor stays readable";
    EXPECT_EQ(hostLoop.watches.size(), 1u);
    EXPECT_EQ(hostLoop.timers.size(), 1u);

    removeEditor(*view);
    EXPECT_TRUE(hostLoop.timers.empty());
    EXPECT_EQ(log.count("the connection to the display broke"), 1);
}

// A host that closes the editor (removed, then its last release) from inside an edit the
// editor sends it.
class CClosingHandler final : public CTestOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override
    {
        if (IPlugView* closing = std::exchange(view, nullptr)) {
            EXPECT_EQ(closing->removed(), kResultOk);
            closing->release(); // the view lives on until the edit returns
            ++closed;
        }
        return kResultOk;
    }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }

    IPlugView* view = nullptr;
    int closed = 0;
};

TEST_F(EditorHost, AHostMayCloseTheEditorFromInsideAnEdit)
{
    CClosingHandler closer;
    IEditController* controller = makeController(closer);
    ASSERT_NE(controller, nullptr);
    auto* bridge = dynamic_cast<CAudioExtParamHostBridge*>(controller);
    ASSERT_NE(bridge, nullptr);
    CTestRunLoop hostLoop;
    CTestFrame frame(&hostLoop);
    const xcb_window_t parent = user->createWindow(20, 20, 480, 192);

    // The edit comes from a call on the editor's run loop, then from another thread by way
    // of the editor's timer.
    for (const bool fromAnotherThread : { false, true }) {
        SCOPED_TRACE(fromAnotherThread ? "an edit of another thread" : "an edit of the editor's thread");
        IPlugView* view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        CEditorDriver driver(*user, hostLoop, *view);
        ASSERT_TRUE(driver.waitUntilDrawn());
        closer.view = view;
        const int closedBefore = closer.closed;
        if (fromAnotherThread) {
            std::thread([bridge] { bridge->setHostParamValue(0, 0.5); }).join();
        } else {
            ASSERT_NE(CRunLoop::current(), nullptr);
            CRunLoop::current()->post(
                [](void* target, std::uint64_t) { static_cast<CAudioExtParamHostBridge*>(target)->setHostParamValue(0, 0.25); },
                bridge);
        }
        EXPECT_TRUE(driver.runUntil("the host to close the editor from inside the edit",
                                    [&] { return closer.closed > closedBefore; }));
        EXPECT_EQ(closer.closed, closedBefore + 1);
        user->sync();
        EXPECT_TRUE(childrenOf(user->connection(), parent).empty());
        EXPECT_TRUE(hostLoop.timers.empty() && hostLoop.watches.empty());
        EXPECT_FALSE(CPlatform::isInstalled());
    }
    EXPECT_EQ(frame.references, 1) << "both views are gone";
    endController(controller);
}


// A host that writes down the edits the editor sends it.
class CHostEditLog final : public CTestOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID id) override { return note("begin", id, 0.0); }
    tresult performEdit(ParamID id, ParamValue value) override { return note("perform", id, value); }
    tresult endEdit(ParamID id) override { return note("end", id, 0.0); }
    tresult restartComponent(int32) override { return kResultOk; }

    struct CEdit {
        std::string kind;
        ParamID id;
        ParamValue value;
        std::thread::id thread;
    };
    std::vector<CEdit> edits;

private:
    tresult note(const char* kind, ParamID id, ParamValue value)
    {
        edits.push_back({ kind, id, value, std::this_thread::get_id() });
        return kResultOk;
    }
};

// The hardness knob in the clipper's panel turns under a real pointer: pressed at its middle
// and dragged upwards, it sends the host one edit gesture that raises the parameter.
TEST_F(EditorHost, AKnobDraggedUpwardsRaisesItsParameter)
{
    CHostEditLog recorder;
    IEditController* controller = makeController(recorder);
    ASSERT_NE(controller, nullptr);
    ParamID hardness = 0;
    bool found = false;
    for (int32 i = 0; i < controller->getParameterCount() && !found; ++i) {
        ParameterInfo info {};
        controller->getParameterInfo(i, info);
        found = info.title[0] == u'H';
        hardness = info.id;
    }
    ASSERT_TRUE(found);
    const ParamValue before = controller->getParamNormalized(hardness);
    controller->setParamNormalized(hardness, 0.3);

    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    CTestRunLoop hostLoop;
    CTestFrame frame(&hostLoop);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    const xcb_window_t parent = parentFor(*view);
    ASSERT_EQ(view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    CEditorDriver driver(*user, hostLoop, *view);
    ASSERT_TRUE(driver.waitUntilDrawn());
    // The knob turns about (44, 35) units of its 88-unit view, at (78, 44) of the window.
    const std::int16_t x = 20 + 78 + 44;
    const std::int16_t y = 20 + 44 + 35;
    driver.dragBy({ x, y }, 0, -40, 8);
    EXPECT_TRUE(driver.runUntil("the end of the edit gesture", [&] {
        return !recorder.edits.empty() && recorder.edits.back().kind == "end";
    }));

    std::vector<std::string> kinds;
    ParamValue last = 0.0;
    for (const CHostEditLog::CEdit& edit : recorder.edits) {
        if (edit.id != hardness)
            continue;
        if (kinds.empty() || kinds.back() != edit.kind)
            kinds.push_back(edit.kind);
        if (edit.kind == "perform")
            last = edit.value;
    }
    EXPECT_EQ(kinds, (std::vector<std::string> { "begin", "perform", "end" }));
    EXPECT_GT(last, 0.3);
    EXPECT_NEAR(controller->getParamNormalized(hardness), last, 1e-9);

    removeEditor(*view);
    EXPECT_EQ(view->release(), 0u);
    controller->setParamNormalized(hardness, before);
    endController(controller);
}

// The hardness knob dragged down to the screen's bottom edge and on. Near the edge the editor
// wraps the pointer to the top: a mouse moves on from there, an absolute device (a tablet, a
// remote desktop's viewer) puts the pointer back where it is at once. Either way the knob
// turns by what the device moved, step by step, and never jumps by the wrap's distance.
TEST_F(EditorHost, AKnobDraggedPastTheScreensEdgeTurnsByWhatTheDeviceMoved)
{
    constexpr std::int16_t kScreenBottom = 767;
    constexpr std::int16_t kStep = 4;
    for (const bool absolute : { false, true }) {
        SCOPED_TRACE(absolute ? "an absolute device" : "a mouse");
        CHostEditLog recorder;
        IEditController* controller = makeController(recorder);
        ASSERT_NE(controller, nullptr);
        const ParamID hardness = parameterIdByTitle(*controller, u"Hard");
        const ParamValue before = controller->getParamNormalized(hardness);
        controller->setParamNormalized(hardness, 0.9);

        IPlugView* view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
        CTestRunLoop hostLoop;
        CTestFrame frame(&hostLoop);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        const xcb_window_t parent = parentFor(*view);
        // The host's window at the bottom of the screen, the knob 130 points above the edge.
        const std::int16_t top = kScreenBottom - 44 - 35 - 130;
        const std::uint32_t place[] = { std::uint32_t(kHostWindowX), std::uint32_t(top) };
        xcb_configure_window(user->connection(), parent, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        ASSERT_EQ(view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        CEditorDriver driver(*user, hostLoop, *view);
        ASSERT_TRUE(driver.waitUntilDrawn());
        const std::int16_t x = kHostWindowX + 78 + 44;
        const std::int16_t y = top + 44 + 35;
        driver.moveTo({ x, y });
        driver.press();
        // Down to the edge: the first steps far from it, then past the wrap's margin; each step
        // handled (and the pointer wrapped) before the next.
        std::vector<ParamValue> values { controller->getParamNormalized(hardness) };
        for (std::int16_t moved = kStep; moved <= kScreenBottom - y; moved += kStep) {
            if (absolute)
                user->movePointer(x, std::int16_t(y + moved));
            else
                user->movePointerBy(0, kStep);
            driver.settle();
            values.push_back(controller->getParamNormalized(hardness));
        }
        // The editor wrapped the pointer: a mouse went on from the top, the other device kept it.
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(
            user->connection(), xcb_query_pointer(user->connection(), user->root()), nullptr);
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(pointer->root_y < kScreenBottom / 2, !absolute) << "at " << pointer->root_y;
        std::free(pointer);
        driver.release();

        // What one step turns the knob by, from the first ten, all of them well off the edge.
        const double perStep = (values[0] - values[10]) / 10.0;
        ASSERT_GT(perStep, 0.0) << "the knob did not turn";
        for (std::size_t i = 1; i < values.size(); ++i) {
            const double turned = values[i - 1] - values[i];
            EXPECT_GE(turned, 0.0) << "step " << i;
            EXPECT_LE(turned, 3.0 * perStep) << "the knob jumped at step " << i;
        }
        EXPECT_GT(values.back(), 0.0) << "the knob reached the end of its range";
        EXPECT_LT(values.back(), values[values.size() / 2]) << "the drag stopped at the wrap";

        removeEditor(*view);
        EXPECT_EQ(view->release(), 0u);
        controller->setParamNormalized(hardness, before);
        endController(controller);
    }
}

// A user with the editor open at 100 % and 150 %: both look like the editor (pictures left
// in the output folder) at the size the setting gives.
TEST_F(EditorHost, TheEditorOpensAtEachScale)
{
    const struct {
        const char* setting;
        const char* picture;
        int width, height;
    } scales[] = { { "1.0", "editor-100", 480, 192 }, { "1.5", "editor-150", 720, 288 } };
    ensureProduct();
    // The tests after this one see the editor at 100 % whatever happens here.
    struct CScaleReset {
        ~CScaleReset() { writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr); }
    } reset;
    for (const auto& scale : scales) {
        SCOPED_TRACE(scale.picture);
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(scale.setting), nullptr);
        CLocalEditor editor;
        ASSERT_TRUE(makeLocalEditor(editor));
        ViewRect size {};
        editor.view->getSize(&size);
        EXPECT_EQ(size.getWidth(), scale.width);
        EXPECT_EQ(size.getHeight(), scale.height);
        const xcb_window_t parent = parentFor(*editor.view);
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        CEditorDriver driver(*user, editor.hostLoop, *editor.view);
        const CHeadlessFramebuffer shot
            = waitUntilShown(driver, parent, std::uint16_t(scale.width), std::uint16_t(scale.height));
        leavePicture(windowTestOutputFolder() + "/" + scale.picture + ".png", shot);
        removeEditor(editor);
    }
}

// A click on the residue switch and a value typed into the hardness readout change the
// parameters in the instance, and the host hears of both.
TEST_F(EditorHost, AClickAndATypedValueEditParameters)
{
    CHostEditLog recorder;
    IEditController* controller = makeController(recorder);
    ASSERT_NE(controller, nullptr);
    const ParamID residue = parameterIdByTitle(*controller, u"Residue");
    const ParamID hardness = parameterIdByTitle(*controller, u"Hard");
    controller->setParamNormalized(residue, 0.0);
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    CTestRunLoop hostLoop;
    CTestFrame frame(&hostLoop);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(handleOf(parentFor(*view)), kPlatformTypeX11EmbedWindowID), kResultOk);
    CEditorDriver driver(*user, hostLoop, *view);
    ASSERT_TRUE(driver.waitUntilDrawn());

    // The label takes the click as the box does.
    driver.clickAt(driver.centreOf("ui.main-window.clipper-panel.residue"));
    EXPECT_TRUE(driver.runUntil("the click to switch Residue on",
                                [&] { return controller->getParamNormalized(residue) == 1.0; }));
    const auto performed = [&](ParamID id) {
        ParamValue last = -1.0;
        for (const CHostEditLog::CEdit& edit : recorder.edits)
            last = edit.id == id && edit.kind == "perform" ? edit.value : last;
        return last;
    };
    EXPECT_TRUE(driver.runUntil("the host to hear of Residue", [&] { return performed(residue) == 1.0; }));

    ASSERT_TRUE(driver.openForTyping(*driver.viewAt("ui.main-window.clipper-panel.hardness-readout")));
    driver.type({ 0x34u, 0x32u, 0xff0du }); // "4", "2", Return
    EXPECT_TRUE(driver.runUntil("42 of 0 to 100 for Hardness",
                                [&] { return std::abs(controller->getParamNormalized(hardness) - 0.42) < 1e-6; }))
        << controller->getParamNormalized(hardness);
    EXPECT_NEAR(performed(hardness), controller->getParamNormalized(hardness), 1e-9);
    for (const CHostEditLog::CEdit& edit : recorder.edits)
        EXPECT_EQ(edit.thread, std::this_thread::get_id()) << "an edit off the host's UI thread";

    removeEditor(*view);
    EXPECT_EQ(view->release(), 0u);
    endController(controller);
}

// Audio at +6 dBFS processed on a thread of its own, the way a host's audio thread does:
// the output meter rises and the clipper's gain-reduction meter moves in the open editor.
TEST_F(EditorHost, TheMetersMoveWhileAudioIsProcessed)
{
    CLocalEditor editor;
    ASSERT_TRUE(makeLocalEditor(editor));
    IAudioProcessor* processor = nullptr;
    IComponent* component = nullptr;
    ASSERT_EQ(editor.controller->queryInterface(IAudioProcessor::iid.data(), reinterpret_cast<void**>(&processor)), kResultOk);
    ASSERT_EQ(editor.controller->queryInterface(IComponent::iid.data(), reinterpret_cast<void**>(&component)), kResultOk);
    SpeakerArrangement in = arrangement::kStereo, out = arrangement::kStereo;
    ASSERT_EQ(processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    ProcessSetup setup { kRealtime, kSample32, 512, 44100.0 };
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(component->setActive(1), kResultOk);
    ASSERT_EQ(processor->setProcessing(1), kResultOk);

    const xcb_window_t parent = parentFor(*editor.view);
    ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    CEditorDriver driver(*user, editor.hostLoop, *editor.view);
    ASSERT_TRUE(driver.waitUntilDrawn());
    CObject* root = static_cast<CAudioWrapperVST3Editor*>(editor.view)->getUIRoot();
    auto* outMeter = dynamic_cast<CLevelMeterSimple*>(root->findObjectByPath(CString("ui.main-window.out-panel.level-meter-simple")));
    auto* reductionMeter
        = dynamic_cast<CLevelMeterSimple*>(root->findObjectByPath(CString("ui.main-window.clipper-panel.level-meter-simple")));
    ASSERT_NE(outMeter, nullptr);
    ASSERT_NE(reductionMeter, nullptr);
    const double outBefore = outMeter->getLevel(0), reductionBefore = reductionMeter->getLevel(0);

    std::atomic<bool> stop = false;
    std::thread audio([&] {
        constexpr int32 kBlock = 512;
        std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
        float* inputs[] = { left.data(), right.data() };
        float* outputs[] = { outLeft.data(), outRight.data() };
        AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inputs;
        outBus.channelBuffers32 = outputs;
        for (std::int64_t done = 0; !stop; done += kBlock) {
            for (int32 i = 0; i < kBlock; ++i)
                left[std::size_t(i)] = right[std::size_t(i)] = float(2.0 * std::sin(2.0 * M_PI * 441.0 * double(done + i) / 44100.0));
            ProcessData data {};
            data.processMode = kRealtime;
            data.symbolicSampleSize = kSample32;
            data.numSamples = kBlock;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            processor->process(data);
            std::this_thread::sleep_for(std::chrono::microseconds(11600)); // about real time
        }
    });
    EXPECT_TRUE(driver.runUntil("both meters to show the audio", [&] {
        return outMeter->getLevel(0) > -12.0 && reductionMeter->getLevel(0) != reductionBefore;
    }));
    const double outDuring = outMeter->getLevel(0), reductionDuring = reductionMeter->getLevel(0);

    // The meters repaint only their changed lamps over the panels' cached image: the window
    // must look as it does when every view is drawn anew. Both paints run without the host's
    // timers, so that nothing changes between them.
    CWindowRenderer* renderer = static_cast<CAudioWrapperVST3Editor*>(editor.view)->getWindowRenderer();
    auto& platform = dynamic_cast<CX11Platform&>(CPlatform::get());
    const auto paintAndGrab = [&](CHeadlessFramebuffer& shot) {
        renderer->getContentView()->setNeedsDisplay(true);
        platform.displayIfNeeded();
        platform.sync();
        return user->grab(parent, 0, 0, 480, 192, shot);
    };
    CHeadlessFramebuffer shot, redrawn;
    ASSERT_TRUE(paintAndGrab(shot));
    leavePicture(windowTestOutputFolder() + "/editor-with-audio.png", shot);
    renderer->getRootViewOfWindow()->invalidate();
    ASSERT_TRUE(paintAndGrab(redrawn));
    stop = true;
    audio.join();

    EXPECT_GT(outDuring, -12.0) << "before: " << outBefore;
    EXPECT_NE(reductionDuring, reductionBefore);
    std::int32_t differing = 0;
    for (std::int32_t y = 0; y < 192; ++y)
        for (std::int32_t x = 0; x < 480; ++x)
            differing += std::memcmp(shot.pixel(x, y), redrawn.pixel(x, y), 3) != 0 ? 1 : 0;
    EXPECT_EQ(differing, 0) << "pixels that differ from a full repaint";
    removeEditor(editor);
    processor->setProcessing(0);
    component->setActive(0);
    processor->release();
    component->release();
}

// Two instances in one host, their editors open at once, each in a window of its own.
TEST_F(EditorHost, TwoInstancesHaveTheirEditorsOpenAtOnce)
{
    CLocalEditor first, second;
    ASSERT_TRUE(makeLocalEditor(first));
    ASSERT_TRUE(makeLocalEditor(second));
    const xcb_window_t firstParent = parentFor(*first.view), secondParent = parentFor(*second.view);
    ASSERT_EQ(first.view->attached(handleOf(firstParent), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_EQ(second.view->attached(handleOf(secondParent), kPlatformTypeX11EmbedWindowID), kResultOk);
    const auto windowOf = [](const CLocalEditor& editor) {
        return static_cast<CAudioWrapperVST3Editor*>(editor.view)->getWindowRenderer();
    };
    ASSERT_TRUE(windowOf(first) && windowOf(second));
    // Each host's loop runs in turn, as a host with a loop per window runs them.
    EXPECT_TRUE(retryUntil("both editors painted",
                           [&] { return windowOf(first)->paintCount > 0 && windowOf(second)->paintCount > 0; },
                           [&] {
                               first.hostLoop.run(5ms);
                               second.hostLoop.run(5ms);
                           }));
    user->sync();
    EXPECT_EQ(childrenOf(user->connection(), firstParent).size(), 1u);
    EXPECT_EQ(childrenOf(user->connection(), secondParent).size(), 1u);
    // One closes; the other goes on: it paints again when it has to.
    removeEditor(first);
    const int painted = windowOf(second)->paintCount;
    windowOf(second)->getRootViewOfWindow()->invalidate();
    EXPECT_TRUE(CEditorDriver(*user, second.hostLoop, *second.view).runUntil("the remaining editor to paint again", [&] {
        return windowOf(second)->paintCount > painted;
    }));
    EXPECT_TRUE(CPlatform::isInstalled());
    EXPECT_EQ(childrenOf(user->connection(), secondParent).size(), 1u);
    removeEditor(second);
}

// Ten openings and closings of one editor leave no thread, no descriptor (the X connection,
// shared memory), no window and no undo record behind.
TEST_F(EditorHost, TenOpeningsLeaveNothingBehind)
{
    CLocalEditor editor;
    ASSERT_TRUE(makeLocalEditor(editor));
    auto& instance = *static_cast<CAudioWrapperVST3*>(editor.controller);
    auto* undo = dynamic_cast<CAudioParamUndo*>(instance.getPluginObject()->findObjectByPath(CString(".interface-base")));
    ASSERT_NE(undo, nullptr);
    const auto undoRecords = [undo] {
        CStringArray names;
        std::uint32_t position = 0;
        undo->getHistory(names, position);
        return names.count();
    };
    const xcb_window_t parent = parentFor(*editor.view);
    user->sync();
    const std::size_t threads = entryCountOf("/proc/self/task"), descriptors = entryCountOf("/proc/self/fd");
    const std::size_t topLevels = childrenOf(user->connection(), user->root()).size();
    const auto records = undoRecords();
    CEditorDriver driver(*user, editor.hostLoop, *editor.view);
    for (int cycle = 0; cycle < 10; ++cycle) {
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_TRUE(driver.waitUntilDrawn());
        removeEditor(editor);
    }
    user->sync();
    EXPECT_TRUE(childrenOf(user->connection(), parent).empty());
    EXPECT_EQ(childrenOf(user->connection(), user->root()).size(), topLevels);
    EXPECT_EQ(entryCountOf("/proc/self/task"), threads);
    EXPECT_EQ(entryCountOf("/proc/self/fd"), descriptors);
    EXPECT_EQ(undoRecords(), records);
    EXPECT_FALSE(CPlatform::isInstalled());
    EXPECT_TRUE(editor.hostLoop.timers.empty() && editor.hostLoop.watches.empty());
}

} // namespace
} // namespace zel::test
