#pragma once

// The rendering tests' fixture: the headless platform with a window and the view the paints
// are presented in, a frame clock the test moves, and the editor of fills.

#include "FillEditor.h"
#include "support/UITreeFixture.h"

#include "Platform/PlatformView.h"
#include "Platform/PlatformWindow.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/View.h"

#include <string>
#include <vector>

namespace zel::test {

class CRenderTest : public CUITreeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads RenderTest.xml (again) at a backing scale and lays the grid over it: nothing is
    // cached, the platform view stays.
    void loadTree(double scale = 1.0);
    // One paint: redraws queued by the views, the dirty tiles prepared and rendered with
    // `workers` (below 1: this thread alone), everything dirty presented.
    void paint(std::int32_t workers);
    // The framebuffer of the view the paints are presented in.
    const CHeadlessFramebuffer& screen() const { return *platform.framebuffer(content); }
    // Writes the framebuffer to the picture folder.
    void savePicture(const std::string& name) const;
    // Moves the frame clock and raises the render tick the views' morphs follow.
    void tickAt(double t);

    CFillView& view(const char* path) { return *static_cast<CFillView*>(root->findObjectByPath(CString(path))); }
    CView& rootView() { return *static_cast<CView*>(root->findObjectByPath(CString("ui.main"))); }
    CTileRenderer& sectors() { return *rootView().getSectorMap(); }
    std::vector<std::uint8_t> screenBytes() const { return screen().rgbx; }
    std::int32_t totalDraws();

    CPlatformWindow window;
    CPlatformView content;
    std::int32_t paintNumber = 0;
};

} // namespace zel::test
