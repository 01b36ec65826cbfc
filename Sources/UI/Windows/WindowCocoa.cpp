/*
 * Sets up the native window of a renderer window. It records the popup and main flags, turns off
 * redisplay on screen profile changes, adds a shadow, and installs a content view chosen by the
 * drop-files attribute. Close requests and frame changes are routed to the renderer's events.
 */
#include "UI/Windows/WindowCocoa.h"

#include "Core/Object.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowLinks.h"

namespace zel {

void CWindowCocoa_rbtgv430::initZelWindow(CWindowLink* window, bool isPopupWindow, bool isMainWindow)
{
    isPopup = isPopupWindow;
    isMain = isMainWindow;
    if (displaysWhenScreenProfileChanges())
        setDisplaysWhenScreenProfileChanges(false);
    setHasShadow(true);
    std::unique_ptr<CWindowCocoaContent_rbtgv430> view;
    if (window && window->getWindowObject().getAttrBool("is-drop-files-enabled"))
        view = std::make_unique<CWindowCocoaContentDropFiles_rbtgv430>();
    else
        view = std::make_unique<CWindowCocoaContent_rbtgv430>();
    view->initWithFrame(contentView() ? contentView()->bounds() : CPlatformRect {});
    view->initZelWindow(window);
    // The raw pointer is taken before ownership moves into the window, so the view can still
    // become first responder.
    CWindowCocoaContent_rbtgv430* installed = view.get();
    setContentView(std::move(view));
    makeFirstResponder(installed);
    setReleasedWhenClosed(true);
}

void CWindowCocoa_rbtgv430::performClose()
{
    // Without a content view bound to a renderer window, the native close runs directly.
    auto* content = dynamic_cast<CWindowCocoaContent_rbtgv430*>(contentView());
    if (content && content->getZelWindow())
        content->runZelEvent("close-window");
    else
        close();
}

void CWindowCocoa_rbtgv430::windowManagerFrameChanged()
{
    if (auto* content = dynamic_cast<CWindowCocoaContent_rbtgv430*>(contentView()))
        content->runZelEvent("update-window-frame");
}

} // namespace zel
