/*
 * Draws one element of a parameter as a single line of glyphs from a font object and lets the user
 * edit it without a text view. The "title" attribute carries the edit text, and layoutText turns
 * it into per-character x positions. prepare turns those positions into tinted glyph images, and
 * draw blits them inside the content area along with the caret or selection. The single proxy
 * child registers itself before "element" picks the value; edits go back to it when focus leaves
 * or on paste. Focus moves through a tab group, follows the window's cursor timer and may open a
 * virtual keyboard.
 */
#include "UI/Controls/ReadOuts/CReadOutAlt.h"

#include "Core/Log.h"
#include "Other/Font.h"
#include "Other/GfxRounding.h"
#include "Other/ImageLayer.h"
#include "Platform/Clipboard.h"
#include "UI/Binding/UIParam.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Controls/ReadOuts/ReadOutProxy.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Resources/FontObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CaptionRenderer.h"
#include "UI/Text/TabGroup.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/GlobalSettings.h"

#include <cmath>

namespace zel {

void CReadOutAlt::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "element", CReadOutAlt, attrElement);
    ZEL_ATTR_HANDLER(info, "font-name", CReadOutAlt, attrFontName);
    ZEL_ATTR_HANDLER(info, "text-alignment", CReadOutAlt, attrTextAlignment);
    ZEL_ATTR_HANDLER(info, "text-alignment-v", CReadOutAlt, attrTextAlignmentV);
    ZEL_ATTR_HANDLER(info, "text-color", CReadOutAlt, attrTextColor);
    ZEL_ATTR_HANDLER(info, "title", CReadOutAlt, attrTitle);
    ZEL_EVENT_HANDLER(info, "copy", CReadOutAlt, onCopy);
    ZEL_EVENT_HANDLER(info, "cursor-timer", CReadOutAlt, onCursorTimer);
    ZEL_EVENT_HANDLER(info, "paste", CReadOutAlt, onPaste);
    ZEL_EVENT_HANDLER_PARAMS(info, "virtual-keyboard-press", CReadOutAlt, onVirtualKeyboardPress);
}

// The scale is 1 until the view has an area.
double CReadOutAlt::windowScale() const { return area ? area->getScale().totalScale : 1.0; }

CError* CReadOutAlt::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    element = -1;
    globalSettings.init(this, CString("ui.global-settings"), emptyString, nullptr, emptyString);
    globalSettings.setRequired(true);
    // Areas are indexed; adding until the count exceeds kContentArea makes every index up to it
    // valid for setAreaRect and getArea.
    while (getAreaCount() <= kContentArea)
        addArea();
    setAcceptChars(getAttrString("accept-chars"));
    selectAllOnFocus = getAttrBool("is-select-all-on-focus");
    keyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
    maxLength = getAttrInt("max-paragraph-length");
    wordBreakChars = getAttrString("word-break-chars");

    // Only one proxy is made here, so onUIParamRegistered can take any registered parameter as it.
    if (!getAttrString("bridge").isEmpty() || !getAttrString("shared-attribute").isEmpty()) {
        CAttrMap attrs;
        makeReadOutProxyAttrs(*this, attrs);
        CObject* child = nullptr;
        if (CError* error = createChild(child, getAttrString("ui-param-tag"), CString("ui-param"), false, &attrs))
            return addError(error, ZEL_HERE, getFullName());
    }
    // Joined here and left in detachFromParent; moveTabFocus walks the same path.
    if (CError* error = tabGroup::join(*this, tabGroupPath))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOutAlt::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Done after the children so the proxy has registered; the fixed sizes and the text colour in
    // slot 0 follow.
    if (CError* error = setElement(getAttrInt("element")))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = CCaption::copyFixedSizes(*this))
        return addError(error, ZEL_HERE, getFullName());
    getColorTable()->setColorName(0, getAttrString("text-color"));
    return nullptr;
}

void CReadOutAlt::detachFromParent()
{
    tabGroup::leave(*this, tabGroupPath);
    CView::detachFromParent();
}

// --- Binding

void CReadOutAlt::onUIParamRegistered(CUIParam* param) { proxy = param; }

