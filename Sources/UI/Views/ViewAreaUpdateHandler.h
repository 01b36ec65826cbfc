#pragma once

#include "Core/String.h"

namespace zel {

class CError;
class CView;

// A rectangle of the layout in window pixels.
struct CLayoutRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    // Empty when narrower or lower than 1e-5.
    bool isEmpty() const noexcept { return !(width >= 1e-5 && height >= 1e-5); }
    // Becomes the intersection with q; a disjoint rectangle keeps its x and y and gets size 0.
    void intersect(const CLayoutRect& q) noexcept;
    // Every component equal within the layout's relative tolerance.
    bool sameAs(const CLayoutRect& other) const noexcept;
};

// What a view offers its layout area: the area hands it the computed rectangles and asks it
// to measure its content. Every view is one; the view class overrides both operations.
class CViewAreaUpdateHandler {
public:
    virtual ~CViewAreaUpdateHandler() = default;

    // The area's rectangles changed. total holds all of the view's content (for a scrolling
    // view the whole scrolled content), clip the part of it that is visible in the window.
    // This base writes a log line when the view asked for debugging.
    [[nodiscard]] virtual CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip);
    // The view should measure its content again and set its compact size.
    [[nodiscard]] virtual CError* updateContentSize() { return nullptr; }
    // The view that handles the area, or null; no cast, as every frame's redraws ask it.
    virtual CView* asView() noexcept { return nullptr; }

    // "(x y; w x h)" with two decimals.
    static CString formatRect(const CLayoutRect& rect);

    bool debug = false; // the view's "debug" attribute
    CString name;       // the view's full name
};

} // namespace zel
