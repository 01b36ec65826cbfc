// The size and border attributes of views: the border syntax and the size keywords.

#include "Core/ClassInfo.h"
#include "Core/Log.h"
#include "Core/ProblemLedger.h"
#include "Core/Rounding.h"
#include "Core/StringArray.h"
#include "Core/System.h"
#include "UI/Views/ViewBasePlacement.h"

#include <cmath>

namespace zel {

namespace {

// Accepts digits, '-' and '.' only; parseBorder strips a leading '+' before this check, so
// exponent forms such as "1e3" are refused.
bool isNumberChar(std::uint32_t c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Each bit matches the position of its side in parseBorder's array (left, top, right, bottom), so
// bit s selects sides[s]; AllSides is the union of the four.
enum ESide : std::uint8_t { SideLeft = 1, SideTop = 2, SideRight = 4, SideBottom = 8, AllSides = 15 };

// Side letters are matched in either case; any other character gives 0, which parseBorder takes as
// the start of the number.
std::uint8_t sideFlag(std::uint32_t c)
{
    switch (c) {
    case 'L': case 'l': return SideLeft;
    case 'T': case 't': return SideTop;
    case 'R': case 'r': return SideRight;
    case 'B': case 'b': return SideBottom;
    default: return 0;
    }
}

// --- The size and border attributes that only hand their value to the area, served by one
// table

// A border attribute: how its numbers are taken and the area's four sides it sets.
struct CBorderAttr {
    // When set, the value is rounded to a whole number after any scaling.
    bool rounding;
    // When set, the value is multiplied by the view's total scale before rounding.
    bool scaling;
    void (CViewArea::*left)(double);
    void (CViewArea::*top)(double);
    void (CViewArea::*right)(double);
    void (CViewArea::*bottom)(double);
};

// Inner borders take their numbers exactly as written: no scale, no rounding.
constexpr CBorderAttr kInnerBorder { false, false, &CViewArea::setInnerBorderLeft, &CViewArea::setInnerBorderTop,
                                     &CViewArea::setInnerBorderRight, &CViewArea::setInnerBorderBottom };
// Outer borders are scaled, then rounded, e.g. "1.5" at scale 2 becomes 3.
constexpr CBorderAttr kOuterBorder { true, true, &CViewArea::setOuterBorderLeft, &CViewArea::setOuterBorderTop,
                                     &CViewArea::setOuterBorderRight, &CViewArea::setOuterBorderBottom };
// Spread is scaled but keeps fractions.
constexpr CBorderAttr kSpread { false, true, &CViewArea::setSpreadLeft, &CViewArea::setSpreadTop,
                                &CViewArea::setSpreadRight, &CViewArea::setSpreadBottom };

// The object is cast without a check, so this setter may only be registered for CViewBasePlacement
// objects; a view with no area ignores the value and reports no error.
template <const CBorderAttr& Attr>
[[nodiscard]] CError* setBorder(CObject& object, CAttrValue& value)
{
    CViewBasePlacement& view = static_cast<CViewBasePlacement&>(object);
    if (!view.area)
        return nullptr;
    // parseBorder zeroes all four sides first, so an empty or fully invalid value sets every side
    // of the area to 0.
    double l, t, r, b;
    view.parseBorder(value.getString(), l, t, r, b, Attr.rounding, Attr.scaling);
    (view.area->*Attr.left)(l);
    (view.area->*Attr.top)(t);
    (view.area->*Attr.right)(r);
    (view.area->*Attr.bottom)(b);
    return nullptr;
}

// The limits of one axis: "min-", "max-" and "compact-" width or height.
struct CLimitAxis {
    // The keyword forms "balanced" and "compact" take no number; the percent forms take a fraction
    // (0.5 for "50%"), the others scaled pixels.
    void (CViewArea::*minBalanced)();
    void (CViewArea::*minCompact)();
    void (CViewArea::*minPercent)(double);
    void (CViewArea::*min)(double);
    void (CViewArea::*maxPercent)(double);
    void (CViewArea::*max)(double);
    void (CViewArea::*compact)(double);
};

// Width and height share the same setter templates; only these method tables differ.
constexpr CLimitAxis kWidthLimits { &CViewArea::setMinWidthBalanced, &CViewArea::setMinWidthCompact,
                                    &CViewArea::setMinWidthPercent,  &CViewArea::setMinWidth,
                                    &CViewArea::setMaxWidthPercent,  &CViewArea::setMaxWidth,
                                    &CViewArea::setCompactWidth };
constexpr CLimitAxis kHeightLimits { &CViewArea::setMinHeightBalanced, &CViewArea::setMinHeightCompact,
                                     &CViewArea::setMinHeightPercent,  &CViewArea::setMinHeight,
                                     &CViewArea::setMaxHeightPercent,  &CViewArea::setMaxHeight,
                                     &CViewArea::setCompactHeight };

double scaleOf(const CViewArea& area) { return area.getScale().totalScale; }

// "balanced", "compact", "N%" or pixels of the view's scale.
template <const CLimitAxis& Axis>
[[nodiscard]] CError* setMinSize(CObject& object, CAttrValue& value)
{
    // Keywords are tested before the percent form; any other text is read as a number times the
    // scale, e.g. "10" at scale 1.5 sets 15.
    CViewArea* area = static_cast<CViewBasePlacement&>(object).area;
    if (!area)
        return nullptr;
    const CString& text = value.getString();
    if (text == "balanced")
        (area->*Axis.minBalanced)();
    else if (text == "compact")
        (area->*Axis.minCompact)();
    else if (CViewBasePlacement::isPercentText(text))
        (area->*Axis.minPercent)(CViewBasePlacement::parsePercent(text));
    else
        (area->*Axis.min)(text.toDouble() * scaleOf(*area));
    return nullptr;
}

// "N%" or pixels of the view's scale.
template <const CLimitAxis& Axis>
[[nodiscard]] CError* setMaxSize(CObject& object, CAttrValue& value)
{
    // Unlike the minimum, the maximum has no keyword forms.
    CViewArea* area = static_cast<CViewBasePlacement&>(object).area;
    if (!area)
        return nullptr;
    const CString& text = value.getString();
    if (CViewBasePlacement::isPercentText(text))
        (area->*Axis.maxPercent)(CViewBasePlacement::parsePercent(text));
    else
        (area->*Axis.max)(text.toDouble() * scaleOf(*area));
    return nullptr;
}

// Pixels of the view's scale; "auto" leaves the compact size as it is.
template <const CLimitAxis& Axis>
[[nodiscard]] CError* setCompactSize(CObject& object, CAttrValue& value)
{
    // Both a missing area and "auto" leave the area unchanged.
    CViewArea* area = static_cast<CViewBasePlacement&>(object).area;
    const CString& text = value.getString();
    if (area && !(text == "auto"))
        (area->*Axis.compact)(text.toDouble() * scaleOf(*area));
    return nullptr;
}

// Each entry binds an attribute name to its setter; addSizeSetters registers the whole table.
constexpr CAttrSetter sizeSetters[] = {
    { "compact-width", setCompactSize<kWidthLimits> },
    { "compact-height", setCompactSize<kHeightLimits> },
    { "inner-border", setBorder<kInnerBorder> },
    { "max-width", setMaxSize<kWidthLimits> },
    { "max-height", setMaxSize<kHeightLimits> },
    { "min-width", setMinSize<kWidthLimits> },
    { "min-height", setMinSize<kHeightLimits> },
    { "outer-border", setBorder<kOuterBorder> },
    { "spread", setBorder<kSpread> },
};

} // namespace

void CViewBasePlacement::addSizeSetters(ClassInfo& info) { addAttrSetters(info, sizeSetters); }

// The mask "*%" matches any text that ends with '%'.
bool CViewBasePlacement::isPercentText(const CString& text) { return CSystem::matchFileMask(text, "*%"); }

// Drops the final '%' and divides by 100: "50%" gives 0.5.
double CViewBasePlacement::parsePercent(const CString& text)
{
    return text.mid(0, std::int32_t(text.length()) - 1).toDouble() * 0.01;
}

// Each space-separated token is an optional prefix of '*' and side letters, in any order, then a
// number; '*' adds to the side instead of replacing it. For "4 *L2 T1", all sides become 4, then
// left 6 and top 1.
void CViewBasePlacement::parseBorder(const CString& text, double& left, double& top, double& right, double& bottom,
                                     bool rounding, bool scaling) const
{
    left = top = right = bottom = 0.0;
    double* const sides[] = { &left, &top, &right, &bottom };
    CStringArray tokens;
    text.split(tokens, ' ', true, true);
    // Side flags and the add mode apply only to the token that holds them.
    for (std::int32_t t = 0; t < tokens.count(); ++t) {
        const CString& token = tokens[t];
        std::uint8_t flags = 0;
        bool add = false;
        // A token of letters and '*' with no number sets nothing.
        for (std::uint32_t i = 0; i < token.length(); ++i) {
            const std::uint32_t c = token.charAt(std::int32_t(i));
            if (c == '*') {
                add = true;
                continue;
            }
            if (const std::uint8_t side = sideFlag(c)) {
                flags |= side;
                continue;
            }
            // The first character that is neither '*' nor a side letter starts the number, which
            // runs to the end of the token.
            CString number = token.mid(std::int32_t(i));
            if (number.charAt(0) == '+')
                number = number.mid(1);
            for (std::uint32_t k = 0; k < number.length(); ++k) {
                // On a bad character the problem is logged and parsing stops; sides set by earlier
                // tokens keep their values.
                if (!isNumberChar(number.charAt(std::int32_t(k)))) {
                    static constexpr const char* kBadBorder = "Invalid border syntax: '%s'; the rest of it is left out.";
                    problems().logObjectProblem(CProblemKind(kBadBorder, text), CProblemLine(kBadBorder, CUtf8Text(text).text()),
                                                getFullName());
                    return;
                }
            }
            double value = number.toDouble();
            // A number with no side letters applies to all four sides.
            if (!flags)
                flags = AllSides;
            if (scaling)
                value *= totalScale();
            if (rounding)
                value = roundToWhole(value);
            // Bit s of the flags selects sides[s], following the ESide order.
            for (std::int32_t s = 0; s < 4; ++s) {
                if (flags & (1 << s))
                    *sides[s] = add ? *sides[s] + value : value;
            }
            // A token's number ends the token; the outer loop moves to the next one.
            break;
        }
    }
}

// An empty value turns the opaque border off; any other value turns it on with unscaled, unrounded
// numbers.
CError* CViewBasePlacement::attrOpaqueBorder(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getString();
    if (text.isEmpty()) {
        area->setOpaqueBorder(false, 0.0, 0.0, 0.0, 0.0);
        return nullptr;
    }
    double l, t, r, b;
    parseBorder(text, l, t, r, b, false, false);
    area->setOpaqueBorder(true, l, t, r, b);
    return nullptr;
}

// What differs between "width" and "height".
struct CViewBasePlacement::CSizeAxis {
    // Width uses "top" and height "left", as given in attrWidth and attrHeight.
    const char* inlineReplacement; // the placement an inline view takes for proportional sizes
    const char* emptyMessage;
    const char* badCompactMessage;
    void (CViewArea::*fullSimple)();
    void (CViewArea::*compact)();
    void (CViewArea::*compactRatio)(double);
    void (CViewArea::*balanced)();
    void (CViewArea::*percent)(double);
    void (CViewArea::*absolute)(double);
};

// Acts only when the placement is exactly "inline"; any other placement is left alone.
CError* CViewBasePlacement::rewriteInlinePlacement(const char* placementName)
{
    if (!(getAttrString("placement") == "inline"))
        return nullptr;
    if (CError* error = setAttrString(CString("placement"), CString(placementName), true))
        return addError(error, ZEL_HERE);
    return nullptr;
}

// The text is dispatched on its first character; a view placed with PlaceMatch ignores width and
// height entirely, and an empty value is an error.
CError* CViewBasePlacement::applySize(const CSizeAxis& axis, const CString& text)
{
    if (!area || area->getPlacement() == CViewArea::PlaceMatch)
        return nullptr;
    if (text.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(), axis.emptyMessage);
    // Height errors of this kind also use this width message.
    const char* const badWidth = "@zelstr_CViewBasePlacement_attrWidth_BadWidth Invalid width syntax '%1'.";
    switch (text.charAt(0)) {
    case 'f':
        if (!(text == "full-simple"))
            return addError(nullptr, ZEL_HERE, getFullName(), badWidth, text);
        // The placement is rewritten before the size is set; if that fails, the size stays
        // unchanged.
        if (CError* error = rewriteInlinePlacement(axis.inlineReplacement))
            return error;
        (area->*axis.fullSimple)();
        return nullptr;
    case 'c': {
        if (text == "compact") {
            (area->*axis.compact)();
            return nullptr;
        }
        // Accepts "compact" followed by a space and a text ending in '%', e.g. "compact 50%".
        if (!CSystem::matchFileMask(text, "compact *%"))
            return addError(nullptr, ZEL_HERE, getFullName(), badWidth, text);
        if (CError* error = rewriteInlinePlacement(axis.inlineReplacement))
            return error;
        CStringArray parts;
        text.split(parts, ' ', false, true);
        // "compact 1 50%" splits into three parts and is refused with the axis's own message;
        // "compact 50%" sets a ratio of 0.5.
        if (parts.count() != 2)
            return addError(nullptr, ZEL_HERE, getFullName(), axis.badCompactMessage, text);
        (area->*axis.compactRatio)(parsePercent(parts[1]));
        return nullptr;
    }
    case 'b':
        if (!(text == "balanced"))
            return addError(nullptr, ZEL_HERE, getFullName(), badWidth, text);
        (area->*axis.balanced)();
        return nullptr;
    // Any other first character is read as a percent or a number: "25%" gives 0.25, "120" at scale
    // 2 gives 240.
    default:
        if (isPercentText(text))
            (area->*axis.percent)(parsePercent(text));
        else
            (area->*axis.absolute)(text.toDouble() * totalScale());
        return nullptr;
    }
}

CError* CViewBasePlacement::attrWidth(CAttrValue& value)
{
    // Built once on first use and shared by every call.
    static const CSizeAxis width { "top",
                                   "@zelstr_CViewBasePlacement_attrWidth_EmptyWidth Width cannot be empty.",
                                   "@zelstr_CViewBasePlacement_attrWidth_BadCompactWidth Invalid compact width syntax '%1'.",
                                   &CViewArea::setWidthFullSimple,
                                   &CViewArea::setWidthCompact,
                                   &CViewArea::setWidthCompactRatio,
                                   &CViewArea::setWidthBalanced,
                                   &CViewArea::setWidthPercent,
                                   &CViewArea::setWidth };
    return applySize(width, value.getString());
}

CError* CViewBasePlacement::attrHeight(CAttrValue& value)
{
    // Mirrors the width table with the height setters and messages.
    static const CSizeAxis height { "left",
                                    "@zelstr_CViewBasePlacement_attrHeight_EmptyHeight Height cannot be empty.",
                                    "@zelstr_CViewBasePlacement_attrWidth_BadCompactHeight Invalid compact height syntax '%1'.",
                                    &CViewArea::setHeightFullSimple,
                                    &CViewArea::setHeightCompact,
                                    &CViewArea::setHeightCompactRatio,
                                    &CViewArea::setHeightBalanced,
                                    &CViewArea::setHeightPercent,
                                    &CViewArea::setHeight };
    return applySize(height, value.getString());
}

} // namespace zel
