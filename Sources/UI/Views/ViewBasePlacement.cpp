/*
 * Implements the placement layer of a view. At init it creates the view's layout area, either as a
 * root or inside the parent's area, and derives the unclip level, the dynamic flag and the z-index
 * from attributes and the parent. It keeps opacity products up to date down the tree and queues
 * redraws on the area's engine. It also turns attributes into area settings, many of them through
 * a table of templated setters. The view owns its area, and most setters do nothing while that
 * area is null.
 */
#include "UI/Views/ViewBasePlacement.h"

#include "Core/ProblemLedger.h"
#include "UI/Windows/WindowSharedData.h"

#include <cmath>
#include <new>

namespace zel {

namespace {

// Marks that no explicit target z-index was found; it is the largest uint32 value.
constexpr std::uint32_t kNoZIndex = 4294967295u;
// Topmost views start here, above every order computed from a parent.
constexpr std::uint32_t kTopmostBase = 900000000u;

// A double attribute, or the fallback when the value does not convert.
double readDouble(const CAttrValue& value, double fallback)
{
    // Booleans, integers and doubles convert directly, and strings are parsed. For example, "0.5"
    // gives 0.5, while "abc" and any other type give the fallback.
    switch (value.getType()) {
    case AttributeType::Bool:
    case AttributeType::Double:
    case AttributeType::Int:
        return value.getDouble();
    case AttributeType::String: {
        bool ok = false;
        const double x = value.getString().toDouble(&ok);
        return ok ? x : fallback;
    }
    default:
        return fallback;
    }
}

// Alignment keywords: -1, 0, 1; false for any other text.
bool parseAlignment(const CString& text, const char* low, const char* high, std::int32_t& out)
{
    // out is written only on a match and is left unchanged when false is returned.
    if (text == low)
        out = -1;
    else if (text == "center")
        out = 0;
    else if (text == high)
        out = 1;
    else
        return false;
    return true;
}

double clampUnit(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

// --- The attributes that only hand their value to the area, served by one table

// An area setting from a number: its setter, the number when the value does not convert, and
// whether it is in pixels of the view's scale.
struct CAreaNumberAttr {
    // The area setter that receives the number.
    void (CViewArea::*set)(double);
    double fallback;
    bool scaled;
};

// Ratios fall back to 1 and offsets to 0, minimum ratios to 0.0001; only the scroller sizes are
// multiplied by the view's scale.
constexpr CAreaNumberAttr kMinRatioX { &CViewArea::setMinRatioX, 0.0001, false };
constexpr CAreaNumberAttr kMinRatioY { &CViewArea::setMinRatioY, 0.0001, false };
constexpr CAreaNumberAttr kOffsetX { &CViewArea::setOffsetX, 0.0, false };
constexpr CAreaNumberAttr kOffsetY { &CViewArea::setOffsetY, 0.0, false };
constexpr CAreaNumberAttr kRatioX { &CViewArea::setRatioX, 1.0, false };
constexpr CAreaNumberAttr kRatioY { &CViewArea::setRatioY, 1.0, false };
constexpr CAreaNumberAttr kScrollerWidth { &CViewArea::setScrollerWidth, 0.0, true };
constexpr CAreaNumberAttr kScrollerHeight { &CViewArea::setScrollerHeight, 0.0, true };

// A template over a reference to one of the constants above yields one plain function per entry,
// so each entry fits the setter table. The object must be a CViewBasePlacement, which the
// static_cast assumes.
template <const CAreaNumberAttr& Attr>
[[nodiscard]] CError* setAreaNumber(CObject& object, CAttrValue& value)
{
    CViewArea* area = static_cast<CViewBasePlacement&>(object).area;
    if (!area)
        return nullptr;
    const double number = readDouble(value, Attr.fallback);
    (area->*Attr.set)(Attr.scaled ? number * area->getScale().totalScale : number);
    return nullptr;
}

template <void (CViewArea::*Set)(bool)>
[[nodiscard]] CError* setAreaFlag(CObject& object, CAttrValue& value)
{
    if (CViewArea* area = static_cast<CViewBasePlacement&>(object).area)
        (area->*Set)(value.getBool());
    return nullptr;
}

// An alignment attribute: its keywords of -1 and 1 ("center" is 0), its area setting and the
// message that refuses any other text.
struct CAlignmentAttr {
    const char* low;
    const char* high;
    void (CViewArea::*set)(std::int32_t);
    const char* invalidMessage;
};

constexpr CAlignmentAttr kAlignmentH { "left", "right", &CViewArea::setAlignmentH,
                                       "@zelstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'." };
constexpr CAlignmentAttr kAlignmentV { "top", "bottom", &CViewArea::setAlignmentV,
                                       "@zelstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'." };
constexpr CAlignmentAttr kInlineAlignmentH {
    "left", "right", &CViewArea::setInlineAlignmentH,
    "@zelstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'."
};
constexpr CAlignmentAttr kInlineAlignmentV {
    "top", "bottom", &CViewArea::setInlineAlignmentV,
    "@zelstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'."
};

// Unknown text is refused with the text as %1, and the area is not changed. Valid text is accepted
// without effect while there is no area.
template <const CAlignmentAttr& Attr>
[[nodiscard]] CError* setAlignment(CObject& object, CAttrValue& value)
{
    CViewBasePlacement& view = static_cast<CViewBasePlacement&>(object);
    std::int32_t alignment = 0;
    if (!parseAlignment(value.getString(), Attr.low, Attr.high, alignment))
        return addError(nullptr, ZEL_HERE, view.getFullName(), Attr.invalidMessage, value.getString());
    if (view.area)
        (view.area->*Attr.set)(alignment);
    return nullptr;
}

// Attributes that only hand their value to the area, each served by a template instance.
constexpr CAttrSetter placementSetters[] = {
    { "alignment-h", setAlignment<kAlignmentH> },
    { "alignment-v", setAlignment<kAlignmentV> },
    { "inline-alignment-h", setAlignment<kInlineAlignmentH> },
    { "inline-alignment-v", setAlignment<kInlineAlignmentV> },
    { "is-inline-vertical", setAreaFlag<&CViewArea::setInlineVertical> },
    { "is-new-inline-row", setAreaFlag<&CViewArea::setNewInlineRow> },
    { "min-ratio-x", setAreaNumber<kMinRatioX> },
    { "min-ratio-y", setAreaNumber<kMinRatioY> },
    { "offset-x", setAreaNumber<kOffsetX> },
    { "offset-y", setAreaNumber<kOffsetY> },
    { "ratio-x", setAreaNumber<kRatioX> },
    { "ratio-y", setAreaNumber<kRatioY> },
    { "scroller-width", setAreaNumber<kScrollerWidth> },
    { "scroller-height", setAreaNumber<kScrollerHeight> },
};

} // namespace

// The view owns its area.
CViewBasePlacement::~CViewBasePlacement() { delete area; }

void CViewBasePlacement::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "draw-opacity", CViewBasePlacement, attrDrawOpacity);
    ZEL_ATTR_HANDLER(info, "is-disabled", CViewBasePlacement, attrIsDisabled);
    ZEL_ATTR_HANDLER(info, "is-hidden", CViewBasePlacement, attrIsHidden);
    ZEL_ATTR_HANDLER(info, "is-visible", CViewBasePlacement, attrIsVisible);
    ZEL_ATTR_HANDLER(info, "opacity", CViewBasePlacement, attrOpacity);
    ZEL_ATTR_HANDLER(info, "opaque-border", CViewBasePlacement, attrOpaqueBorder);
    ZEL_ATTR_HANDLER(info, "placement", CViewBasePlacement, attrPlacement);
    ZEL_ATTR_HANDLER(info, "width", CViewBasePlacement, attrWidth);
    ZEL_ATTR_HANDLER(info, "height", CViewBasePlacement, attrHeight);
    addAttrSetters(info, placementSetters);
    addSizeSetters(info);
}

