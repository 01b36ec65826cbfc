#include "Audio/VST/AudioWrapperVST3Editor.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/VstHostEntry.h"
#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/UIScale.h"
#include "Core/ZelMemAllocator.h"
#include "Platform/Platform.h"
#include "Platform/PlatformView.h"
#include "UI/Controls/Buttons/CSelectorScale.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Views/LayoutFormulaEngine.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowLinks.h"
#include "UI/Windows/WindowSharedData.h"

#include <cstring>
#include <memory>
#include <new>

namespace zel {

using namespace vst;

namespace {

constexpr const char* kUserInterface = "UserInterface.xml";
constexpr const char* kMainWindowRenderer = "ui.main-window.window-renderer";
constexpr const char* kWindowSharedData = "ui.window-shared-data";
constexpr const char* kMainWindowPanel = "ui.main-window.panel";
constexpr const char* kSizeRefusedNote = "The new size applies when the editor opens again.";

// The host's run loop, with a reference: the one its frame offers, else the one its
// component handler or its host context offers; null when it offers none.
linux_host::IRunLoop* hostRunLoop(IPlugFrame* frame, const CAudioWrapperVST3& controller)
{
    linux_host::IRunLoop* loop = nullptr;
    if (frame && frame->queryInterface(linux_host::IRunLoop::iid.data(), reinterpret_cast<void**>(&loop)) == kResultOk
        && loop)
        return loop;
    return controller.offeredRunLoop();
}

bool sameSize(const ViewRect& a, const ViewRect& b) noexcept
{
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
}

struct CReleaseObject {
    void operator()(CObject* object) const noexcept { object->release(); }
};

// The windows of the editor's tree that are open.
template <typename Visit>
[[nodiscard]] CError* forEachWindow(CObject& uiRoot, Visit&& visit)
{
    auto* shared = dynamic_cast<CWindowSharedData*>(uiRoot.findObjectByPath(CString(kWindowSharedData)));
    if (!shared)
        return nullptr;
    // Copied: a window may leave the list while it is visited.
    const CStringArray windows(shared->getWindowList());
    for (const CString& name : windows) {
        if (auto* window = dynamic_cast<CWindowRenderer*>(uiRoot.findObjectByPath(name))) {
            if (CError* error = visit(*window))
                return error;
        }
    }
    return nullptr;
}

// Adds the note to the hint of every size selector below the object, once.
void noteInSizeSelectors(CObject& object, const CString& note)
{
    if (dynamic_cast<CSelectorScale*>(&object)) {
        const CString& hint = object.getAttrString("hint");
        if (hint.find(note) < 0)
            showErrorMessage("A size selector could not be told that the host refused the size; its hint stays as it was.",
                             object.setAttrString(CString("hint"), hint.isEmpty() ? note : hint + " " + note, true));
    }
    for (std::int32_t i = 0; i < object.getChildCount(); ++i)
        noteInSizeSelectors(*object.getChild(i), note);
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
try {
    if (uiRoot || removalPending)
        return kResultFalse;
    // Only a window id can be a parent here: any other handle would be read as one.
    if (!type || std::strcmp(type, kPlatformTypeX11EmbedWindowID)) {
        logProblemFormatted("The editor opens in an X11 window only, not in a \"%s\"; it does not open.",
                            type ? type : "");
        return kResultFalse;
    }
    // What the build met on its way is told after whether the editor opened.
    CProblemGroup problems;
    // Layers below absorb a failed allocation (a string left empty, an attribute not set):
    // any one while the editor is built refuses the whole editor.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    if (CEditorView::attached(parent, type) != kResultOk)
        return kResultFalse;
    linux_host::IRunLoop* hostLoop = hostRunLoop(getFrame(), controller);
    if (!hostLoop) {
        logProblem("The host offers no run loop (IRunLoop) for the editor: it cannot open.");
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
    controller.noteEditorRunLoop(true);
    // A parent that cannot hold the editor's window (gone, input only, on another screen)
    // opens nothing: the window would otherwise stand on its own.
    if (!CPlatform::get().hostView(parent)) {
        abandonAttach();
        return kResultFalse;
    }
    CError* error = buildTree(parent);
    if (error || CZelMemAllocator::failedAllocationCount() != failedAllocations) {
        constexpr const char* kNoMemory = "The editor cannot open: memory ran out while it was built.";
        if (!error)
            problems.lead(kNoMemory);
        else if (CZelMemAllocator::failedAllocationCount() != failedAllocations)
            leadErrors(problems, kNoMemory, *error);
        else
            leadErrors(problems, "The editor cannot open: its parts could not be built.", *error);
        destroyError(error);
        abandonAttach();
        return kResultFalse;
    }
    // The editor opens at the size the host made room for. A size stored since the host
    // asked for it (another instance's pick) is asked of the host at the first tick, as any
    // later change is.
    scaleChanged.store(true, std::memory_order_relaxed);
    scaleListener.setStore(&appDataLocal, CString("ui-scale"));
    return kResultOk;
} catch (...) {
    abandonAttach();
    return failedHostCall("attached", "The editor does not open", "the host is told so", kResultFalse);
}

void CAudioWrapperVST3Editor::abandonAttach() noexcept
{
    scaleListener.setNotifier(nullptr);
    releaseTree();
    stopRunLoop();
    CEditorView::removed();
}

void CAudioWrapperVST3Editor::stopRunLoop() noexcept
{
    if (!runLoop.isRunning())
        return;
    runLoop.stop();
    controller.noteEditorRunLoop(false);
}

void CAudioWrapperVST3Editor::takeScaleSetting()
{
    controller.computeWindowSize();
    visualScale = controller.getUIScale();
    ViewRect rect { 0, 0, controller.getWindowWidth(), controller.getWindowHeight() };
    CEditorView::onSize(&rect);
}

CError* CAudioWrapperVST3Editor::buildTree(void* parent)
{
    CObject* made = nullptr;
    CError* initError = CApplication::initRootObject(made, emptyString);
    // Let go of on every way out, also a thrown one.
    std::unique_ptr<CObject, CReleaseObject> root(made);
    if (initError)
        return addError(initError, ZEL_HERE);
    // These fail only for memory, which attached() checks for as a whole.
    destroyError(root->setAttrInt(CString("IsVST3"), 1, true));
    destroyError(root->setAttrPtr(CString("BaseConnectorRootPtr"), &processorRoot, true));
    destroyError(root->setAttrPtr(CString("ParentWindow"), parent, true));
    destroyError(root->setAttrDouble(CString("VisualScale"), visualScale, true));
    destroyError(root->setAttrString(CString("plugin-tech"), CString("VST3 PlugIn Technology by Steinberg"), true));
    if (CError* error = root->loadXMLData(CString(kUserInterface), true))
        return addError(error, ZEL_HERE);
    auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(CString(kMainWindowRenderer)));
    if (!renderer)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapperVST3Editor_buildTree_NoRenderer Its description has no window renderer "
                        "at \"%1\".",
                        CString(kMainWindowRenderer));
    panel = dynamic_cast<CView*>(root->findObjectByPath(CString(kMainWindowPanel)));
    windowRenderer = renderer;
    uiRoot = root.release();
    return nullptr;
}

void CAudioWrapperVST3Editor::releaseTree() noexcept
{
    windowRenderer = nullptr;
    panel = nullptr;
    if (CObject* root = uiRoot) {
        uiRoot = nullptr;
        // A file dialog the editor opened goes with it.
        CFileDialog::closeRequestsOf(root->getRootContextId());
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
    sizeRequest.reset();
    scaleListener.setNotifier(nullptr);
    releaseTree();
    stopRunLoop();
    // The host asks the size of the next opening now.
    try {
        takeScaleSetting();
    } catch (...) {
        logFailedHostCall("removed", "The editor's size for its next opening could not be read",
                          "it opens at the size it had");
    }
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

void CAudioWrapperVST3Editor::onRunLoopTick()
{
    controller.serviceFromEditor();
    if (scaleChanged.exchange(false, std::memory_order_relaxed))
        followScaleSetting();
    fitIntoHostWindow();
}

// At every tick: the window renderer sizes its view at the bottom-left of the host's, which
// is the top-left only when the host's window has the editor's size, and the colour scheme
// may change while the editor is open.
void CAudioWrapperVST3Editor::fitIntoHostWindow()
{
    CPlatformView* content = windowRenderer ? windowRenderer->getContentView() : nullptr;
    const CPlatformView* host = content ? content->superview() : nullptr;
    if (!host)
        return;
    CPlatformRect frame = content->frame();
    const double top = host->bounds().height - frame.height;
    if (frame.y != top) {
        frame.y = top;
        content->setFrame(frame);
    }
    const std::int32_t colour = panel ? panel->getBaseColorRgb() : -1;
    if (colour >= 0)
        content->setBackgroundColor(colour);
}

void CAudioWrapperVST3Editor::followScaleSetting()
{
    if (!uiRoot || removalPending)
        return;
    controller.computeWindowSize();
    const CSizeRequest wanted { { 0, 0, controller.getWindowWidth(), controller.getWindowHeight() },
                                controller.getUIScale() };
    if (sameSize(wanted.rect, getRect())) {
        // Back at the size the editor has: nothing to ask, and an earlier question is void.
        sizeRequest.reset();
        return;
    }
    sizeRequest = wanted;
    ViewRect asked = wanted.rect;
    IPlugFrame* frame = getFrame();
    const bool agreed = frame && frame->resizeView(this, &asked) == kResultTrue;
    // Answered inside the call, or the host closed the editor meanwhile; else, where the host
    // agreed, its onSize comes later from its loop.
    if (!sizeRequest || removalPending || agreed)
        return;
    sizeRequest.reset();
    tellSizeRefused();
}

CError* CAudioWrapperVST3Editor::relayoutAtScale(double scale)
{
    if (CError* error = uiRoot->setAttrDouble(CString("VisualScale"), scale, true))
        return addError(error, ZEL_HERE);
    // As a window renderer answers a change of the user's scale: positions kept, then laid out.
    for (const std::int32_t mode : { 1, 2 }) {
        CError* error = forEachWindow(*uiRoot, [mode](CWindowRenderer& window) {
            CAttrMap params;
            params.getOrAdd("mode").setInt(mode);
            return window.runEvent(CString("update-window-scale"), params);
        });
        if (error)
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

void CAudioWrapperVST3Editor::tellSizeRefused()
{
    logProblem("The host refused the editor's new size; it applies when the editor opens again.");
    const CString note(kSizeRefusedNote);
    showErrorMessage("The editor's windows could not all show that the host refused the new size; this log tells it.",
                     forEachWindow(*uiRoot, [&note](CWindowRenderer& window) -> CError* {
        CViewLink* rootView = window.getRootView();
        if (!rootView)
            return nullptr;
        CObject& rootObject = rootView->getViewObject();
        noteInSizeSelectors(rootObject, note);
        // Shown at once, until the pointer brings the next hint; a window without a status line
        // (whose empty path would name its root) shows it in no other way.
        const CString& statusPath = rootObject.getAttrString("window-status-path");
        CObject* status = statusPath.isEmpty() ? nullptr : rootObject.findObjectByPath(CString::concat(".", statusPath));
        return status ? status->setAttrString(CString("title"), note, true) : nullptr;
    }));
}

tresult CAudioWrapperVST3Editor::onWheel(float distance)
try {
    // One step at the last known pointer position, as the window's own wheel events.
    if (windowRenderer)
        windowRenderer->postMouseWheel(distance < 0.0f);
    return kResultTrue;
} catch (...) {
    return failedHostCall("onWheel", "A wheel turn over the editor was not handled", "it is dropped", kResultTrue);
}

const ViewRect& CAudioWrapperVST3Editor::sizeToKeep() const noexcept
{
    return sizeRequest ? sizeRequest->rect : getRect();
}

tresult CAudioWrapperVST3Editor::onSize(ViewRect* newSize)
try {
    if (!newSize)
        return kInvalidArgument;
    if (controller.usesWindowResizing()) {
        controller.setWindowSize(newSize->getWidth(), newSize->getHeight());
        return CEditorView::onSize(newSize);
    }
    if (!sizeRequest || !sameSize(*newSize, sizeRequest->rect))
        return sameSize(*newSize, getRect()) ? CEditorView::onSize(newSize) : kResultFalse;
    // The host gave the size asked for: the editor takes it, and the scale it was asked for.
    const double scale = sizeRequest->scale;
    sizeRequest.reset();
    CEditorView::onSize(newSize);
    visualScale = scale;
    if (uiRoot) {
        const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
        CError* error = relayoutAtScale(scale);
        const CView* mainWindow = windowRenderer ? windowRenderer->getRootViewOfWindow() : nullptr;
        CWindowSharedData* shared = mainWindow ? mainWindow->getSharedData() : nullptr;
        // Memory that ran out is the shortage that the windows' layout says too: once for the editor.
        if (shared && CZelMemAllocator::failedAllocationCount() != failedAllocations)
            shared->getPaintProblems().showErrorMessage(kLayoutShortOfMemory, error);
        else
            showErrorMessage("The editor could not be laid out anew at its new size; parts of it keep their last "
                             "place.",
                             error);
    }
    return kResultTrue;
} catch (...) {
    return failedHostCall("onSize", "The editor could not take the size the host gave it", "the host is told so",
                          kResultFalse);
}

tresult CAudioWrapperVST3Editor::canResize()
{
    return controller.usesWindowResizing() ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* rect)
{
    if (!rect)
        return kResultFalse;
    if (!controller.usesWindowResizing()) {
        const ViewRect& kept = sizeToKeep();
        const bool fits = sameSize(*rect, kept);
        rect->right = rect->left + kept.getWidth();
        rect->bottom = rect->top + kept.getHeight();
        return fits ? kResultTrue : kResultFalse;
    }
    std::int32_t minWidth = 0, minHeight = 0;
    if (!controller.getMinWindowSize(minWidth, minHeight))
        return kResultFalse;
    if (rect->getWidth() < minWidth)
        rect->right = rect->left + minWidth;
    if (rect->getHeight() < minHeight)
        rect->bottom = rect->top + minHeight;
    return kResultTrue;
}

} // namespace zel
