/*
 * Implements the host calls of CEditorView that only store or hand back state, holding counted
 * references to the controller and the frame.
 */
#include "Audio/VST/VstEditorView.h"

namespace zel::vst {

CEditorView::CEditorView(FUnknown* controller_, const ViewRect& rect) noexcept : rect(rect)
{
    assignReference(controller, controller_);
}

CEditorView::~CEditorView()
{
    // Releases the frame before the controller, the reverse of the order in which they are taken.
    assignReference(frame, static_cast<IPlugFrame*>(nullptr));
    assignReference(controller, static_cast<FUnknown*>(nullptr));
}

tresult CEditorView::attached(void* parent_, FIDString type)
{
    // Unless a subclass overrides isPlatformTypeSupported, every type is refused here and the
    // parent stays unchanged.
    if (!parent_ || !type || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    parent = parent_;
    return kResultOk;
}

tresult CEditorView::removed()
{
    parent = nullptr;
    return kResultOk;
}

tresult CEditorView::getSize(ViewRect* size)
{
    if (!size)
        return kInvalidArgument;
    *size = rect;
    return kResultOk;
}

tresult CEditorView::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    rect = *newSize;
    return kResultOk;
}

tresult CEditorView::setFrame(IPlugFrame* newFrame)
{
    assignReference(frame, newFrame);
    return kResultOk;
}

} // namespace zel::vst