// Views without an area share one static ledger.
CProblemLedger& CViewBasePlacement::problems() const
{
    static CProblemLedger withoutWindow;
    return area ? area->getEngine().problems() : withoutWindow;
}

// The old area is deleted before the new one is built, so after a failure area is null and an
// out-of-memory error is returned. A bad_alloc thrown by the constructor is caught and ends up the
// same way.
CError* CViewBasePlacement::replaceArea(CViewArea* parentArea, bool scrolling)
{
    delete area;
    area = nullptr;
    // Without memory a new area is null, or its constructor throws when its own parts find none.
    try {
        area = new CViewArea(this, parentArea, scrolling);
    } catch (const std::bad_alloc&) {
    }
    if (!area)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CViewBasePlacement_init_OutOfMemory No memory for the view's layout area.");
    return nullptr;
}

// debug and name feed the base's logging handler. The window shared data is looked up for both
// root and child views, and init fails without it.
CError* CViewBasePlacement::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE);
    debug = getAttrBool("debug");
    name = getFullName();

    const bool isRoot = getAttrBool("is-root-view");
    CWindowSharedData* shared = nullptr;
    if (CError* error = findObjectChecked(shared, CString("ui.window-shared-data")))
        return addError(error, ZEL_HERE);

    // A root area has no parent area and does not scroll. Its engine reports shortages into the
    // window's paint problems, and its z-index is 0.
    if (isRoot) {
        if (CError* error = replaceArea(nullptr, false))
            return error;
        area->getEngine().shareShortages(shared->getPaintProblems());
        rootView = this;
        parentView = nullptr;
        decorative = getAttrBool("is-decorative");
        dynamic = 0;
        zIndex = 0;
    } else {
        parentView = asPlacement(getParent());
        if (!parentView)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
        rootView = parentView->rootView;
        // The parent must already have its root view and its area, so it has to be initialized
        // before its children.
        if (!rootView || !parentView->area)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
        scrollable = getAttrBool("is-scrollable");
        if (CError* error = replaceArea(parentView->area, scrollable != 0))
            return error;
        // A nonzero unclip-level wins. Otherwise a positive inherited level grows by one (parent 2
        // gives 3), a negative one is copied, and zero is left as it is.
        if (const std::int32_t level = getAttrInt("unclip-level")) {
            area->setUnclipLevel(level);
        } else {
            const std::int32_t inherited = parentView->area->getUnclipLevel();
            if (inherited > 0)
                area->setUnclipLevel(inherited + 1);
            else if (inherited < 0)
                area->setUnclipLevel(inherited);
        }
        decorative = getAttrBool("is-decorative");
        // Dynamic is inherited from a dynamic parent, but is-force-non-dynamic overrides both.
        dynamic = parentView->dynamic ? 1 : getAttrBool("is-dynamic");
        if (getAttrBool("is-force-non-dynamic"))
            dynamic = 0;
        computeZIndex();
    }
    // The products need parentView, so they are computed last.
    updateEffectiveOpacity();
    updateEffectiveDrawOpacity();
    return nullptr;
}

