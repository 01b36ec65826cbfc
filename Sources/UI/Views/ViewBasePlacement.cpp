#include "UI/Views/ViewBasePlacement.h"

#include "Core/Log.h"
#include "UI/Windows/WindowSharedData.h"

#include <cmath>

namespace zel {

namespace {

constexpr std::uint32_t kNoZIndex = 4294967295u;
constexpr std::uint32_t kTopmostBase = 900000000u;

// A double attribute, or the fallback when the value does not convert.
double readDouble(const CAttrValue& value, double fallback)
{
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

} // namespace

CViewBasePlacement::~CViewBasePlacement() { delete area; }

void CViewBasePlacement::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "alignment-h", CViewBasePlacement, attrAlignmentH);
    ZEL_ATTR_HANDLER(info, "alignment-v", CViewBasePlacement, attrAlignmentV);
    ZEL_ATTR_HANDLER(info, "compact-width", CViewBasePlacement, attrCompactWidth);
    ZEL_ATTR_HANDLER(info, "compact-height", CViewBasePlacement, attrCompactHeight);
    ZEL_ATTR_HANDLER(info, "draw-opacity", CViewBasePlacement, attrDrawOpacity);
    ZEL_ATTR_HANDLER(info, "inline-alignment-h", CViewBasePlacement, attrInlineAlignmentH);
    ZEL_ATTR_HANDLER(info, "inline-alignment-v", CViewBasePlacement, attrInlineAlignmentV);
    ZEL_ATTR_HANDLER(info, "inner-border", CViewBasePlacement, attrInnerBorder);
    ZEL_ATTR_HANDLER(info, "is-disabled", CViewBasePlacement, attrIsDisabled);
    ZEL_ATTR_HANDLER(info, "is-hidden", CViewBasePlacement, attrIsHidden);
    ZEL_ATTR_HANDLER(info, "is-inline-vertical", CViewBasePlacement, attrIsInlineVertical);
    ZEL_ATTR_HANDLER(info, "is-new-inline-row", CViewBasePlacement, attrIsNewInlineRow);
    ZEL_ATTR_HANDLER(info, "is-visible", CViewBasePlacement, attrIsVisible);
    ZEL_ATTR_HANDLER(info, "max-width", CViewBasePlacement, attrMaxWidth);
    ZEL_ATTR_HANDLER(info, "max-height", CViewBasePlacement, attrMaxHeight);
    ZEL_ATTR_HANDLER(info, "min-ratio-x", CViewBasePlacement, attrMinRatioX);
    ZEL_ATTR_HANDLER(info, "min-ratio-y", CViewBasePlacement, attrMinRatioY);
    ZEL_ATTR_HANDLER(info, "min-width", CViewBasePlacement, attrMinWidth);
    ZEL_ATTR_HANDLER(info, "min-height", CViewBasePlacement, attrMinHeight);
    ZEL_ATTR_HANDLER(info, "offset-x", CViewBasePlacement, attrOffsetX);
    ZEL_ATTR_HANDLER(info, "offset-y", CViewBasePlacement, attrOffsetY);
    ZEL_ATTR_HANDLER(info, "opacity", CViewBasePlacement, attrOpacity);
    ZEL_ATTR_HANDLER(info, "opaque-border", CViewBasePlacement, attrOpaqueBorder);
    ZEL_ATTR_HANDLER(info, "outer-border", CViewBasePlacement, attrOuterBorder);
    ZEL_ATTR_HANDLER(info, "placement", CViewBasePlacement, attrPlacement);
    ZEL_ATTR_HANDLER(info, "ratio-x", CViewBasePlacement, attrRatioX);
    ZEL_ATTR_HANDLER(info, "ratio-y", CViewBasePlacement, attrRatioY);
    ZEL_ATTR_HANDLER(info, "scroller-width", CViewBasePlacement, attrScrollerWidth);
    ZEL_ATTR_HANDLER(info, "scroller-height", CViewBasePlacement, attrScrollerHeight);
    ZEL_ATTR_HANDLER(info, "spread", CViewBasePlacement, attrSpread);
    ZEL_ATTR_HANDLER(info, "width", CViewBasePlacement, attrWidth);
    ZEL_ATTR_HANDLER(info, "height", CViewBasePlacement, attrHeight);
}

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

    if (isRoot) {
        delete area;
        area = new CViewArea(this, nullptr, false);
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
        if (!rootView)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
        scrollable = getAttrBool("is-scrollable");
        delete area;
        area = new CViewArea(this, parentView->area, scrollable != 0);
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
        dynamic = parentView->dynamic ? 1 : getAttrBool("is-dynamic");
        if (getAttrBool("is-force-non-dynamic"))
            dynamic = 0;
        computeZIndex();
    }
    updateEffectiveOpacity();
    updateEffectiveDrawOpacity();
    return nullptr;
}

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
            const CString message = CString::concat("Z-index target not found: ", path);
            logObjectLine(message.toNarrow().text(), getFullName());
        }
    }
    if (z != kNoZIndex) {
        zIndex = z;
        return;
    }
    const CViewBasePlacement& parent = *parentView;
    std::uint32_t base = std::uint32_t(parent.getAttrInt(dynamic ? "z-index-dynamic-childs" : "z-index-static-childs"));
    if (base == 0)
        base = parent.zIndex;
    const std::uint32_t n = std::uint32_t(parent.getChildCount());
    z = n + base + (dynamic ? 1500u : 1000u) + std::uint32_t(text.toInt(0));
    if (&parent == rootView)
        z += n * 100000u;
    zIndex = z;
}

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

