#pragma once

// The editor of a VST3 instance: the plug-in view that builds a user-interface tree from
// "UserInterface.xml" when the host attaches it to a window of its own, tells the tree which
// instance it controls and where to draw, and forwards size changes and the host's wheel.
//
// On Linux the parent is an X11 window id ("X11EmbedWindowID"). The tree lives on the thread
// that calls attached, the host's user-interface thread; its timers and the native events run
// there, driven by the host's run loop (IRunLoop, asked of the frame given in setFrame). The
// instance's edits towards the host go out from that run loop too.

#include "Audio/VST/EditorRunLoop.h"
#include "Audio/VST/VstEditorView.h"

namespace zel {

class CAudioWrapperVST3;
class CObject;
class CWindowRenderer;

class CAudioWrapperVST3Editor final : public vst::CEditorView,
                                      public vst::IPlugViewContentScaleSupport,
                                      private CEditorRunLoopOwner {
public:
    // The view of the instance at its present window size and UI scale, with one reference;
    // null when out of memory.
    static CAudioWrapperVST3Editor* create(CAudioWrapperVST3& controller);

    // --- FUnknown: one count for both interfaces

    vst::tresult queryInterface(const vst::TUID iid, void** obj) override;
    vst::uint32 addRef() override { return CEditorView::addRef(); }
    vst::uint32 release() override { return CEditorView::release(); }

    // --- IPlugView

    // "X11EmbedWindowID", and "NSView" as the view has always answered.
    vst::tresult isPlatformTypeSupported(vst::FIDString type) override;
    // Builds the tree into the X11 window parent. kResultFalse, with nothing left behind,
    // when attached already, for another platform type, without the host's run loop, for a
    // parent the editor's window cannot live in, or when the tree cannot be built.
    vst::tresult attached(void* parent, vst::FIDString type) override;
    // Lets the tree go; asked for from inside a call the editor makes into the host, that
    // happens as the host's run loop call ends.
    vst::tresult removed() override;
    // One wheel step to the window; kResultTrue in every case.
    vst::tresult onWheel(float distance) override;
    vst::tresult onSize(vst::ViewRect* newSize) override;
    vst::tresult canResize() override;
    vst::tresult checkSizeConstraint(vst::ViewRect* rect) override;

    // --- IPlugViewContentScaleSupport: declined, the "ui-scale" setting sizes the editor.

    vst::tresult setContentScaleFactor(float) override { return vst::kResultFalse; }

    // --- What the tree is, while attached

    CObject* getUIRoot() const noexcept { return uiRoot; }
    CWindowRenderer* getWindowRenderer() const noexcept { return windowRenderer; }

private:
    CAudioWrapperVST3Editor(CAudioWrapperVST3& controller, const vst::ViewRect& rect) noexcept;
    ~CAudioWrapperVST3Editor() override;

    // Builds the tree; false (after reporting why) leaves none.
    bool buildTree(void* parent);
    void releaseTree() noexcept;
    void finishRemoval() noexcept;

    // --- CEditorRunLoopOwner
    void enterHostCall() noexcept override;
    void leaveHostCall() noexcept override;
    void onRunLoopTick() override;

    CAudioWrapperVST3& controller;
    CObject* processorRoot;              // its address is the tree's "BaseConnectorRootPtr"
    CObject* uiRoot = nullptr;           // while attached
    CWindowRenderer* windowRenderer = nullptr; // "ui.main-window.window-renderer" of uiRoot
    double visualScale;
    CEditorRunLoop runLoop;
    int hostCallDepth = 0;       // run loop calls under way
    bool removalPending = false; // removed() came inside one of them
};

} // namespace zel
