// plinkar-editor-picture: draws the product's editor with the headless back end and writes it
// as a PNG, the way a user would see it at the given UI scale. The instance is the product's
// own, started in this process with its default program; no display is needed. Each --open
// names a button whose window opens as a user's click on it would open it (a path in the tree,
// or, beginning with '.', a path in the window that the button before it opened); the picture
// then shows the last window opened.
//
// With --log, the framework's log lines go to the standard error.
//
//   plinkar-editor-picture out.png [--scale 1.5] [--open ui.main-window.settings-button ...] [--log]

#include "FramebufferPng.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VstObject.h"
#include "Audio/VST/VstViewInterfaces.h"
#include "Core/AppData.h"
#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/ModuleInit.h"
#include "Core/String.h"
#include "Platform/HeadlessPlatform.h"
#include "Platform/PlatformWindow.h"
#include "ProductClasses.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewCommand.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zel;
using namespace zel::vst;

// The host's run loop, reduced to what a picture needs: the editor's timers, fired on demand.
class CPictureRunLoop final : public linux_host::IRunLoop {
public:
    ~CPictureRunLoop()
    {
        for (linux_host::ITimerHandler* timer : timers)
            timer->release();
    }
    tresult queryInterface(const TUID iid, void** obj) override { return queryInterfaceIn<linux_host::IRunLoop>(this, iid, obj); }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult registerEventHandler(linux_host::IEventHandler*, linux_host::FileDescriptor) override { return kResultFalse; }
    tresult unregisterEventHandler(linux_host::IEventHandler*) override { return kResultFalse; }
    tresult registerTimer(linux_host::ITimerHandler* handler, linux_host::TimerInterval) override
    {
        handler->addRef();
        timers.push_back(handler);
        return kResultOk;
    }
    tresult unregisterTimer(linux_host::ITimerHandler* handler) override
    {
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (*it == handler) {
                timers.erase(it);
                handler->release();
                return kResultOk;
            }
        }
        return kResultFalse;
    }

    // Each timer once; a timer may unregister itself meanwhile.
    void fire()
    {
        const std::vector<linux_host::ITimerHandler*> due = timers;
        for (linux_host::ITimerHandler* timer : due) {
            if (std::find(timers.begin(), timers.end(), timer) != timers.end())
                timer->onTimer();
        }
    }

private:
    std::vector<linux_host::ITimerHandler*> timers;
};

// The host's frame: it offers the run loop.
class CPictureFrame final : public IPlugFrame {
public:
    explicit CPictureFrame(CPictureRunLoop& loop) : loop(loop) {}
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (obj && uidEquals(iid, linux_host::IRunLoop::iid)) {
            *obj = &loop;
            return kResultOk;
        }
        return queryInterfaceIn<IPlugFrame>(this, iid, obj);
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }

private:
    CPictureRunLoop& loop;
};

class CStderrConsole final : public CConsole {
public:
    void clear() override {}
    void addLine(const char* text) override { std::fprintf(stderr, "%s\n", text); }
};

int fail(const char* what)
{
    std::fprintf(stderr, "plinkar-editor-picture: %s\n", what);
    return 1;
}

std::string firstLineOf(CError* error)
{
    const CString line = error->getLines()[0].toNarrow();
    destroyError(error);
    return std::string(line.text(), line.length());
}

// The window that a button opens when the user clicks it: the button's "mouse-release"
// commands run, and the opened window is the button's last child that is a root view.
CView* openWindowOf(CObject& scope, const char* path)
{
    auto* button = dynamic_cast<CView*>(scope.findObjectByPath(CString(path)));
    if (!button)
        return nullptr;
    for (std::int32_t i = 0; i < button->getChildCount(); ++i) {
        if (auto* command = dynamic_cast<CViewCommand*>(button->getChild(i))) {
            if (CError* error = command->run(*button, CString("mouse-release"), nullptr))
                fail(firstLineOf(error).c_str()); // the window does not open, which the caller says too
        }
    }
    for (std::int32_t i = button->getChildCount() - 1; i >= 0; --i) {
        auto* window = dynamic_cast<CView*>(button->getChild(i));
        if (window && window->getAttrBool("is-root-view"))
            return window;
    }
    return nullptr;
}