void CReadOutAlt::onUIParamActivated(CUIParam* param) { followActivity(param); }

void CReadOutAlt::onUIParamDeactivated(CUIParam* param) { followActivity(param); }

void CReadOutAlt::followActivity(CUIParam* param)
{
    if (param == proxy)
        showErrorMessage("A readout could not follow whether its parameter is in use; it keeps its look.",
                         updateDisabledState());
}

CError* CReadOutAlt::updateDisabledState()
{
    // Unlike CReadOut, having no element does not disable the view: only an existing proxy that is
    // inactive does, and without a proxy the view stays enabled.
    const bool active = proxy && proxy->checkActive();
    if (CError* error = setDisabled(proxy && !active))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOutAlt::setElement(std::int32_t index)
{
    if (!proxy || index == element)
        return nullptr;
    element = index;
    if (CError* error = updateDisabledState())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = onUIParamValues(proxy, 0, 0))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOutAlt::onUIParamValues(CUIParam*, std::int32_t, std::int32_t)
{
    // Element -1 goes straight to readOutParamText; an empty result falls back to "default-value",
    // and there is no fallback proxy.
    CString text = readOutParamText(proxy, element);
    if (text.isEmpty())
        text = getAttrString("default-value");
    if (CError* error = setAttrStringVerbatim(CString("title"), text, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CReadOutAlt::commitText()
{
    // Nothing is written without a proxy; an empty edit writes "default-value".
    if (proxy)
        writeReadOutParamText(*proxy, element, editText.isEmpty() ? getAttrString("default-value") : editText);
}

CError* CReadOutAlt::setEditText(const CString& text)
{
    // The text is filtered by the accepted characters, then cut when maxLength is 1 or more: with
    // maxLength 4, "12345" becomes "1234", while 0 means no limit. An unchanged result returns
    // before relayout and redraw.
    CString filtered = filterText(text);
    if (maxLength >= 1 && std::int32_t(filtered.length()) > maxLength)
        filtered = filtered.mid(0, maxLength);
    if (filtered == editText)
        return nullptr;
    editText = filtered;
    if (CError* error = setAttrString(CString("title"), editText, false))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = updateCompactSize())
        return addError(error, ZEL_HERE, getFullName());
    invalidate();
    return nullptr;
}

// --- Attributes

CError* CReadOutAlt::attrElement(CAttrValue& value) { return setElement(value.getInt()); }

CError* CReadOutAlt::attrFontName(CAttrValue& value)
{
    const CString path = value.getString();
    // An empty path and a path that is not a font object are errors; the same font again skips
    // relayout.
    if (path.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CReadOutAlt_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    auto* found = dynamic_cast<CFontObject*>(findObjectByPath(path));
    if (!found)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CReadOutAlt_attrFontName_NoFont Font '%1' not found.",
                        path);
    if (found == font)
        return nullptr;
    font = found;
    if (CError* error = updateCompactSize())
        return addError(error, ZEL_HERE, getFullName());
    invalidate();
    return nullptr;
}

CError* CReadOutAlt::attrTextAlignment(CAttrValue& value)
{
    const CString& text = value.getString();
    // Only "right" and "center" are recognised, and anything else, empty included, aligns left as
    // -1; the vertical handler maps "bottom" and "center" the same way, with top as -1.
    const std::int32_t alignment = text == "right" ? 1 : text == "center" ? 0 : -1;
    if (alignment != alignH) {
        alignH = alignment;
        layoutText();
        invalidate();
    }
    return nullptr;
}

CError* CReadOutAlt::attrTextAlignmentV(CAttrValue& value)
{
    const CString& text = value.getString();
    const std::int32_t alignment = text == "bottom" ? 1 : text == "center" ? 0 : -1;
    if (alignment != alignV) {
        alignV = alignment;
        layoutText();
        invalidate();
    }
    return nullptr;
}

CError* CReadOutAlt::attrTextColor(CAttrValue& value)
{
    getColorTable()->setColorName(0, value.getString());
    invalidate();
    return nullptr;
}

CError* CReadOutAlt::attrTitle(CAttrValue& value) { return setEditText(value.getString()); }

// --- Layout and drawing

const CImageLayer* CReadOutAlt::glyphOf(std::uint32_t code, double& opacity) const
{
    // Without a regular face there is no glyph, and layout adds no advance; a character the face
    // lacks is drawn as '?' at half opacity.
    const CFont* regular = font ? font->getFont(kFontRegular) : nullptr;
    if (!regular)
        return nullptr;
    opacity = 1.0;
    if (CImageLayer* glyph = regular->getOwnGlyph(std::int32_t(code)))
        return glyph;
    opacity = 0.5;
    return regular->getGlyph('?');
}

double CReadOutAlt::advanceOf(const CImageLayer& glyph, bool last) const
{
    // Advances are scaled to window pixels and floored, except the last, which is rounded: an
    // advance of 7 at scale 1.5 and invScale 1 gives 10 within the text and 11 at its end.
    const double advance = glyph.advance * windowScale() * glyph.invScale;
    return last ? double(roundHalfAway(advance)) : std::floor(advance);
}

void CReadOutAlt::layoutText()
{
    const std::int32_t length = std::int32_t(editText.length());
    const CFont* regular = font ? font->getFont(kFontRegular) : nullptr;
    // positions ends with length + 1 entries: the left edge of each character, then the end, equal
    // to textWidth; a character without a glyph still gets an entry equal to the previous one.
    positions.assign(1, 0.0);
    if (!regular || !area) {
        textWidth = textHeight = textX = textY = baselineY = 0.0;
        clearAreaRect(kContentArea);
        updateCaretRect(false);
        updateSelectionRect();
        return;
    }
    const double s = windowScale();
    textHeight = s * (regular->fontAscent + regular->fontDescent);
    double x = 0.0;
    double opacity = 1.0;
    for (std::int32_t i = 0; i < length; ++i) {
        if (const CImageLayer* glyph = glyphOf(editText.charAt(i), opacity))
            x += advanceOf(*glyph, i + 1 == length);
        positions.push_back(x);
    }
    textWidth = x;
    const CLayoutRect& total = getLastTotal();
    const double left = area->value(CViewArea::InnerBorderLeft);
    const double top = area->value(CViewArea::InnerBorderTop);
    const double width = total.width - left - area->value(CViewArea::InnerBorderRight);
    const double height = total.height - top - area->value(CViewArea::InnerBorderBottom);
    // Text wider than the inner box is right-aligned whatever alignH says, and leftClip marks
    // where prepare starts hiding glyphs; with left border 4, inner width 100, text 120 and scale
    // 1, textX = 4 + 100 - 120 - 2 = -18, keeping a 2-pixel right margin.
    const bool overflow = textWidth > width;
    leftClip = overflow ? left : 0.0;
    const std::int32_t h = overflow ? 1 : alignH;
    textX = h == 1 ? left + width - textWidth - 2.0 * s : h == 0 ? left + (width - textWidth) / 2.0 : left;
    textY = alignV == 1 ? top + height - textHeight : alignV == 0 ? top + (height - textHeight) / 2.0 : top;
    // The baseline sits one scaled ascent below the top of the text box.
    baselineY = textY + s * regular->fontAscent;
    setAreaRect(kContentArea, left, top, width, height);
    updateCaretRect(false);
    updateSelectionRect();
}

CError* CReadOutAlt::updateCompactSize()
{
    layoutText();
    if (CError* error = CCaption::writeCompactSizes(*this, textWidth, textHeight, windowScale()))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOutAlt::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    // A scale change asks the area for new content before the relayout.
    if (windowScale() != lastScale) {
        lastScale = windowScale();
        area->requestContentUpdate();
    }
    layoutText();
    // Caret and selection are first set to -1 and their rects updated, then restored clamped to
    // the new length and updated again; a caret at 7 in text now 5 long moves to 5.
    const std::int32_t c = caret, a = selectionAnchor, e = selectionEnd;
    caret = selectionAnchor = selectionEnd = -1;
    updateCaretRect(false);
    updateSelectionRect();
    const std::int32_t length = std::int32_t(editText.length());
    caret = std::min(c, length);
    selectionAnchor = std::min(a, length);
    selectionEnd = std::min(e, length);
    updateCaretRect(false);
    updateSelectionRect();
    // A keyboard request made in onFocus waits for this geometry delivery, so the popup opens once
    // the area is known.
    if (keyboardRequested) {
        keyboardRequested = false;
        if (CError* error = CTextView::openKeyboardPopup(*this))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

bool CReadOutAlt::prepare()
{
    if (CViewColorTable* table = getColorTable())
        table->selectRow(CString(focused || hovered ? "Hover" : ""));
    CView::prepare();
    const CFont* regular = font ? font->getFont(kFontRegular) : nullptr;
    if (!regular)
        return true;
    glyphs.clear();
    double dotWidth = 0.0;
    double skipEdge = leftClip;
    const CImageLayer* dot = regular->getOwnGlyph('.');
    // Only unfocused text that overflows gets an ellipsis, and only if the face has its own '.';
    // glyphs starting left of leftClip plus three dot widths are skipped.
    if (!focused && leftClip != 0.0 && dot) {
        dotWidth = advanceOf(*dot, false);
        skipEdge = leftClip + 3.0 * dotWidth;
    }
    const CLayoutRect& total = getLastTotal();
    const CColor* colour = getSlotColor(*this, 0);
    double firstX = -1.0;
    auto place = [&](const CImageLayer& glyph, double x, double opacity) {
        CGlyphItem item;
        item.x = toPixel(x + total.x);
        item.y = toPixel(baselineY + total.y);
        getTintedImage(item.image, const_cast<CImageLayer&>(glyph), colour, true, false, opacity);
        glyphs.push_back(item);
    };
    for (std::int32_t i = 0; i < std::int32_t(editText.length()); ++i) {
        const double x = textX + scrollOffset + positions[std::size_t(i)];
        if (!focused && x < skipEdge)
            continue;
        const std::uint32_t c = editText.charAt(i);
        double opacity = 1.0;
        const CImageLayer* glyph = glyphOf(c, opacity);
        if (!glyph)
            continue;
        place(*glyph, x, opacity);
        // firstX is the first drawn glyph that is not a space, and the dots go just left of it:
        // with leftClip 4 and dot width 3, skipEdge is 13, and a first kept glyph at 14 puts the
        // dots at 11, 8 and 5.
        if (firstX < 0.0 && c != ' ')
            firstX = x;
    }
    if (dotWidth > 0.0 && dot)
        for (std::int32_t k = 1; k <= 3; ++k)
            place(*dot, firstX - k * dotWidth, 1.0);
    return true;
}

void CReadOutAlt::draw(CDrawContext& context)
{
    CPixelRect clip;
    const CDrawingArea* content = getArea(kContentArea);
    // Glyphs are clipped to the content area and moved from window to target coordinates.
    if (content && CViewArea::intersectClip(*content, context, clip)) {
        for (const CGlyphItem& item : glyphs)
            if (item.image)
                context.target->drawLayer(item.image->draw, item.x - context.windowRect.x,
                                          item.y - context.windowRect.y, clip);
    }
    if (!focused)
        return;
    // Caret and selection show only while focused, and a selection hides the caret.
    if (hasSelection())
        drawAreaHighlight(context, kSelectionArea);
    else if (caret >= 0 && caretVisible)
        drawAreaHighlight(context, kCaretArea);
}

// --- Focus

CError* CReadOutAlt::onFocus(CAttrMap& params)
{
    // The text at focus time; onBlur commits and broadcasts only if the text then differs.
    committedText = editText;
    focused = true;
    const CAttrValue* tab = params.get("is-tab");
    const bool byTab = tab && tab->getBool();
    // Select-all happens for "is-select-all-on-focus" or tab focus; focusClickPending is set only
    // when focus did not come from tab.
    if (selectAllOnFocus || byTab) {
        const std::int32_t length = std::int32_t(editText.length());
        setCaret(length, 0, length, false);
        focusClickPending = !byTab;
    }
    history = CReadOutHistory {};
    firstKeyAfterFocus = true;
    invalidate();
    // The window renderer's cursor timer is followed only while focused; its ticks arrive as the
    // "cursor-timer" event, and onBlur stops listening.
    if (CView* rootView = getRootViewOfTree())
        listenObject(CString::concat(rootView->getFullName(), ".window-renderer.cursor-timer"), CString("tick"),
                     CString("cursor-timer"));
    CGlobalSettings* settings = globalSettings.resolve();
    // With the virtual keyboard setting on, focus gets 0.2 s of grace time and a geometry delivery
    // is requested so that updateArea opens the popup.
    if (keyboardAllowed && settings && settings->getShowVirtualKeyboard()) {
        keyboardRequested = true;
        if (CWindowRenderer* window = getWindow())
            window->focusGraceTime = getFrameTime() + 0.2;
        area->requestGeometryDelivery();
    }
    if (CError* error = runCommand(CString("focus"), nullptr))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOutAlt::onBlur()
{
    CGlobalSettings* settings = globalSettings.resolve();
    // The keyboard popup is toggled first when the setting allows one.
    if (keyboardAllowed && settings && settings->getShowVirtualKeyboard()) {
        if (CError* error = runEvent(CString("popup-toggle")))
            return addError(error, ZEL_HERE, getFullName());
    }
    focused = false;
    invalidate();
    if (CView* rootView = getRootViewOfTree())
        unlistenObject(CString::concat(rootView->getFullName(), ".window-renderer.cursor-timer"), CString("tick"));
    if (CError* error = runCommand(CString("blur"), nullptr))
        return addError(error, ZEL_HERE, getFullName());
    // Caret and selection are cleared and the title set to the edited text before any commit.
    setCaret(-1, -1, -1, false);
    if (CError* error = setAttrString(CString("title"), editText, false))
        return addError(error, ZEL_HERE, getFullName());
    // An unchanged text ends here, so focusing and leaving writes nothing; otherwise the text is
    // committed and "editbox-text-changed" is broadcast for paragraph 0, not cancelled.
    if (editText == committedText)
        return nullptr;
    committedText = editText;
    commitText();
    CAttrMap params;
    params.getOrAdd("text").setString(editText);
    params.getOrAdd("paragraph-index").setInt(0);
    params.getOrAdd("is-cancelled").setInt(0);
    if (CError* error = broadcastEvent(CString("editbox-text-changed"), params, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOutAlt::releaseFocus()
{
    // The grace time set in onFocus is cleared before focus is given up.
    if (CWindowRenderer* window = getWindow())
        window->focusGraceTime = 0.0;
    if (CError* error = focusLost())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOutAlt::moveTabFocus(bool backwards)
{
    // The next or previous view of the tab group gets focus through the window's
    // "change-key-focus" event, marked with "is-tab"; without a next view or a window nothing
    // happens.
    CView* next = tabGroup::next(*this, tabGroupPath, backwards, nullptr, true);
    CObject* window = next ? findWindowObject() : nullptr;
    if (!window)
        return nullptr;
    CAttrMap params;
    params.getOrAdd("key-focus-view").setString(next->getFullName());
    params.getOrAdd("is-tab").setInt(1);
    if (CError* error = window->runEvent(CString("change-key-focus"), params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Events

CError* CReadOutAlt::onCopy()
{
    // Copies the whole text, whatever the selection.
    setClipboardText(editText);
    return nullptr;
}

CError* CReadOutAlt::onPaste()
{
    CString text;
    // The clipboard replaces the whole text, filtered and truncated by setEditText, and is
    // committed to the proxy at once rather than at blur.
    getClipboardText(text);
    if (CError* error = setEditText(text))
        return addError(error, ZEL_HERE, getFullName());
    setCaret(-1, -1, -1, false);
    commitText();
    return nullptr;
}

CError* CReadOutAlt::onMouseEnter()
{
    // Hover only changes which colour row prepare selects.
    hovered = true;
    invalidate();
    return nullptr;
}

CError* CReadOutAlt::onMouseExit()
{
    hovered = false;
    invalidate();
    return nullptr;
}

} // namespace zel
