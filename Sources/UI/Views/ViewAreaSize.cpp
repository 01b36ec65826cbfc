// The size formulas of an area: width, height and their limits by size kind.
#include "UI/Views/ViewArea.h"

#include <cmath>

namespace zel {

namespace {

constexpr double kEpsilon = CLayoutFormulaEngine::kChangeTolerance;

// The tolerance is relative and absolute, so ratios that differ from 1 only by rounding count as
// 1.
bool isOne(double r) { return std::fabs(r - 1.0) <= std::fabs(r) * kEpsilon + kEpsilon; }

// Example: 1.5 becomes 1 and -0.2 becomes 0.
double clampRatio(double r) { return std::fmin(std::fmax(r, 0.0), 1.0); }

} // namespace

// W / N - OL - OR (W while N is 0): the share of the parent's room.
void CViewArea::appendBalancedRoom(CLayoutFormula& f, const CAxis& axis) const
{
    // Example: available 600, three balanced siblings and borders of 2 and 2 give 600 / 3 - 4 =
    // 196.
    f.pushVar(variables[axis.available])
        .pushVar(parent->variables[BalancedCount])
        .pushVar(variables[axis.available])
        .op(ELayoutOp::DivOr)
        .pushVar(variables[axis.startBorder])
        .op(ELayoutOp::Sub)
        .pushVar(variables[axis.endBorder])
        .op(ELayoutOp::Sub);
}

// CW + IL + IR (+ SW): what the content needs.
void CViewArea::appendCompactNeed(CLayoutFormula& f, const CAxis& axis) const
{
    f.pushVar(variables[axis.compact])
        .pushVar(variables[axis.innerStart])
        .op(ELayoutOp::Add)
        .pushVar(variables[axis.innerEnd])
        .op(ELayoutOp::Add);
    if (scrolling)
        f.pushVar(variables[axis.scroller]).op(ELayoutOp::Add);
}

void CViewArea::appendClampToLimits(CLayoutFormula& f, const CAxis& axis) const
{
    // Clamps the value on top of the stack between the minimum and maximum variables of the axis.
    f.pushVar(variables[axis.minimum]).pushVar(variables[axis.maximum]).op(ELayoutOp::Clamp);
}

// The root's size is a whole number of device pixels.
void CViewArea::appendPixelSnap(CLayoutFormula& f) const
{
    if (parent)
        return;
    // Example: a pixel scale of 0.5 turns 100.3 into round(200.6) * 0.5 = 100.5.
    f.pushVar(scaleVariablePixel)
        .op(ELayoutOp::Div)
        .op(ELayoutOp::Round)
        .pushVar(scaleVariablePixel)
        .op(ELayoutOp::Mul);
}

void CViewArea::buildSize(const CAxis& axis, ESizeKind kind, double amount)
{
    // On this early return, and for unknown kinds, the size kind stays as it was and no formula is
    // set.
    if (kind == SizeCompactRatio && !parent)
        return; // reads the parent's compact size
    CLayoutFormula f;
    bool round = true;
    switch (kind) {
    case SizeBalanced:
        if (parent)
            appendBalancedRoom(f, axis);
        else
            f.pushConst(*engine, 0.0);
        appendClampToLimits(f, axis);
        break;
    case SizeCompact:
        appendCompactNeed(f, axis);
        appendClampToLimits(f, axis);
        appendPixelSnap(f);
        break;
    case SizeCompactRatio:
        // The larger of the parent's compact size and the room inside the borders, scaled by the
        // ratio.
        f.pushVar(parent->variables[axis.compact])
            .pushVar(variables[axis.available])
            .pushVar(variables[axis.startBorder])
            .op(ELayoutOp::Sub)
            .pushVar(variables[axis.endBorder])
            .op(ELayoutOp::Sub)
            .op(ELayoutOp::Max);
        // A ratio other than 1 leaves the result unrounded.
        round = isOne(amount);
        if (!round)
            f.pushConst(*engine, amount).op(ELayoutOp::Mul);
        appendClampToLimits(f, axis);
        break;
    case SizeFullSimple:
        f.pushVar(variables[axis.available])
            .pushVar(variables[axis.startBorder])
            .op(ELayoutOp::Sub)
            .pushVar(variables[axis.endBorder])
            .op(ELayoutOp::Sub);
        if (scrolling)
            f.pushVar(variables[axis.scroller]).op(ELayoutOp::Add);
        appendClampToLimits(f, axis);
        break;
    case SizeAbsolute:
        if (!parent) {
            // The root's requested size is also its window size until the first delivery.
            (&axis == &kHorizontal ? deliveredClip.width : deliveredClip.height) = amount;
        }
        // Negative amounts become 0; the constant is divided by scaleValue() and multiplied by the
        // scale variable, so the size follows later scale changes.
        f.pushConst(*engine, std::fmax(amount, 0.0) / scaleValue()).pushVar(scaleVariableTotal).op(ELayoutOp::Mul);
        appendClampToLimits(f, axis);
        appendPixelSnap(f);
        break;
    case SizePercent: {
        // Example: available 400, 0.25 and borders of 2 and 2 give 400 * 0.25 - 4 = 96.
        const double q = clampRatio(amount);
        f.pushVar(variables[axis.available]);
        if (!isOne(q))
            f.pushConst(*engine, q).op(ELayoutOp::Mul);
        f.pushVar(variables[axis.startBorder])
            .op(ELayoutOp::Sub)
            .pushVar(variables[axis.endBorder])
            .op(ELayoutOp::Sub);
        appendClampToLimits(f, axis);
        break;
    }
    default:
        return;
    }
    if (round)
        f.op(ELayoutOp::Round);
    // The kind is recorded only after a formula was built, so it always matches the formula set
    // next.
    this->*axis.kind = kind;
    setFormula(axis.size, f);
}

// Limits are the size terms without clamping and rounding; absolute limits are lengths.
void CViewArea::buildLimit(const CAxis& axis, ESizeKind kind, double amount, std::int32_t target)
{
    // Unlike buildSize, the limit kind is recorded before the switch, even for kinds that then
    // return without a formula.
    this->*(target == axis.minimum ? axis.minKind : axis.maxKind) = kind;
    CLayoutFormula f;
    switch (kind) {
    case SizeBalanced:
        // At the root no balanced term is pushed, so the limit gets an empty formula.
        if (parent)
            appendBalancedRoom(f, axis);
        break;
    case SizeCompact:
        appendCompactNeed(f, axis);
        break;
    case SizeAbsolute:
        // Absolute limits take the setLength path instead of a formula; negative amounts become 0.
        setLength(target, true, true, std::fmax(amount, 0.0));
        return;
    case SizePercent:
        f.pushVar(variables[axis.available])
            .pushConst(*engine, clampRatio(amount))
            .op(ELayoutOp::Mul)
            .pushVar(variables[axis.startBorder])
            .op(ELayoutOp::Sub)
            .pushVar(variables[axis.endBorder])
            .op(ELayoutOp::Sub);
        break;
    default:
        return;
    }
    setFormula(target, f);
}

// Each setter only picks the axis and kind. Balanced and compact limits exist only as minimums;
// maximums are absolute or percentages.
void CViewArea::setWidthBalanced() { buildSize(kHorizontal, SizeBalanced, 0.0); }
void CViewArea::setWidthCompact() { buildSize(kHorizontal, SizeCompact, 0.0); }
void CViewArea::setWidthCompactRatio(double ratio) { buildSize(kHorizontal, SizeCompactRatio, ratio); }
void CViewArea::setWidthFullSimple() { buildSize(kHorizontal, SizeFullSimple, 0.0); }
void CViewArea::setWidth(double pixels) { buildSize(kHorizontal, SizeAbsolute, pixels); }
void CViewArea::setWidthPercent(double ratio) { buildSize(kHorizontal, SizePercent, ratio); }
void CViewArea::setMinWidthBalanced() { buildLimit(kHorizontal, SizeBalanced, 0.0, MinWidth); }
void CViewArea::setMinWidthCompact() { buildLimit(kHorizontal, SizeCompact, 0.0, MinWidth); }
void CViewArea::setMinWidth(double pixels) { buildLimit(kHorizontal, SizeAbsolute, pixels, MinWidth); }
void CViewArea::setMinWidthPercent(double ratio) { buildLimit(kHorizontal, SizePercent, ratio, MinWidth); }
void CViewArea::setMaxWidth(double pixels) { buildLimit(kHorizontal, SizeAbsolute, pixels, MaxWidth); }
void CViewArea::setMaxWidthPercent(double ratio) { buildLimit(kHorizontal, SizePercent, ratio, MaxWidth); }

void CViewArea::setHeightBalanced() { buildSize(kVertical, SizeBalanced, 0.0); }
void CViewArea::setHeightCompact() { buildSize(kVertical, SizeCompact, 0.0); }
void CViewArea::setHeightCompactRatio(double ratio) { buildSize(kVertical, SizeCompactRatio, ratio); }
void CViewArea::setHeightFullSimple() { buildSize(kVertical, SizeFullSimple, 0.0); }
void CViewArea::setHeight(double pixels) { buildSize(kVertical, SizeAbsolute, pixels); }
void CViewArea::setHeightPercent(double ratio) { buildSize(kVertical, SizePercent, ratio); }
void CViewArea::setMinHeightBalanced() { buildLimit(kVertical, SizeBalanced, 0.0, MinHeight); }
void CViewArea::setMinHeightCompact() { buildLimit(kVertical, SizeCompact, 0.0, MinHeight); }
void CViewArea::setMinHeight(double pixels) { buildLimit(kVertical, SizeAbsolute, pixels, MinHeight); }
void CViewArea::setMinHeightPercent(double ratio) { buildLimit(kVertical, SizePercent, ratio, MinHeight); }
void CViewArea::setMaxHeight(double pixels) { buildLimit(kVertical, SizeAbsolute, pixels, MaxHeight); }
void CViewArea::setMaxHeightPercent(double ratio) { buildLimit(kVertical, SizePercent, ratio, MaxHeight); }

} // namespace zel
