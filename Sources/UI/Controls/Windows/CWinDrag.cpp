#include "UI/Controls/Windows/CWinDrag.h"

#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/HIDState.h"

namespace zel {

CError* CWinDrag::init()
{
    if (CError* error = CFrame::init())
        return addError(error, ZEL_HERE, getFullName());
    CView* rootView = getRootViewOfTree();
    window.init(rootView ? rootView : this, emptyString, emptyString, this, CString("window"));
    window.setRequired(true);
    draggable = rootView && rootView->windowDraggable;
    // The drag holds the mouse until the release, whatever the pointer passes over on its way.
    isIntercepting = isIntercepting || draggable;
    return nullptr;
}

CError* CWinDrag::onMousePress(CAttrMap& params)
{
    if (CError* error = CFrame::onMousePress(params))
        return addError(error, ZEL_HERE, getFullName());
    CObject* target = draggable ? window.resolve() : nullptr;
    if (!target)
        return nullptr;
    dragging = true;
    // A window renderer publishes "actual-x" and "actual-y" on a timer: right after it opened
    // or moved they lag behind, and a drag from them would make the window jump. Its live
    // position is asked for instead.
    if (auto* renderer = dynamic_cast<CWindowRenderer*>(target)) {
        renderer->getActualPosition(startX, startY);
    } else {
        startX = target->getAttrDouble("actual-x");
        startY = target->getAttrDouble("actual-y");
    }
    const CHIDState& mouse = getHIDState();
    pressX = mouse.x;
    pressY = mouse.y;
    return nullptr;
}

// The window goes where the press point would be now: however many moves arrive, it ends
// at its start plus the mouse's whole way.
CError* CWinDrag::onMouseMove(CAttrMap& params)
{
    if (!dragging || !draggable)
        return nullptr;
    if (CError* error = CFrame::onMouseMove(params))
        return addError(error, ZEL_HERE, getFullName());
    CObject* target = window.resolve();
    if (!target)
        return nullptr;
    const CHIDState& mouse = getHIDState();
    // "x" waits on the window's pending list; "y" with its handler moves it to both at once.
    if (CError* error = target->setAttrDouble(CString("x"), startX + mouse.x - pressX, false))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = target->setAttrDouble(CString("y"), startY + mouse.y - pressY, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWinDrag::onMouseRelease(CAttrMap& params)
{
    if (CError* error = CFrame::onMouseRelease(params))
        return addError(error, ZEL_HERE, getFullName());
    if (!draggable)
        return nullptr;
    dragging = false;
    if (CObject* target = window.resolve()) {
        if (CError* error = target->runEvent(CString("constrain-window")))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

} // namespace zel
