// The mouse and key dispatch of the window: not part of this build yet; the handlers accept
// their events and do nothing.

#include "UI/WindowRenderer.h"

namespace zel {

CError* CWindowRenderer::onFocusLost() { return nullptr; }
CError* CWindowRenderer::onKeyPress(CAttrMap&) { return nullptr; }
CError* CWindowRenderer::onKeyRelease(CAttrMap&) { return nullptr; }
CError* CWindowRenderer::onMouseButton(CAttrMap&) { return nullptr; }
CError* CWindowRenderer::onMouseExit() { return nullptr; }
CError* CWindowRenderer::onMouseMove(CAttrMap&) { return nullptr; }
CError* CWindowRenderer::onMouseWheel(CAttrMap&) { return nullptr; }
CError* CWindowRenderer::onMouseXbutton(CAttrMap&) { return nullptr; }
CError* CWindowRenderer::onMoveMouseCursor(CAttrMap&) { return nullptr; }
CError* CWindowRenderer::onResetAutoClick() { return nullptr; }
CError* CWindowRenderer::onWrapAroundMouseCursor() { return nullptr; }

} // namespace zel
