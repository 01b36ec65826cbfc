#pragma once

// What the rendering tests share: "test:fill-view", a view that fills its area in the colour
// of its look and counts its draws; a fixture with the headless platform, a frame clock the
// test moves, the tree of RenderTest.xml laid over its sector map, and a paint driver that
// works like the window's: collect redraws, prepare the dirty tiles, render them with a
// chosen number of workers and present them in a platform view.

#include "core/ObjectTestSupport.h"

#include "Core/Log.h"
#include "Other/Color.h"
#include "Platform/Headless/HeadlessPlatform.h"
#include "Platform/PlatformView.h"
#include "Platform/PlatformWindow.h"
#include "Platform/RunLoop.h"
#include "UI/TileRenderer.h"
#include "UI/View.h"

#include <atomic>
#include <string>
#include <vector>

namespace zeltest {
extern const zel::CResourceRecord renderTestResources[];
}

namespace zel::test {

// "test:fill-view": fills its total rectangle with "fill" (RRGGBB), or "hover-fill" in the
// colour state "Hover"; "is-opaque" makes it cover its opaque border fully.
class CFillView : public CView {
public:
    static CObject* create() { return new CFillView(); }
    static void initClassInfo(ClassInfo& info);

    CError* init() override;
    bool prepare() override;
    void draw(CRenderTile& context) override;
    double getOpaqueCoverage() const override { return opaqueFill ? 1.0 : 0.0; }

    std::atomic<std::int32_t> draws { 0 };

private:
    CColor baseFill;
    CColor hoverFill;
    const CColor* currentFill = &baseFill;
    const CColor* nextFill = &baseFill;
    bool opaqueFill = false;
};

class CRenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads RenderTest.xml at the scale (layout units to pixels) and lays the grid over it.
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
    std::int32_t totalDraws();

    CHeadlessPlatform platform;
    CPlatformWindow window;
    CPlatformView content;
    CManualClock clock;
    CRunLoop loop { &clock };
    CObject* root = nullptr;
    std::int32_t paintNumber = 0;
};

} // namespace zel::test
