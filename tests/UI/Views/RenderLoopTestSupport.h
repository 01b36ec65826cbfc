#pragma once

// What the render-loop tests share: the window renderer's test fixture on an editor of fills
// (the opener tests' RenderLoopTest.xml), and a fill view that opens popups the way views
// toggle them, so that whole windows open, paint and close through the window objects.

#include "FillEditor.h"
#include "RendererTestSupport.h"

namespace zel::test {

// "test:toggle-view": a fill view whose "popup-toggle" closes its open popup (and, with
// "is-popup-toggle-always-create", opens a new one once it is gone) or opens one below
// itself named "popup-N", and whose "popup-result" closes the popup it lies in.
class CToggleView : public CFillView {
public:
    static CObject* create() { return new CToggleView(); }

    CError* onPopupToggle(CAttrMap& params) override;
    CError* onPopupCreated(CAttrMap& params) override;
    CError* onPopupResult(CAttrMap& params) override;

    CString localPopup;
};

class CRenderLoopTest : public CRendererTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the clock and runs the loop: timers tick, render ticks ask for display, paints run.
    void frame(double seconds = 0.025) { advance(seconds); }
    CError* toggle(const char* view, bool alwaysCreate = false);
    // The framebuffer of a window's content view.
    const CHeadlessFramebuffer& pixels(const CWindowRenderer& window) const
    {
        return *platform.framebuffer(*window.contentView);
    }
    // The R, G, B of a window's pixel as 0xRRGGBB.
    std::uint32_t colourAt(const CWindowRenderer& window, std::int32_t x, std::int32_t y) const;
    void savePicture(const CWindowRenderer& window, const std::string& name) const;
};

} // namespace zel::test
