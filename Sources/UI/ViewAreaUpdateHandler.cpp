/*
 * Provides rectangle helpers for layout geometry and a debug-only handler that logs each area
 * update. intersect clips a rectangle in place, sameAs compares the four values through
 * sameLayoutValue, and formatRect prints them with two decimals.
 */
#include "UI/ViewAreaUpdateHandler.h"

#include "Core/Log.h"
#include "UI/LayoutFormulaEngine.h"

#include <cstdint>

namespace zel {

void CLayoutRect::intersect(const CLayoutRect& q) noexcept
{
    const double left = x > q.x ? x : q.x;
    const double right = q.x + q.width < x + width ? q.x + q.width : x + width;
    const double w = right - left;
    // With no horizontal overlap, or edges that only touch, the size becomes zero while x and y
    // keep their old values.
    if (w <= 0) {
        width = height = 0.0;
        return;
    }
    const double top = y > q.y ? y : q.y;
    const double bottom = q.y + q.height < y + height ? q.y + q.height : y + height;
    const double h = bottom - top;
    if (h <= 0) {
        width = height = 0.0;
        return;
    }
    *this = { left, top, w, h };
}

bool CLayoutRect::sameAs(const CLayoutRect& other) const noexcept
{
    return sameLayoutValue(x, other.x) && sameLayoutValue(y, other.y) && sameLayoutValue(width, other.width)
        && sameLayoutValue(height, other.height);
}

CString CViewAreaUpdateHandler::formatRect(const CLayoutRect& rect)
{
    // Rounds to hundredths, half away from zero, and prints the result with two decimals: 0.125
    // becomes 12.5, then 13, then 0.13.
    auto number = [](double v) { return CString::fromFixed(std::int64_t(roundHalfAway(v * 100.0)), 2); };
    return "(" + number(rect.x) + " " + number(rect.y) + "; " + number(rect.width) + " x " + number(rect.height)
        + ")";
}

CError* CViewAreaUpdateHandler::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (!debug)
        return nullptr;
    // A clip equal to the total is logged as "no", since nothing is clipped.
    const CString clipText = clip.sameAs(total) ? CString("no") : formatRect(clip);
    logFormatted("handleViewAreaUpdate \"%s\" Total=%s Clip=%s", name.toNarrow().text(), formatRect(total).text(),
                 clipText.text());
    return nullptr;
}

} // namespace zel
