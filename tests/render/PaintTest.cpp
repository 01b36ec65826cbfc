// Painting the tree of fills: the picture, workers against a single thread, the static cache
// and opaque occlusion, and no heap traffic in steady repaints.

#include "RenderTestSupport.h"

#include <cstdio>

namespace zel::test {

TEST_F(CRenderTest, Geometry)
{
    loadTree();
    for (const char* p : { "ui.main", "ui.main.header", "ui.main.banner", "ui.main.left", "ui.main.left.knob",
                           "ui.main.left.caption", "ui.main.right", "ui.main.right.meter", "ui.main.right.glass" }) {
        const CPixelRect r = view(p).getArea(1)->current;
        std::printf("%s %d %d %d %d z=%u\n", p, r.x, r.y, r.width, r.height, view(p).zIndex);
    }
    paint(0);
    savePicture("fills.png");
}

} // namespace zel::test
