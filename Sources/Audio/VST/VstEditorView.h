#pragma once

// The plug-in view that belongs to an edit controller, with the host calls that need nothing
// more: it keeps its controller alive, its rectangle, the parent while attached and the
// host's frame. A subclass says which platform types it supports and builds its contents.

#include "Audio/VST/VstObject.h"
#include "Audio/VST/VstViewInterfaces.h"

namespace zel::vst {

class CEditorView : public CVstObject<IPlugView> {
public:
    tresult isPlatformTypeSupported(FIDString) override { return kResultFalse; }
    // Keeps the parent; kResultFalse for a null parent or an unsupported type.
    tresult attached(void* parent, FIDString type) override;
    // Forgets the parent.
    tresult removed() override;
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override;
    // Keeps the new rectangle.
    tresult onSize(ViewRect* newSize) override;
    tresult onFocus(TBool) override { return kResultFalse; }
    // Keeps the frame (null lets go of it).
    tresult setFrame(IPlugFrame* frame) override;
    tresult canResize() override { return kResultFalse; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultFalse; }

    const ViewRect& getRect() const noexcept { return rect; }
    void* getParent() const noexcept { return parent; }
    IPlugFrame* getFrame() const noexcept { return frame; }

protected:
    // The controller gains a reference for the view's life; it may be null.
    CEditorView(FUnknown* controller, const ViewRect& rect) noexcept;
    ~CEditorView() override;

private:
    FUnknown* controller = nullptr;
    ViewRect rect;
    void* parent = nullptr;
    IPlugFrame* frame = nullptr;
};

} // namespace zel::vst