// Three forms are handled. "topmost N" gives N times 100000 plus 900000000, so "topmost 2" gives
// 900200000. "<offset> <path>" gives the target's z-index plus the offset, and a negative offset
// subtracts through unsigned wraparound. Any other text is added to the parent's base plus the
// parent's child count plus 1000, or 1500 for dynamic views. For example, a static view with "4",
// a non-root parent at 2000 with no base attribute and 3 children gets 3007.
void CViewBasePlacement::computeZIndex()
{
    const CString& text = getAttrString("z-index");
    if (text.length() >= 8 && text.mid(0, 8) == "topmost ") {
        zIndex = std::uint32_t(text.mid(8).toInt(0)) * 100000u + kTopmostBase;
        return;
    }
    std::uint32_t z = kNoZIndex;
    const std::int32_t blank = text.find(CString(" "));
    if (blank >= 0) {
        const CString path = text.mid(blank + 1);
        if (auto* target = asPlacement(findObjectByPath(path))) {
            z = target->zIndex + std::uint32_t(text.mid(0, blank).toInt(0));
        } else {
            static constexpr const char* kNoTarget = "Z-index target not found: %s; the view keeps its own order.";
            problems().logObjectProblem(CProblemKind(kNoTarget, path), CProblemLine(kNoTarget, CUtf8Text(path).text()),
                                        getFullName());
        }
    }
    if (z != kNoZIndex) {
        zIndex = z;
        return;
    }
    const CViewBasePlacement& parent = *parentView;
    std::uint32_t base = std::uint32_t(parent.getAttrInt(dynamic ? "z-index-dynamic-childs" : "z-index-static-childs"));
    // A base attribute of 0 means the parent's own z-index is used as the base.
    if (base == 0)
        base = parent.zIndex;
    const std::uint32_t n = std::uint32_t(parent.getChildCount());
    z = n + base + (dynamic ? 1500u : 1000u) + std::uint32_t(text.toInt(0));
    // Children of the root are spread further apart, by 100000 per child count.
    if (&parent == rootView)
        z += n * 100000u;
    zIndex = z;
}