void CViewBasePlacement::queueRedraw()
{
    area->getEngine().addPendingArea(CLayoutFormulaEngine::RedrawList, area);
}

void CViewBasePlacement::invalidate()
{
    if (drawStamp < 0 || !area || !area->isEffectivelyVisible())
        return;
    drawStamp = 0;
    wholeViewDirty = 1;
    queueRedraw();
}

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
    return nullptr;
}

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

CError* CViewBasePlacement::attrAlignmentH(CAttrValue& value)
{
    std::int32_t alignment = 0;
    if (!parseAlignment(value.getString(), "left", "right", alignment))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.",
                        value.getString());
    if (area)
        area->setAlignmentH(alignment);
    return nullptr;
}

CError* CViewBasePlacement::attrAlignmentV(CAttrValue& value)
{
    std::int32_t alignment = 0;
    if (!parseAlignment(value.getString(), "top", "bottom", alignment))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.",
                        value.getString());
    if (area)
        area->setAlignmentV(alignment);
    return nullptr;
}

CError* CViewBasePlacement::attrInlineAlignmentH(CAttrValue& value)
{
    std::int32_t alignment = 0;
    if (!parseAlignment(value.getString(), "left", "right", alignment))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.",
                        value.getString());
    if (area)
        area->setInlineAlignmentH(alignment);
    return nullptr;
}

CError* CViewBasePlacement::attrInlineAlignmentV(CAttrValue& value)
{
    std::int32_t alignment = 0;
    if (!parseAlignment(value.getString(), "top", "bottom", alignment))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.",
                        value.getString());
    if (area)
        area->setInlineAlignmentV(alignment);
    return nullptr;
}

CError* CViewBasePlacement::attrDrawOpacity(CAttrValue& value)
{
    const double x = clampUnit(readDouble(value, 1.0));
    if (area)
        setDrawOpacity(x);
    return nullptr;
}

CError* CViewBasePlacement::attrOpacity(CAttrValue& value)
{
    double x = 0.0;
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
    if (!area || area->isOwnVisible() == !hidden)
        return nullptr;
    if (hidden && !dynamic && rootView)
        rootView->invalidateSectors(area->getDeliveredTotal(), this);
    area->setVisible(!hidden);
    if (getAttrBool("is-weak-hide"))
        return nullptr;
    if (CError* error = refreshViewArea())
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewBasePlacement::attrIsVisible(CAttrValue& value)
{
    const bool visible = value.getBool();
    if (CError* error = setAttrInt(CString("is-hidden"), visible ? 0 : 1, true))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewBasePlacement::attrIsInlineVertical(CAttrValue& value)
{
    if (area)
        area->setInlineVertical(value.getBool());
    return nullptr;
}

CError* CViewBasePlacement::attrIsNewInlineRow(CAttrValue& value)
{
    if (area)
        area->setNewInlineRow(value.getBool());
    return nullptr;
}

CError* CViewBasePlacement::attrMinRatioX(CAttrValue& value)
{
    if (area)
        area->setMinRatioX(readDouble(value, 0.0001));
    return nullptr;
}

CError* CViewBasePlacement::attrMinRatioY(CAttrValue& value)
{
    if (area)
        area->setMinRatioY(readDouble(value, 0.0001));
    return nullptr;
}

CError* CViewBasePlacement::attrRatioX(CAttrValue& value)
{
    if (area)
        area->setRatioX(readDouble(value, 1.0));
    return nullptr;
}

CError* CViewBasePlacement::attrRatioY(CAttrValue& value)
{
    if (area)
        area->setRatioY(readDouble(value, 1.0));
    return nullptr;
}

CError* CViewBasePlacement::attrOffsetX(CAttrValue& value)
{
    if (area)
        area->setOffsetX(readDouble(value, 0.0));
    return nullptr;
}

CError* CViewBasePlacement::attrOffsetY(CAttrValue& value)
{
    if (area)
        area->setOffsetY(readDouble(value, 0.0));
    return nullptr;
}

CError* CViewBasePlacement::attrScrollerWidth(CAttrValue& value)
{
    if (area)
        area->setScrollerWidth(readDouble(value, 0.0) * totalScale());
    return nullptr;
}

CError* CViewBasePlacement::attrScrollerHeight(CAttrValue& value)
{
    if (area)
        area->setScrollerHeight(readDouble(value, 0.0) * totalScale());
    return nullptr;
}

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
    return addError(nullptr, ZEL_HERE, getFullName(),
                    "@zelstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", text);
}

} // namespace zel
