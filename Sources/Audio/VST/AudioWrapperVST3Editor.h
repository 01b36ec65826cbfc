#pragma once

// The editor of a VST3 instance: the plug-in view that builds a user-interface tree from
// "UserInterface.xml" when the host attaches it to a window of its own, tells the tree which
// instance it controls and where to draw, and forwards size changes and the host's wheel.
//
// On Linux the parent is an X11 window id ("X11EmbedWindowID"). The tree lives on the thread
// that calls attached, the host's user-interface thread; its timers and the native events run
// there, driven by the host's run loop (IRunLoop, asked of the frame given in setFrame, else
// of the component handler, else of the host context). The instance's edits towards the host
// go out from that run loop too. Nothing thrown leaves a call of the host or of its loop: a
// failed attach leaves nothing behind, a failed paint draws nothing, and both are logged.
//
// The editor has one size, set by the "ui-scale" setting. When the setting changes while it is
// open, it asks the host for its new size (IPlugFrame::resizeView) while getSize still answers
// the old one, as hosts compare the two; it takes the new size and lays itself out at the new
// scale when the host answers with onSize, inside resizeView or later from its loop. A host
// that refuses keeps the editor as it is until it opens again, and the editor's windows say so.

#include "Audio/VST/EditorRunLoop.h"
#include "Audio/VST/VstEditorView.h"
#include "Core/AppData.h"

#include <atomic>
#include <optional>

namespace zel {

class CAudioWrapperVST3;
class CObject;
class CView;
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
    // Without window resizing (this product) the editor keeps its own size, whatever the host's
    // window is, but for the size it asked the host for: kResultFalse for any other size, and
    // checkSizeConstraint turns the rectangle into the size asked for, else its own.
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

    // Builds the tree; on failure it leaves none and returns why.
    [[nodiscard]] CError* buildTree(void* parent);
    void releaseTree() noexcept;
    // What an attach that fails part way leaves goes.
    void abandonAttach() noexcept;
    void stopRunLoop() noexcept;
    void finishRemoval() noexcept;
    // The size the host may give: the editor's own, or the one it asked for.
    const vst::ViewRect& sizeToKeep() const noexcept;
    // The instance's window size and scale at the "ui-scale" setting become the editor's.
    void takeScaleSetting();
    // A changed "ui-scale" setting: the host is asked for the new size, which the editor takes
    // with the new scale when the host answers with onSize.
    void followScaleSetting();
    [[nodiscard]] CError* relayoutAtScale(double scale);
    // The host kept its window's size: the status lines and the size selectors tell the user.
    void tellSizeRefused();
    // The editor keeps to the top-left corner of the host's window, and where that window is
    // larger, it shows the panel's colour.
    void fitIntoHostWindow();

    // Hears of writes of the "ui-scale" setting, on the writing thread.
    class CScaleListener final : public CAppDataListener<CAudioWrapperVST3Editor> {
    public:
        using CAppDataListener::CAppDataListener;
        ~CScaleListener() override { setNotifier(nullptr); }
        void update(const CUpdateMessage*) override { owner->scaleChanged.store(true, std::memory_order_relaxed); }
    };

    // --- CEditorRunLoopOwner
    void enterHostCall() noexcept override;
    void leaveHostCall() noexcept override;
    void onRunLoopTick() override;

    CAudioWrapperVST3& controller;
    CObject* processorRoot;              // its address is the tree's "BaseConnectorRootPtr"
    CObject* uiRoot = nullptr;           // while attached
    CWindowRenderer* windowRenderer = nullptr; // "ui.main-window.window-renderer" of uiRoot
    CView* panel = nullptr;                     // "ui.main-window.panel" of uiRoot, if any
    double visualScale;
    // The size asked of the host and its scale, until the host answers with onSize.
    struct CSizeRequest {
        vst::ViewRect rect;
        double scale = 1.0;
    };
    std::optional<CSizeRequest> sizeRequest;
    CEditorRunLoop runLoop;
    int hostCallDepth = 0;       // run loop calls under way
    bool removalPending = false; // removed() came inside one of them
    CScaleListener scaleListener { this }; // while attached
    std::atomic<bool> scaleChanged { false };
};

} // namespace zel
