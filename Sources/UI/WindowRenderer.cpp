#include "UI/WindowRenderer.h"

#include "UI/View.h"

namespace zel {

void CWindowRenderer::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "close-window", CWindowRenderer, onCloseWindow);
    ZEL_EVENT_HANDLER(info, "content-ready", CWindowRenderer, onContentReady);
    ZEL_EVENT_HANDLER(info, "focus-lost", CWindowRenderer, onFocusLost);
    ZEL_EVENT_HANDLER_PARAMS(info, "key-press", CWindowRenderer, onKeyPress);
    ZEL_EVENT_HANDLER_PARAMS(info, "key-release", CWindowRenderer, onKeyRelease);
    ZEL_EVENT_HANDLER(info, "minimize-window", CWindowRenderer, onMinimizeWindow);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-button", CWindowRenderer, onMouseButton);
    ZEL_EVENT_HANDLER(info, "mouse-exit", CWindowRenderer, onMouseExit);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-move", CWindowRenderer, onMouseMove);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-wheel", CWindowRenderer, onMouseWheel);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-xbutton", CWindowRenderer, onMouseXbutton);
    ZEL_EVENT_HANDLER_PARAMS(info, "move-mouse-cursor", CWindowRenderer, onMoveMouseCursor);
    ZEL_EVENT_HANDLER(info, "reset-auto-click", CWindowRenderer, onResetAutoClick);
    ZEL_EVENT_HANDLER_PARAMS(info, "update-window-bounds", CWindowRenderer, onUpdateWindowBounds);
    ZEL_EVENT_HANDLER(info, "update-window-origin", CWindowRenderer, onUpdateWindowOrigin);
    ZEL_EVENT_HANDLER(info, "wrap-around-mouse-cursor", CWindowRenderer, onWrapAroundMouseCursor);
}

CViewLink* CWindowRenderer::getRootView() const { return asView(getParent()); }

CPlatformRect CWindowRenderer::getWindowRect() const
{
    const CView* root = dynamic_cast<const CView*>(getParent());
    if (!root || !root->area)
        return CPlatformRect { actualX, actualY, 0.0, 0.0 };
    const CLayoutRect& total = root->area->getDeliveredTotal();
    return CPlatformRect { actualX, actualY, total.width, total.height };
}

CViewLink* CWindowRenderer::findViewAtPixel(double, double, bool, bool) { return nullptr; }

CView* CWindowRenderer::getRootWindow() const { return dynamic_cast<CView*>(getParent()); }

CError* CWindowRenderer::updateActualPosition(bool) { return nullptr; }

} // namespace zel
