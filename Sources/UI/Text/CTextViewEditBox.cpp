// What leaves the text view itself: the edit box over a paragraph, the virtual keyboard and
// its keys, paste, the right-button release, "text-changed" and leaving the tab group.

#include "UI/Text/CTextView.h"

#include "Core/Rounding.h"
#include "UI/Text/TabGroup.h"
#include "UI/Views/ViewArea.h"

#include <cmath>

namespace zel {

namespace {

// Four decimals, rounded half away from zero at 1/10000.
CString fourDecimals(double v)
{
    return CString::fromFixed(roundToInt64(v * 10000.0), 4);
}

const CString& orDefault(const CString& value, const CString& fallback) { return value.isEmpty() ? fallback : value; }

} // namespace

CError* CTextView::openEditBox()
{
    editBoxPending = false;
    if (CError* error = closeEditBox())
        return addError(error, ZEL_HERE, getFullName());
    const std::int32_t paragraph = pendingEditParagraph >= 0 ? pendingEditParagraph : wrapper->getSelectedParagraph();
    scrollTargetParagraph = paragraph;
    if (CError* error = scrollToParagraph(0.0))
        return addError(error, ZEL_HERE, getFullName());
    editParagraph = paragraph;

    const CString inherit("inherit");
    const CString& alignment = getAttrString("editbox-text-alignment");
    const CString& alignmentV = getAttrString("editbox-text-alignment-v");
    const bool full = getAttrBool("is-editbox-full");
    CAttrMap params;
    params.getOrAdd("accept-chars").setString(getAttrString("accept-chars"));
    params.getOrAdd("virtual-keyboard-tag")
        .setString(orDefault(getAttrString("virtual-keyboard-tag"), CString("ui:virtual-keyboard")));
    params.getOrAdd("max-paragraph-length").setInt(maxParagraphLength);
    params.getOrAdd("paragraph-index").setInt(paragraph);
    params.getOrAdd("placement").setString(getAttrString("editbox-placement"));
    params.getOrAdd("placement-match").setString(getFullName());
    params.getOrAdd("readout-placement").setString(getAttrString("editbox-readout-placement"));
    params.getOrAdd("readout-placement-match").setString(getFullName());
    params.getOrAdd("tab-group").setString(getAttrString("tab-group"));
    params.getOrAdd("text-alignment").setString(alignment == inherit ? getAttrString("text-alignment") : alignment);
    params.getOrAdd("text-alignment-v").setString(alignmentV == inherit ? getAttrString("text-alignment-v") : alignmentV);
    params.getOrAdd("temp-editbox-owner").setString(getFullName());
    params.getOrAdd("z-index").setInt(std::int32_t(zIndex) + 10000);
    if (full) {
        params.getOrAdd("width").setString(CString("100%"));
        params.getOrAdd("height").setString(CString("100%"));
    } else {
        // Over the paragraph's row alone: across the view inside its side borders.
        const double s = windowScale();
        const double left = area ? area->value(CViewArea::InnerBorderLeft) / s : 0.0;
        const double right = area ? area->value(CViewArea::InnerBorderRight) / s : 0.0;
        const CTextParagraph& row = wrapper->getParagraph(paragraph);
        const double top = (textTop() + row.y) / s;
        params.getOrAdd("outer-border")
            .setString(CString("L") + fourDecimals(left) + " T" + fourDecimals(top) + " R" + fourDecimals(right));
        params.getOrAdd("width").setString(CString("100%"));
        params.getOrAdd("height").setString(fourDecimals(row.height / s));
    }

    CObject* box = nullptr;
    if (CError* error = createChild(box, getAttrString("editbox-popup-tag"), CString("temp-editbox"), false, &params))
        return addError(error, ZEL_HERE, getFullName());
    // The paragraph's text as written: a parameter would have its braces read as references.
    const CString title = paragraph >= 0 && paragraph < wrapper->getParagraphCount()
                              ? wrapper->getParagraph(paragraph).displayText
                              : CString();
    if (CError* error = box->setAttrStringVerbatim(CString("title"), title, true))
        return addError(error, ZEL_HERE, getFullName());
    editBoxName = box->getFullName();
    const CString readout = CString::concat(editBoxName, ".readout");
    listenObject(readout, CString("editbox-text-changed"), CString("editbox-text-changed"));
    if (CError* error = changeKeyFocus(readout, true))
        return addError(error, ZEL_HERE, getFullName());
    wrapper->onPointerMove(false, -1.0, -1.0);
    invalidate();
    if (CError* error = broadcastEvent(CString("editbox-shown"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::openVirtualKeyboard()
{
    keyboardPending = false;
    return openKeyboardPopup(*this);
}

CError* CTextView::openKeyboardPopup(CView& view)
{
    CObject* window = view.findWindowObject();
    if (window) {
        const CString& last = window->getAttrString("last-virtual-keyboard");
        if (CObject* previous = last.isEmpty() ? nullptr : view.findObjectByPath(last)) {
            if (CError* error = previous->runEvent(CString("close-window")))
                return addError(error, ZEL_HERE, view.getFullName());
        }
    }
    CAttrMap params;
    params.getOrAdd("popup-tag").setString(view.getAttrString("virtual-keyboard-tag"));
    params.getOrAdd("is-popup-toggle-always-create").setInt(1);
    params.getOrAdd("window-alignment").setString(CString("bottom-local-center"));
    if (CError* error = view.runEvent(CString("popup-toggle"), params))
        return addError(error, ZEL_HERE, view.getFullName());
    if (window) {
        if (CError* error = window->setAttrString(CString("last-virtual-keyboard"), view.getLocalPopupPath(), true))
            return addError(error, ZEL_HERE, view.getFullName());
    }
    return nullptr;
}

CError* CTextView::onVirtualKeyboardPress(CAttrMap& params) { return pressVirtualKey(*this, params); }

CError* CTextView::pressVirtualKey(CObject& view, CAttrMap& params)
{
    const CString key = params.get("key") ? params.get("key")->getString() : CString();
    if (key.isEmpty())
        return nullptr;
    CObject* capsButton =
        params.get("caps-button") ? view.findObjectByPath(params.get("caps-button")->getString()) : nullptr;
    const bool caps = capsButton && capsButton->getAttrBool("is-active");
    std::int32_t code = -1;
    if (key == "OK") {
        code = 0xE006;
    } else if (key == "Cancel") {
        code = 0xE001;
    } else if (key == "Bkspace") {
        code = 0xE004;
    } else if (key == "Tab") {
        code = 0xE005;
    } else if (key == "CAPS") {
        if (capsButton) {
            if (CError* error = capsButton->setAttrInt(CString("is-active"), caps ? 0 : 1, true))
                return addError(error, ZEL_HERE, view.getFullName());
            return nullptr;
        }
    } else if (key == "Space") {
        code = ' ';
    } else {
        code = std::int32_t(key.charAt(0));
        if (!caps && code >= 'A' && code <= 'Z')
            code += 32;
    }
    CAttrMap press;
    press.getOrAdd("is-ctrl").setInt(0);
    press.getOrAdd("is-shift").setInt(0);
    press.getOrAdd("keycode").setInt(code);
    if (CError* error = view.runEvent(CString("key-press"), press))
        return addError(error, ZEL_HERE, view.getFullName());
    return nullptr;
}

CError* CTextView::onPaste()
{
    wrapper->beginEditing(true, true);
    wrapper->deleteSelection(true);
    wrapper->pasteClipboard();
    wrapper->endEditing();
    if (CError* error = onTextChanged())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onMouseReleaseR(CAttrMap& params)
{
    if (getAttrBool("is-right-click-selects")) {
        if (CError* error = onMouseRelease(params))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = runCommand(CString("mouse-release-r"), &params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onTextChanged()
{
    if (CError* error = broadcastEvent(CString("text-changed"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CTextView::detachFromParent()
{
    tabGroup::leave(*this, tabGroupPath);
    CView::detachFromParent();
}

} // namespace zel