constexpr const char* kUsage = "usage: plinkar-editor-picture out.png [--scale 1.5] [--open view-path ...] [--log]";

} // namespace

int main(int argc, char** argv)
{
    const char* output = nullptr;
    const char* scale = "1.0";
    std::vector<const char*> openers;
    CStderrConsole console;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            scale = argv[++i];
        else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc)
            openers.push_back(argv[++i]);
        else if (std::strcmp(argv[i], "--log") == 0)
            setLogConsole(&console);
        else if (!output && argv[i][0] != '-')
            output = argv[i];
        else
            return fail(kUsage);
    }
    if (!output)
        return fail(kUsage);

    initModuleGlobals();
    if (CError* error = startApplication(productCreatorTables, productResources))
        return fail(firstLineOf(error).c_str());
    // The editor's size follows this setting when the instance starts; the user's own comes
    // back at the end.
    const CString usersScale = readAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"));
    writeAppDataString(appDataLocal, CString("ui-scale"), CString(scale), nullptr);

    CHeadlessPlatform platform;
    CPlatform::install(&platform);
    int status = 0;
    {
        CPlatformWindow hostWindow;
        hostWindow.initWithContentRect({ 0, 0, 1600, 1200 }, 0);
        hostWindow.orderFront();

        FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
        IEditController* controller = nullptr;
        if (unknown)
            unknown->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller));
        if (unknown)
            unknown->release();
        if (!controller || controller->initialize(nullptr) != kResultOk)
            return fail("the instance does not start");
        // A host reads the latency as it loads the plug-in; until then the editor says it changed.
        IAudioProcessor* processor = nullptr;
        if (controller->queryInterface(IAudioProcessor::iid.data(), reinterpret_cast<void**>(&processor)) == kResultOk) {
            processor->getLatencySamples();
            processor->release();
        }

        CPictureRunLoop loop;
        CPictureFrame frame(loop);
        IPlugView* view = controller->createView("editor");
        if (!view || view->setFrame(&frame) != kResultOk
            || view->attached(hostWindow.contentView(), kPlatformTypeX11EmbedWindowID) != kResultOk) {
            status = fail("the editor does not open");
        } else {
            // A few frames, so that what starts on the first timers (meters, the status line)
            // has drawn.
            for (int round = 0; round < 8; ++round) {
                loop.fire();
                platform.runOnce();
            }
            const CWindowRenderer* window = static_cast<CAudioWrapperVST3Editor*>(view)->getWindowRenderer();
            CObject* scope = static_cast<CAudioWrapperVST3Editor*>(view)->getUIRoot();
            for (const char* opener : openers) {
                CView* opened = scope ? openWindowOf(*scope, opener) : nullptr;
                window = opened ? dynamic_cast<CWindowRenderer*>(opened->findObjectByPath(opened->getAttrString("window")))
                                : nullptr;
                scope = opened;
                for (int round = 0; window && round < 8; ++round) {
                    loop.fire();
                    platform.runOnce();
                }
            }
            const CHeadlessFramebuffer* pixels = window ? platform.framebuffer(*window->getContentView()) : nullptr;
            if (!pixels || !zeltools::writeFramebufferPng(output, *pixels))
                status = fail(openers.empty() || window ? "cannot write the picture" : "no window opened");
            else
                std::printf("Editor at scale %s: %d x %d pixels -> %s\n", scale, pixels->width, pixels->height, output);
            view->removed();
        }
        if (view)
            view->release();
        controller->terminate();
        controller->release();
    }
    CPlatform::install(nullptr);
    writeAppDataString(appDataLocal, CString("ui-scale"), usersScale, nullptr);
    setLogConsole(nullptr);
    return status;
}
