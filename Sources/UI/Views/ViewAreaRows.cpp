// Inline rows of an area's children and the area's automatic compact size.
#include "UI/Views/ViewArea.h"

#include <initializer_list>

namespace zel {

namespace {

// Pushes the variables as a chain of sums; with `continues` the first is added to the value
// already on the stack too.
void appendSum(CLayoutFormula& f, bool continues, std::initializer_list<std::int32_t> variables)
{
    // Example: {a, b, c} pushes a b + c + when continues is false, and a + b + c + when it is
    // true.
    for (const std::int32_t v : variables) {
        f.pushVar(v);
        if (continues)
            f.op(ELayoutOp::Add);
        continues = true;
    }
}

// Balanced and percentage sizes depend on the parent's room; compact sizes built from them
// would depend on themselves.
bool followsParent(std::int32_t kind)
{
    return kind == CViewArea::SizeBalanced || kind == CViewArea::SizePercent;
}

} // namespace

// Releases the four engine variables of each row record so a rebuild does not leak them.
void CViewArea::releaseRowRecords()
{
    for (std::int32_t r = 0; r < rowCount; ++r) {
        engine->releaseVariable(rows[r].mainExtent);
        engine->releaseVariable(rows[r].fixedMainExtent);
        engine->releaseVariable(rows[r].crossExtent);
        engine->releaseVariable(rows[r].fixedCrossExtent);
    }
    rowCount = 0;
}

// Rows are index ranges from first to last, and each range may contain non-inline children, which
// every reader skips.
void CViewArea::buildInlineRows()
{
    releaseRowRecords();
    bool newRow = true;
    std::int32_t first = -1;
    std::int32_t last = -1;
    for (std::int32_t i = 0; i < childCount; ++i) {
        const CViewArea& c = *children[i];
        // The break is noted before the isInline test, so a break asked for by a child that
        // isInline rejects applies to the next inline child.
        if (c.newInlineRow && c.placement == PlaceInline)
            newRow = true;
        if (!c.isInline())
            continue;
        if (newRow) {
            if (first >= 0)
                buildRowRecord(first, last);
            first = i;
            newRow = false;
        } else if (first < 0) {
            first = i;
        }
        last = i;
    }
    if (first >= 0)
        buildRowRecord(first, last);
}

// The main extent is the sum of the outer main sizes. The cross extent is the largest outer cross
// size. The fixed variants leave out children whose size follows the parent.
void CViewArea::buildRowRecord(std::int32_t first, std::int32_t last)
{
    const CAxis& main = mainAxis();
    const CAxis& cross = crossAxis();
    CLayoutFormula mainExtent;
    CLayoutFormula fixedMainExtent;
    CLayoutFormula crossExtent;
    CLayoutFormula fixedCrossExtent;
    std::int32_t crossItems = 0;
    std::int32_t fixedCrossItems = 0;
    for (std::int32_t i = first; i <= last; ++i) {
        const CViewArea& c = *children[i];
        if (!c.isInline())
            continue;
        const auto& v = c.variables;
        // The sum continues only once the formula holds a term, so the first child starts the
        // chain.
        appendSum(mainExtent, mainExtent.length() > 0, { v[main.size], v[main.startBorder], v[main.endBorder] });
        if (!followsParent(c.*main.kind))
            appendSum(fixedMainExtent, fixedMainExtent.length() > 0,
                      { v[main.size], v[main.startBorder], v[main.endBorder] });
        // Each child's cross term is a separate item for appendMaxN, so it is never added to the
        // others.
        appendSum(crossExtent, false, { v[cross.size], v[cross.startBorder], v[cross.endBorder] });
        ++crossItems;
        if (!followsParent(c.*cross.kind)) {
            appendSum(fixedCrossExtent, false, { v[cross.size], v[cross.startBorder], v[cross.endBorder] });
            ++fixedCrossItems;
        }
    }
    appendMaxN(crossExtent, crossItems);
    appendMaxN(fixedCrossExtent, fixedCrossItems);

    rows.growToHold(rowCount);
    CRowRecord& row = rows[rowCount++];
    const double* unused;
    row.first = first;
    row.last = last;
    // Each of the four extents becomes an engine variable with its own formula, so placement
    // formulas can refer to it and follow later changes.
    row.mainExtent = engine->createVariable(this, unused);
    row.fixedMainExtent = engine->createVariable(this, unused);
    row.crossExtent = engine->createVariable(this, unused);
    row.fixedCrossExtent = engine->createVariable(this, unused);
    engine->setFormula(row.mainExtent, mainExtent);
    engine->setFormula(row.fixedMainExtent, fixedMainExtent);
    engine->setFormula(row.crossExtent, crossExtent);
    engine->setFormula(row.fixedCrossExtent, fixedCrossExtent);
}

// An area without rows yields the constant 0 and false, so callers can tell that there is no
// inline content.
bool CViewArea::appendRowsMaxMain(CLayoutFormula& f, bool fixed) const
{
    f.clear();
    if (rowCount == 0) {
        f.pushConst(*engine, 0.0);
        return false;
    }
    for (std::int32_t r = 0; r < rowCount; ++r)
        f.pushVar(fixed ? rows[r].fixedMainExtent : rows[r].mainExtent);
    appendMaxN(f, rowCount);
    return true;
}

bool CViewArea::appendRowsSumCross(CLayoutFormula& f, bool fixed) const
{
    f.clear();
    if (rowCount == 0) {
        f.pushConst(*engine, 0.0);
        return false;
    }
    for (std::int32_t r = 0; r < rowCount; ++r) {
        f.pushVar(fixed ? rows[r].fixedCrossExtent : rows[r].crossExtent);
        if (r > 0)
            f.op(ELayoutOp::Add);
    }
    return true;
}

// The compact size on one axis: the chain of rows and the docked children that lie along the
// axis, or the largest docked child across it, whichever is larger.
void CViewArea::buildCompactSize(const CAxis& axis)
{
    // With no children, the compact size is a plain value of 0, not a formula.
    if (childCount == 0) {
        engine->setValue(variables[axis.compact], 0.0);
        return;
    }
    const bool horizontal = &axis == &kHorizontal;
    CLayoutFormula f;
    // On the main axis the widest row counts; across it, the rows stack and their extents add up.
    const bool hasRows = &mainAxis() == &axis ? appendRowsMaxMain(f, true) : appendRowsSumCross(f, true);

    // Without inline content the last docked child stands in for the centre.
    const CViewArea* centre = nullptr;
    if (!hasRows) {
        // The last visible docked child is added to the chain even when it is docked across the
        // axis.
        for (std::int32_t i = childCount - 1; i >= 0 && !centre; --i) {
            if (children[i]->effectiveVisible && children[i]->isDocked())
                centre = children[i];
        }
    }
    // The along and across tests rely on PlaceRight following PlaceLeft and PlaceBottom following
    // PlaceTop.
    const std::int32_t alongFirst = horizontal ? PlaceLeft : PlaceTop;
    const std::int32_t acrossFirst = horizontal ? PlaceTop : PlaceLeft;
    auto appendTerm = [&](const CViewArea& c, bool continues) {
        const auto& v = c.variables;
        const std::int32_t kind = c.*axis.kind;
        // Compact-ratio and full-simple children count their own compact size plus their inner
        // borders, not their size, whose formula reads the parent's compact size or room.
        if (kind == SizeCompactRatio || kind == SizeFullSimple)
            appendSum(f, continues, { v[axis.compact], v[axis.innerStart], v[axis.innerEnd] });
        else
            appendSum(f, continues, { v[axis.size] });
        appendSum(f, true, { v[axis.startBorder], v[axis.endBorder] });
    };
    for (std::int32_t i = 0; i < childCount; ++i) {
        const CViewArea& c = *children[i];
        if (!c.effectiveVisible || followsParent(c.*axis.kind))
            continue;
        const bool along = c.placement == PlaceFull || c.placement == alongFirst || c.placement == alongFirst + 1;
        if (along || &c == centre)
            appendTerm(c, true);
    }
    // The chain is the first item of the maximum. Example, horizontal: rows 100 wide, a left child
    // of 50 and a top child of 200 give max(150, 200) = 200.
    std::int32_t items = 1;
    for (std::int32_t i = 0; i < childCount; ++i) {
        const CViewArea& c = *children[i];
        if (!c.effectiveVisible || followsParent(c.*axis.kind))
            continue;
        if (c.placement == acrossFirst || c.placement == acrossFirst + 1) {
            appendTerm(c, false);
            ++items;
        }
    }
    appendMaxN(f, items);
    setFormula(axis.compact, f);
}

} // namespace zel
