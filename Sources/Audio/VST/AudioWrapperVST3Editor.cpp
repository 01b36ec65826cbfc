#include "Audio/VST/AudioWrapperVST3Editor.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/Log.h"
#include "Platform/Platform.h"
#include "UI/Views/WindowRenderer.h"

#include <cstring>
#include <new>

namespace zel {

using namespace vst;

namespace {

constexpr const char* kUserInterface = "UserInterface.xml";
constexpr const char* kMainWindowRenderer = "ui.main-window.window-renderer";

// The host's run loop, with a reference, from its frame; null when it offers none.
linux_host::IRunLoop* hostRunLoop(IPlugFrame* frame)
{
    linux_host::IRunLoop* loop = nullptr;
    if (!frame || frame->queryInterface(linux_host::IRunLoop::iid.data(), reinterpret_cast<void**>(&loop)) != kResultOk)
        return nullptr;
    return loop;
}

void logDropped(CError* error)
{
    if (error)
        showErrorMessage(addError(error, ZEL_HERE));
}

} // namespace

CAudioWrapperVST3Editor* CAudioWrapperVST3Editor::create(CAudioWrapperVST3& controller)
{
    controller.computeWindowSize();
    const ViewRect rect { 0, 0, controller.getWindowWidth(), controller.getWindowHeight() };
    return new (std::nothrow) CAudioWrapperVST3Editor(controller, rect);
}

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(CAudioWrapperVST3& controller, const ViewRect& rect) noexcept
    : CEditorView(static_cast<IEditController*>(&controller), rect),
      controller(controller),
      processorRoot(controller.getInstanceRoot()),
      visualScale(controller.getUIScale())
{
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor() { releaseTree(); }

tresult CAudioWrapperVST3Editor::queryInterface(const TUID iid, void** obj)
{
    if (queryInterfaceIn<IPlugViewContentScaleSupport>(this, iid, obj) == kResultOk)
        return kResultOk;
    return CEditorView::queryInterface(iid, obj);
}

tresult CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type)
{
    if (type && (!std::strcmp(type, kPlatformTypeX11EmbedWindowID) || !std::strcmp(type, kPlatformTypeNSView)))
        return kResultTrue;
    return kResultFalse;
}

tresult CAudioWrapperVST3Editor::attached(void* parent, FIDString type)
{
    if (uiRoot || removalPending)
        return kResultFalse;
    // Only a window id can be a parent here: any other handle would be read as one.
    if (!type || std::strcmp(type, kPlatformTypeX11EmbedWindowID)) {
        logFormatted("The editor opens in an X11 window only, not in a \"%s\".", type ? type : "");
        return kResultFalse;
    }
    if (CEditorView::attached(parent, type) != kResultOk)
        return kResultFalse;
    linux_host::IRunLoop* hostLoop = hostRunLoop(getFrame());
    if (!hostLoop) {
        logLine("The host offers no run loop (IRunLoop) for the editor: it cannot open.", true);
        CEditorView::removed();
        return kResultFalse;
    }
    // The tree's timers go onto the thread's loop as it is built: the loop comes first.
    const bool running = runLoop.start(*hostLoop, *this);
    hostLoop->release();
    if (!running) {
        CEditorView::removed();
        return kResultFalse;
    }
    // A parent that cannot hold the editor's window (gone, input only, on another screen)
    // opens nothing: the window would otherwise stand on its own.
    if (!CPlatform::get().hostView(parent) || !buildTree(parent)) {
        runLoop.stop();
        CEditorView::removed();
        return kResultFalse;
    }
    return kResultOk;
}

bool CAudioWrapperVST3Editor::buildTree(void* parent)
{
    CObject* root = nullptr;
    if (CError* error = CApplication::initRootObject(root, emptyString)) {
        showErrorMessage(addError(error, ZEL_HERE));
        if (root)
            root->release();
        return false;
    }
    logDropped(root->setAttrInt(CString("IsVST3"), 1, true));
    logDropped(root->setAttrPtr(CString("BaseConnectorRootPtr"), &processorRoot, true));
    logDropped(root->setAttrPtr(CString("ParentWindow"), parent, true));
    logDropped(root->setAttrDouble(CString("VisualScale"), visualScale, true));
    logDropped(root->setAttrString(CString("plugin-tech"), CString("VST3 PlugIn Technology by Steinberg"), true));
    if (CError* error = root->loadXMLData(CString(kUserInterface), true)) {
        showErrorMessage(addError(error, ZEL_HERE));
        root->release();
        return false;
    }
    auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(CString(kMainWindowRenderer)));
    if (!renderer) {
        logFormatted("The editor's description has no window renderer at \"%s\".", kMainWindowRenderer);
        root->release();
        return false;
    }
    uiRoot = root;
    windowRenderer = renderer;
    return true;
}

void CAudioWrapperVST3Editor::releaseTree() noexcept
{
    windowRenderer = nullptr;
    if (CObject* root = uiRoot) {
        uiRoot = nullptr;
        root->release();
    }
}

tresult CAudioWrapperVST3Editor::removed()
{
    if (hostCallDepth > 0) {
        // The tree, the platform and the loop are on the stack of the call under way.
        removalPending = true;
        return kResultOk;
    }
    finishRemoval();
    return CEditorView::removed();
}

void CAudioWrapperVST3Editor::finishRemoval() noexcept
{
    removalPending = false;
    releaseTree();
    runLoop.stop();
}

void CAudioWrapperVST3Editor::enterHostCall() noexcept
{
    addRef();
    ++hostCallDepth;
}

void CAudioWrapperVST3Editor::leaveHostCall() noexcept
{
    if (--hostCallDepth == 0 && removalPending) {
        finishRemoval();
        CEditorView::removed();
    }
    release();
}

void CAudioWrapperVST3Editor::onRunLoopTick() { controller.serviceFromEditor(); }

tresult CAudioWrapperVST3Editor::onWheel(float distance)
{
    // One step at the last known pointer position, as the window's own wheel events.
    if (windowRenderer)
        windowRenderer->postMouseWheel(distance < 0.0f);
    return kResultTrue;
}

tresult CAudioWrapperVST3Editor::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    controller.setWindowSize(newSize->getWidth(), newSize->getHeight());
    return CEditorView::onSize(newSize);
}

tresult CAudioWrapperVST3Editor::canResize()
{
    return controller.usesWindowResizing() ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* rect)
{
    std::int32_t minWidth = 0, minHeight = 0;
    if (!rect || !controller.getMinWindowSize(minWidth, minHeight))
        return kResultFalse;
    if (rect->getWidth() < minWidth)
        rect->right = rect->left + minWidth;
    if (rect->getHeight() < minHeight)
        rect->bottom = rect->top + minHeight;
    return kResultTrue;
}

} // namespace zel
