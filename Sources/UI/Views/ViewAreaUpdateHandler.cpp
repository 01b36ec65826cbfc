/*
 * Intersects and compares layout rectangles, and gives views a default geometry handler that
 * writes a log line only while the view's debug flag is set. overlap works on one axis at a time,
 * and intersect runs it on x and then on y.
 */
#include "UI/Views/ViewAreaUpdateHandler.h"

#include "Core/Log.h"
#include "Core/Rounding.h"
#include "UI/Views/LayoutFormulaEngine.h"

#include <cstdint>

namespace zel {

namespace {

// The overlap of two spans; false when it is empty.
bool overlap(double start, double length, double otherStart, double otherLength, double& from, double& size)
{
    // The overlap starts at the later start and ends at the earlier end. Spans 0..10 and 4..20
    // give from 4 and size 6; disjoint spans give a size of zero or less.
    from = start > otherStart ? start : otherStart;
    const double end = otherStart + otherLength < start + length ? otherStart + otherLength : start + length;
    size = end - from;
    return size > 0;
}

} // namespace

void CLayoutRect::intersect(const CLayoutRect& q) noexcept
{
    double left, w, top, h;
    // The y axis is not computed once x fails. A disjoint result keeps its old x and y and only
    // has its size zeroed.
    if (!overlap(x, width, q.x, q.width, left, w) || !overlap(y, height, q.y, q.height, top, h)) {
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
    // Scales to hundredths before formatting, so 3.14159 becomes 314 and is written with two
    // decimals as 3.14.
    auto number = [](double v) { return CString::fromFixed(roundToInt64(v * 100.0), 2); };
    return "(" + number(rect.x) + " " + number(rect.y) + "; " + number(rect.width) + " x " + number(rect.height)
        + ")";
}

CError* CViewAreaUpdateHandler::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (!debug)
        return nullptr;
    // A clip equal to the total, within tolerance, is logged as "no" instead of a second
    // rectangle.
    const CString clipText = clip.sameAs(total) ? CString("no") : formatRect(clip);
    logFormatted("handleViewAreaUpdate \"%s\" Total=%s Clip=%s", name.toNarrow().text(), formatRect(total).text(),
                 clipText.text());
    return nullptr;
}

} // namespace zel
