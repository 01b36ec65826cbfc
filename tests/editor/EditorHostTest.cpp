// A host on a private X server: opens the editor in a window of its own with a run loop of its
// own (poll() on the descriptors the plug-in registers, its timers), looks at what the editor
// shows, clicks and types into it with XTest, closes and opens it again, and lets everything
// go; once with the built bundle loaded through its entry points, once in this process.

#include "EditorTestSupport.h"
#include "window/FramebufferPng.h"
#include "x11/X11TestSupport.h"
#include "x11/XvfbServer.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VstBaseInterfaces.h"
#include "Audio/VST/VstControllerInterfaces.h"
#include "Audio/VST/VstProcessorInterfaces.h"
#include "Platform/X11/X11Platform.h"
#include "UI/WindowRenderer.h"
#include "core/LogCapture.h"
#include "support/ProductTestApp.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace zel::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kKeysymA = 0x61;

class CHostComponentHandler final : public CTestOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }
};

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

// The children of a window, as the server has them now.
std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    std::vector<xcb_window_t> children;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return children;
    const xcb_window_t* list = xcb_query_tree_children(tree);
    children.assign(list, list + xcb_query_tree_children_length(tree));
    std::free(tree);
    return children;
}

// What a user sees of the editor: the panel colour, the same in every corner and not black,
// and the maker's amber ring about the centre.
void expectPanelWithMark(const CHeadlessFramebuffer& shot)
{
    const std::uint8_t* corner = shot.pixel(0, 0);
    EXPECT_GT(corner[0] + corner[1] + corner[2], 0) << "a black editor";
    for (const auto& [x, y] : { std::pair { shot.width - 1, 0 }, { 0, shot.height - 1 }, { shot.width - 1, shot.height - 1 } })
        EXPECT_EQ(std::memcmp(shot.pixel(x, y), corner, 3), 0) << "corner " << x << "," << y;
    int amber = 0;
    for (std::int32_t y = shot.height / 2 - 24; y < shot.height / 2 + 24; ++y) {
        for (std::int32_t x = shot.width / 2 - 24; x < shot.width / 2 + 24; ++x) {
            const std::uint8_t* p = shot.pixel(x, y);
            amber += p[0] > 200 && p[1] > 130 && p[1] < 190 && p[2] < 100 ? 1 : 0;
        }
    }
    EXPECT_GT(amber, 100) << "no mark at the centre";
}

// A private X server with the host's window for the editor, on the display the plug-in opens.
class EditorHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CXvfbServer::available())
            GTEST_SKIP() << "Xvfb is not installed";
        server = std::make_unique<CXvfbServer>();
        ASSERT_TRUE(server->started()) << server->why();
        setenv("DISPLAY", server->name(), 1);
        user = std::make_unique<CX11TestClient>(server->name());
        ASSERT_TRUE(user->connected());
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
        const xcb_window_t parent = user->createWindow(20, 20, width, height);
        CTestRunLoop hostLoop;
        CTestFrame frame(&hostLoop);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round == 1 ? "first opening" : "opened again");
            ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(parent)), kPlatformTypeX11EmbedWindowID),
                      kResultOk);
            EXPECT_EQ(hostLoop.timers.size(), 1u);
            EXPECT_EQ(hostLoop.watches.size(), 1u); // the plug-in's X connection
            hostLoop.run(500ms);
            user->sync();
            ASSERT_EQ(childrenOf(user->connection(), parent).size(), 1u) << "the editor's window inside the host's";

            CHeadlessFramebuffer shot;
            ASSERT_TRUE(user->grab(parent, 0, 0, width, height, shot));
            EXPECT_TRUE(writeFramebufferPng(
                windowTestOutputFolder() + "/" + pictureName + "-" + std::to_string(round) + ".png", shot));
            expectPanelWithMark(shot);

            // A click and a key reach the plug-in through its descriptor.
            const int before = hostLoop.descriptorCalls;
            user->movePointer(std::int16_t(20 + width / 2), std::int16_t(20 + height / 2));
            user->click(1);
            user->tap(kKeysymA);
            hostLoop.run(300ms);
            EXPECT_GT(hostLoop.descriptorCalls, before);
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

    std::unique_ptr<CXvfbServer> server;
    std::unique_ptr<CX11TestClient> user;
    CHostComponentHandler handler;
};

TEST_F(EditorHost, TheBundlesEditorOpensInAHostWindow)
{
    CLoadedBundle bundle;
    ASSERT_NE(bundle.factory, nullptr);
    PClassInfo info {};
    ASSERT_EQ(bundle.factory->getClassInfo(0, &info), kResultOk);
    IComponent* component = nullptr;
    ASSERT_EQ(bundle.factory->createInstance(info.cid, IComponent::iid.data(), reinterpret_cast<void**>(&component)),
              kResultOk);
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    IEditController* controller = nullptr;
    ASSERT_EQ(component->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller)), kResultOk);
    controller->setComponentHandler(&handler);

    openTwice(*controller, "bundle-editor-in-host");

    controller->release();
    component->terminate();
    EXPECT_EQ(component->release(), 0u);
}

// The same in this process, where the back end's errors and log lines can be seen.
TEST_F(EditorHost, TheEditorMakesNoXErrors)
{
    ensureProduct();
    CLogCapture log;
    FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
    ASSERT_NE(unknown, nullptr);
    IEditController* controller = nullptr;
    ASSERT_EQ(unknown->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller)), kResultOk);
    unknown->release();
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    controller->setComponentHandler(&handler);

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
        EXPECT_EQ(line.find("X11: error"), std::string::npos) << line;

    controller->terminate();
    EXPECT_EQ(controller->release(), 0u);
}

} // namespace
} // namespace zel::test
