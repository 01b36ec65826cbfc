#pragma once

// The editor of fills that the rendering tests and benchmark paint: "test:fill-view", a view
// that fills its area in the colour of its look and counts its draws, the classes of its
// tree, and one paint as the window does it.

#include "Core/ResourceTable.h"
#include "Other/Color.h"
#include "UI/Views/View.h"

#include <atomic>

namespace zeltest {
extern const zel::CResourceRecord renderTestResources[];
}

namespace zel {
class CPlatformView;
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
    void draw(CDrawContext& context) override;
    double getOpaqueCoverage() const override { return opaqueFill ? 1.0 : 0.0; }

    std::atomic<std::int32_t> draws { 0 };

private:
    CColor baseFill;
    CColor hoverFill;
    const CColor* currentFill = &baseFill;
    const CColor* nextFill = &baseFill;
    bool opaqueFill = false;
};

// Registers the classes of the tree and its description (after the object model's start).
CError* registerFillEditor();
// Loads RenderTest.xml (480 × 192 units) and lays it out and its sector map at the scale.
CError* loadFillEditor(CObject*& root, double scale);
// The root view "ui.main" of a loaded tree.
CView& fillEditorRoot(CObject& root);
// One paint: the redraws the views queued, the dirty tiles prepared and rendered with
// `workers` (below 1: this thread alone), everything dirty presented in the view.
CError* paintFillEditor(CView& rootView, std::int32_t paintNumber, std::int32_t workers, CPlatformView* view);

} // namespace zel::test