// Multiplies the view's opacity by every ancestor's, so 0.8 under a parent at 0.5 gives 0.4.
// Children are recomputed only when the product changed, so an unchanged subtree is not walked.
void CViewBasePlacement::updateEffectiveOpacity()
{
    double product = 1.0;
    for (const CViewBasePlacement* view = this; view; view = view->parentView)
        product *= view->opacity;
    const bool changed = !sameLayoutValue(product, effectiveOpacity);
    effectiveOpacity = product;
    if (!changed)
        return;
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        if (auto* child = asPlacement(getChild(i)))
            child->updateEffectiveOpacity();
    }
}

void CViewBasePlacement::updateEffectiveDrawOpacity()
{
    double product = 1.0;
    for (const CViewBasePlacement* view = this; view; view = view->parentView)
        product *= view->drawOpacity;
    const bool changed = !sameLayoutValue(product, effectiveDrawOpacity);
    effectiveDrawOpacity = product;
    if (!changed)
        return;
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        if (auto* child = asPlacement(getChild(i)))
            child->updateEffectiveDrawOpacity();
    }
}

// An equal value changes nothing. Otherwise the products are refreshed and the view is redrawn
// whole.
void CViewBasePlacement::setOpacity(double value)
{
    if (sameLayoutValue(value, opacity))
        return;
    opacity = value;
    updateEffectiveOpacity();
    invalidate();
}

void CViewBasePlacement::setDrawOpacity(double value)
{
    if (sameLayoutValue(value, drawOpacity))
        return;
    drawOpacity = value;
    updateEffectiveDrawOpacity();
    invalidate();
}

// Needs a non-null area; every caller checks for one first.
void CViewBasePlacement::queueRedraw()
{
    area->getEngine().addPendingArea(CLayoutFormulaEngine::RedrawList, area);
}

// Does nothing while drawStamp is negative, without an area, or while the view is not effectively
// visible. Once the whole view is marked dirty, invalidateRect stops collecting rectangles.
void CViewBasePlacement::invalidate()
{
    if (drawStamp < 0 || !area || !area->isEffectivelyVisible())
        return;
    drawStamp = 0;
    wholeViewDirty = 1;
    queueRedraw();
}

// The rectangle is given in view coordinates and stored shifted by the delivered total's origin.
// Sizes under 0.00001 are ignored.
void CViewBasePlacement::invalidateRect(double x, double y, double width, double height)
{
    if (drawStamp < 0 || wholeViewDirty || !area || width < 0.00001 || height < 0.00001)
        return;
    drawStamp = 0;
    const CLayoutRect& total = area->getDeliveredTotal();
    dirtyRects.growToHold(dirtyRectCount);
    dirtyRects[dirtyRectCount++] = CLayoutRect { x + total.x, y + total.y, width, height };
    queueRedraw();
}

// Recurses into every descendant, but a child without an area is skipped together with its own
// descendants.
void CViewBasePlacement::invalidateDescendants()
{
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        auto* child = asPlacement(getChild(i));
        if (!child || !child->area)
            continue;
        if (child->drawStamp >= 0 && child->area->isEffectivelyVisible()) {
            child->drawStamp = 0;
            child->wholeViewDirty = 1;
            child->queueRedraw();
        }
        child->invalidateDescendants();
    }
}

