#pragma once

#include "Platform/PlatformWindow.h"

namespace zel {

class CWindowLink;

// The native window of popups, modal windows and helper windows: it makes its own content
// view for its renderer and releases itself when closed. Popups never take the keyboard.
class CWindowCocoa_rbtgv430 final : public CPlatformWindow {
public:
    // After initWithContentRect: installs a content view (taking dropped files when the
    // renderer's "is-drop-files-enabled" is set) as the first responder.
    void initZelWindow(CWindowLink* window, bool isPopupWindow, bool isMainWindow);

    bool canBecomeKeyWindow() const override { return !isPopup; }
    // The renderer closes its window, as its own close button would.
    void performClose() override;
    // The renderer places a dialog again with the frame the window manager told.
    void windowManagerFrameChanged() override;
    bool isPopupWindow() const noexcept { return isPopup; }
    bool isMainWindow() const noexcept { return isMain; }

private:
    bool isPopup = false;
    bool isMain = false;
};

} // namespace zel
