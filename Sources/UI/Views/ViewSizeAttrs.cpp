// The size and border attributes of views: the border syntax and the size keywords.

#include "Core/Log.h"
#include "Core/StringArray.h"
#include "Core/System.h"
#include "UI/Views/ViewBasePlacement.h"

#include <cmath>

namespace zel {

namespace {

bool isNumberChar(std::uint32_t c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

enum ESide : std::uint8_t { SideLeft = 1, SideTop = 2, SideRight = 4, SideBottom = 8, AllSides = 15 };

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

} // namespace

bool CViewBasePlacement::isPercentText(const CString& text) { return CSystem::matchFileMask(text, "*%"); }

double CViewBasePlacement::parsePercent(const CString& text)
{
    return text.mid(0, std::int32_t(text.length()) - 1).toDouble() * 0.01;
}

void CViewBasePlacement::parseBorder(const CString& text, double& left, double& top, double& right, double& bottom,
                                     bool rounding, bool scaling) const
{
    left = top = right = bottom = 0.0;
    double* const sides[] = { &left, &top, &right, &bottom };
    CStringArray tokens;
    text.split(tokens, ' ', true, true);
    for (std::int32_t t = 0; t < tokens.count(); ++t) {
        const CString& token = tokens[t];
        std::uint8_t flags = 0;
        bool add = false;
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
            CString number = token.mid(std::int32_t(i));
            if (number.charAt(0) == '+')
                number = number.mid(1);
            for (std::uint32_t k = 0; k < number.length(); ++k) {
                if (!isNumberChar(number.charAt(std::int32_t(k)))) {
                    const CString message = CString::concat(CString::concat("Invalid border syntax: '", text), "' (2)");
                    logObjectLine(message.toNarrow().text(), getFullName());
                    return;
                }
            }
            double value = number.toDouble();
            if (!flags)
                flags = AllSides;
            if (scaling)
                value *= totalScale();
            if (rounding)
                value = roundAway(value);
            for (std::int32_t s = 0; s < 4; ++s) {
                if (flags & (1 << s))
                    *sides[s] = add ? *sides[s] + value : value;
            }
            break;
        }
    }
}

CError* CViewBasePlacement::attrInnerBorder(CAttrValue& value)
{
    if (!area)
        return nullptr;
    double l, t, r, b;
    parseBorder(value.getString(), l, t, r, b, false, false);
    area->setInnerBorderLeft(l);
    area->setInnerBorderTop(t);
    area->setInnerBorderRight(r);
    area->setInnerBorderBottom(b);
    return nullptr;
}

CError* CViewBasePlacement::attrOuterBorder(CAttrValue& value)
{
    if (!area)
        return nullptr;
    double l, t, r, b;
    parseBorder(value.getString(), l, t, r, b, true, true);
    area->setOuterBorderLeft(l);
    area->setOuterBorderTop(t);
    area->setOuterBorderRight(r);
    area->setOuterBorderBottom(b);
    return nullptr;
}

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

CError* CViewBasePlacement::attrSpread(CAttrValue& value)
{
    if (!area)
        return nullptr;
    double l, t, r, b;
    parseBorder(value.getString(), l, t, r, b, false, true);
    area->setSpreadLeft(l);
    area->setSpreadTop(t);
    area->setSpreadRight(r);
    area->setSpreadBottom(b);
    return nullptr;
}

CError* CViewBasePlacement::attrCompactWidth(CAttrValue& value)
{
    const CString& text = value.getString();
    if (area && !(text == "auto"))
        area->setCompactWidth(text.toDouble() * totalScale());
    return nullptr;
}

CError* CViewBasePlacement::attrCompactHeight(CAttrValue& value)
{
    const CString& text = value.getString();
    if (area && !(text == "auto"))
        area->setCompactHeight(text.toDouble() * totalScale());
    return nullptr;
}

CError* CViewBasePlacement::attrMinWidth(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getString();
    if (text == "balanced")
        area->setMinWidthBalanced();
    else if (text == "compact")
        area->setMinWidthCompact();
    else if (isPercentText(text))
        area->setMinWidthPercent(parsePercent(text));
    else
        area->setMinWidth(text.toDouble() * totalScale());
    return nullptr;
}

CError* CViewBasePlacement::attrMinHeight(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getString();
    if (text == "balanced")
        area->setMinHeightBalanced();
    else if (text == "compact")
        area->setMinHeightCompact();
    else if (isPercentText(text))
        area->setMinHeightPercent(parsePercent(text));
    else
        area->setMinHeight(text.toDouble() * totalScale());
    return nullptr;
}

CError* CViewBasePlacement::attrMaxWidth(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getString();
    if (isPercentText(text))
        area->setMaxWidthPercent(parsePercent(text));
    else
        area->setMaxWidth(text.toDouble() * totalScale());
    return nullptr;
}

CError* CViewBasePlacement::attrMaxHeight(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const CString& text = value.getString();
    if (isPercentText(text))
        area->setMaxHeightPercent(parsePercent(text));
    else
        area->setMaxHeight(text.toDouble() * totalScale());
    return nullptr;
}

// What differs between "width" and "height".
struct CViewBasePlacement::CSizeAxis {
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

CError* CViewBasePlacement::rewriteInlinePlacement(const char* placementName)
{
    if (!(getAttrString("placement") == "inline"))
        return nullptr;
    if (CError* error = setAttrString(CString("placement"), CString(placementName), true))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewBasePlacement::applySize(const CSizeAxis& axis, const CString& text)
{
    if (!area || area->getPlacement() == CViewArea::PlaceMatch)
        return nullptr;
    if (text.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(), axis.emptyMessage);
    const char* const badWidth = "@zelstr_CViewBasePlacement_attrWidth_BadWidth Invalid width syntax '%1'.";
    switch (text.charAt(0)) {
    case 'f':
        if (!(text == "full-simple"))
            return addError(nullptr, ZEL_HERE, getFullName(), badWidth, text);
        if (CError* error = rewriteInlinePlacement(axis.inlineReplacement))
            return error;
        (area->*axis.fullSimple)();
        return nullptr;
    case 'c': {
        if (text == "compact") {
            (area->*axis.compact)();
            return nullptr;
        }
        if (!CSystem::matchFileMask(text, "compact *%"))
            return addError(nullptr, ZEL_HERE, getFullName(), badWidth, text);
        if (CError* error = rewriteInlinePlacement(axis.inlineReplacement))
            return error;
        CStringArray parts;
        text.split(parts, ' ', false, true);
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