// A repeated value returns early. Otherwise "mouse-exit" runs first so that hover is cleared, then
// the view and its descendants are redrawn, then the disabled-changed chain and the hint follow.
CError* CViewBasePlacement::setDisabled(bool value)
{
    if (disabled == std::uint8_t(value))
        return nullptr;
    disabled = value;
    if (CError* error = runEvent(CString("mouse-exit")))
        return addError(error, ZEL_HERE);
    invalidate();
    invalidateDescendants();
    if (CError* error = onDisabledChanged())
        return addError(error, ZEL_HERE);
    // A disabled view's hint says why it is disabled.
    if (CError* error = refreshHint())
        return addError(error, ZEL_HERE);
    return nullptr;
}

// By default only passes the change on to child views, stopping at the first error.
CError* CViewBasePlacement::onDisabledChanged()
{
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        if (auto* child = asPlacement(getChild(i))) {
            if (CError* error = child->onDisabledChanged())
                return addError(error, ZEL_HERE);
        }
    }
    return nullptr;
}

CError* CViewBasePlacement::updateViewArea()
{
    if (!area)
        return nullptr;
    if (CError* error = area->updateLayout())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Attributes

CError* CViewBasePlacement::attrDrawOpacity(CAttrValue& value)
{
    // A value that does not convert means fully opaque, and the result is clamped to 0..1.
    const double x = clampUnit(readDouble(value, 1.0));
    if (area)
        setDrawOpacity(x);
    return nullptr;
}

CError* CViewBasePlacement::attrOpacity(CAttrValue& value)
{
    double x = 0.0;
    // Text may be a percentage or a plain number. Other values that do not convert give 0.
    if (value.getType() == AttributeType::String) {
        const CString& text = value.getString();
        x = isPercentText(text) ? parsePercent(text) : text.toDouble();
    } else {
        x = readDouble(value, 0.0); // a morph step's double, without a trip through text
    }
    x = clampUnit(x);
    if (area)
        setOpacity(x);
    return nullptr;
}

CError* CViewBasePlacement::attrIsDisabled(CAttrValue& value)
{
    if (!area)
        return nullptr;
    if (CError* error = setDisabled(value.getBool()))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewBasePlacement::attrIsHidden(CAttrValue& value)
{
    const bool hidden = value.getBool();
    // Nothing happens when the visibility already matches. Hiding a non-dynamic view first
    // invalidates the root's sectors under its last total, while that rectangle is still known.
    if (!area || area->isOwnVisible() == !hidden)
        return nullptr;
    if (hidden && !dynamic && rootView)
        rootView->invalidateSectors(area->getDeliveredTotal(), this);
    area->setVisible(!hidden);
    // A weak hide changes visibility without relaying out the area.
    if (getAttrBool("is-weak-hide"))
        return nullptr;
    if (CError* error = refreshViewArea())
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewBasePlacement::attrIsVisible(CAttrValue& value)
{
    const bool visible = value.getBool();
    // Maps onto is-hidden, inverted, so the hiding logic lives in one place.
    if (CError* error = setAttrInt(CString("is-hidden"), visible ? 0 : 1, true))
        return addError(error, ZEL_HERE);
    return nullptr;
}

// names[code - 1] requires the placement codes to run consecutively from PlaceInline, starting at
// 1, in the order of the list. "match" needs placement-match to name a view that has an area, and
// the target is set before the placement.
CError* CViewBasePlacement::attrPlacement(CAttrValue& value)
{
    if (!parentView || !area)
        return nullptr;
    static const char* const names[] = { "inline",   "full",           "top",   "bottom",     "left",       "right",
                                         "overlay",  "window-overlay", "match", "scroller-h", "scroller-v", "scroller-p" };
    const CString& text = value.getString();
    for (std::int32_t code = CViewArea::PlaceInline; code <= CViewArea::PlaceScrollerP; ++code) {
        if (!(text == names[code - 1]))
            continue;
        if (code == CViewArea::PlaceMatch) {
            const CString& matchPath = getAttrString("placement-match");
            auto* target = asPlacement(findObjectByPath(matchPath));
            if (!target || !target->area)
                return addError(nullptr, ZEL_HERE, getFullName(),
                                "@zelstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.", matchPath);
            area->setMatchTarget(target->area);
        }
        area->setPlacement(code);
        return nullptr;
    }
    // Text that matches no name is refused with the text as %1.
    return addError(nullptr, ZEL_HERE, getFullName(),
                    "@zelstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", text);
}

} // namespace zel
