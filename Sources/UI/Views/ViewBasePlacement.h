#pragma once

#include "Core/Array.h"
#include "Core/Object.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewAreaUpdateHandler.h"

#include <cstdint>

namespace zel {

// The lowest layer of every view: links the view to its parent and root views, owns its
// layout area, its z-index, its opacities, its disabled and hidden states and its dirty state
// for the render loop, and turns the placement and size attributes into area settings.
//
// The fields below are read directly by the other view layers, the layout pass and the
// render loop.
class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler, public CUIParamOwnerView {
public:
    ~CViewBasePlacement() override;
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;

    // How much of its drawing area the view paints opaquely (1.0: all of it).
    virtual double getOpaqueCoverage() const { return 0.0; }
    [[nodiscard]] virtual CError* setDisabled(bool disabled);
    // The verdict of the view's UI parameter update handler (its "is-disabled" included); a
    // view with further reasons to be disabled combines them here.
    [[nodiscard]] CError* setDisabledState(bool disabled) override { return setDisabled(disabled); }

    // The handlers of the attributes of the same names: each takes the new value into the
    // view's area and has the window laid out or painted again.
    [[nodiscard]] virtual CError* attrDrawOpacity(CAttrValue& value);
    [[nodiscard]] virtual CError* attrIsDisabled(CAttrValue& value);
    [[nodiscard]] virtual CError* attrIsHidden(CAttrValue& value);
    [[nodiscard]] virtual CError* attrIsVisible(CAttrValue& value);
    [[nodiscard]] virtual CError* attrOpacity(CAttrValue& value);
    [[nodiscard]] virtual CError* attrOpaqueBorder(CAttrValue& value);
    [[nodiscard]] virtual CError* attrPlacement(CAttrValue& value);
    [[nodiscard]] virtual CError* attrWidth(CAttrValue& value);
    [[nodiscard]] virtual CError* attrHeight(CAttrValue& value);

    // Repaints the window where `view` was; the rectangle is not used (the view layer's).
    virtual void invalidateSectors(const CLayoutRect& rect, CViewBasePlacement* view) = 0;
    // Runs the layout now and refreshes the hover chain (the view layer's).
    [[nodiscard]] virtual CError* refreshViewArea() = 0;
    // The status line shows the view's hint again, if it shows it (the view layer's).
    [[nodiscard]] virtual CError* refreshHint() = 0;
    [[nodiscard]] virtual CError* onDisabledChanged();

    // Flags the whole view, or a rectangle of it (relative to its total rectangle), for repainting.
    void invalidate();
    void invalidateRect(double x, double y, double width, double height);
    void invalidateDescendants();
    // Without clamping; propagate to the descendants' effective values and repaint.
    void setOpacity(double value);
    void setDrawOpacity(double value);
    // Runs the layout of the view's area now.
    [[nodiscard]] CError* updateViewArea();

    // The border syntax: tokens of side letters B, L, R, T (any case) and "*" (add), each
    // ending in at most one number. Syntax errors are logged; the sides keep what the tokens
    // before the error gave them.
    void parseBorder(const CString& text, double& left, double& top, double& right, double& bottom, bool rounding,
                     bool scaling) const;
    // "N%" as N × 0.01.
    static double parsePercent(const CString& text);
    // Any text whose last character is "%".
    static bool isPercentText(const CString& text);

    // What the view's window has written to the user's log: a problem that its layout, painting
    // or pointer handling meets again and again is written through it, once for the window. A
    // view that has no area yet shares the process's own.
    CProblemLedger& problems() const;

    // The view as the other layers reach it.
    static CViewBasePlacement* asPlacement(CObject* object) { return dynamic_cast<CViewBasePlacement*>(object); }

    std::int32_t drawStamp = 0; // paint counter of the last preparation; -1 while preparing
    CArray<CLayoutRect> dirtyRects; // window pixels; two fit without heap storage
    std::int32_t dirtyRectCount = 0;
    double drawOpacity = 1.0;
    double effectiveDrawOpacity = 1.0;
    std::uint8_t decorative = 0;
    std::uint8_t disabled = 0;
    std::uint8_t dynamic = 0;
    std::uint8_t wholeViewDirty = 0;
    std::uint8_t scrollable = 0;
    double opacity = 1.0;
    double effectiveOpacity = 1.0;
    CViewBasePlacement* parentView = nullptr;
    CViewBasePlacement* rootView = nullptr;
    CViewArea* area = nullptr;
    std::uint32_t zIndex = 0;

protected:
    void updateEffectiveOpacity();
    void updateEffectiveDrawOpacity();
    double totalScale() const { return area->getScale().totalScale; }

private:
    // The view's layout area made anew below parentArea (null: the root's); an error when
    // memory runs out, and then the view has none.
    [[nodiscard]] CError* replaceArea(CViewArea* parentArea, bool scrolling);
    void computeZIndex();
    void queueRedraw();
    // The setters of the size and border attributes that only hand their value to the area
    // (ViewSizeAttrs.cpp).
    static void addSizeSetters(ClassInfo& info);
    // The size syntax of "width" and "height", written once for both axes.
    struct CSizeAxis;
    [[nodiscard]] CError* applySize(const CSizeAxis& axis, const CString& text);
    [[nodiscard]] CError* rewriteInlinePlacement(const char* placementName);
};

} // namespace zel
