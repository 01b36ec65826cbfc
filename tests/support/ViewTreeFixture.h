#pragma once

// What the tests of views share: a window tree loaded from a resource on the headless platform
// with the view and control classes, and a shared tree (empty, or loaded from a resource);
// views added to its root view "ui.main" at run time, initialised and laid out; a sector of the
// window to paint them into and look at.

#include "Core/ObjectTestSupport.h"
#include "support/LogCapture.h"

#include "Core/ResourceTable.h"
#include "Core/RunLoop.h"
#include "Platform/HeadlessPlatform.h"
#include "UI/Views/View.h"

#include <utility>
#include <vector>

namespace zel::test {

struct CRgb {
    int r, g, b;
    bool operator==(const CRgb&) const = default;
};

using CAttrList = std::vector<std::pair<const char*, const char*>>;

class CViewTreeTest : public ::testing::Test {
protected:
    // The resources hold the tree (and the shared data when it is named).
    CViewTreeTest(const CResourceRecord* resources, const char* treeName, const char* sharedDataName)
        : resources(resources), treeName(treeName), sharedDataName(sharedDataName)
    {
    }

    void SetUp() override;
    void TearDown() override;

    // A view of `tag` below the root view with these attributes, its passes run and the
    // window laid out again; null after a failure.
    template <typename T = CView>
    T* addView(const char* tag, const char* name, const CAttrList& attrs)
    {
        return dynamic_cast<T*>(addViewObject(tag, name, attrs));
    }
    // The window's total drawing scale, with the layout run again.
    void setWindowScale(double scale);
    CView& mainView() { return *static_cast<CView*>(root->findObjectByPath(CString("ui.main"))); }

    // A sector of the window at (x, y), cleared to black; the view may paint all of it.
    void useSector(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Prepares the view and the tree's tinted images, then paints the view as the render loop
    // does: clipped to the view's rectangle in the sector, or (wholeSector) not clipped at all.
    void paint(CView& view, bool wholeSector = false);
    CRgb at(std::int32_t x, std::int32_t y) const;
    // Sector pixels that are not black exactly where `lit(x, y)` says; a few misses are listed.
    template <typename Model>
    void expectLit(Model&& lit)
    {
        int wrong = 0;
        for (std::int32_t y = 0; y < bitmap.getHeight(); ++y) {
            for (std::int32_t x = 0; x < bitmap.getWidth(); ++x) {
                if ((at(x, y) != CRgb { 0, 0, 0 }) != lit(x, y) && ++wrong < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << (lit(x, y) ? " is dark" : " is lit");
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    void savePicture(const char* name);

    CHeadlessPlatform platform;
    CManualClock clock;
    CRunLoop loop { &clock }; // the event bridge of "ui" lives on it
    CLogCapture log;
    CObject* root = nullptr;
    CLinearBitmap bitmap;
    CDrawContext context;

private:
    const CResourceRecord* resources;
    const char* treeName;
    const char* sharedDataName;

    CView* addViewObject(const char* tag, const char* name, const CAttrList& attrs);
};

} // namespace zel::test
