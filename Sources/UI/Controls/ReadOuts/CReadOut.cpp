/*
 * Builds a readout's proxy children from templates, keeps the text of its chosen element in the
 * "title" attribute, and writes accepted edits back to the parameter. init makes the children, and
 * the main and fallback proxies report themselves through onUIParamRegistered. initChilds can then
 * apply "element", which refreshes the disabled state and the text. onUIParamValues fills the
 * title from the main proxy, then "default-value", then the fallback proxy. onTextChanged and
 * onPaste route edits the other way, and mouse events reach the optional controller before the
 * text view.
 */
#include "UI/Controls/ReadOuts/CReadOut.h"

#include "Core/Log.h"
#include "UI/Binding/UIParam.h"
#include "UI/Controls/Knobs/CUIParamController.h"
#include "UI/Controls/ReadOuts/ReadOutProxy.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Windows/UIEventParams.h"

namespace zel {

void CReadOut::initClassInfo(ClassInfo& info)
{
    CTextView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "element", CReadOut, attrElement);
}

CError* CReadOut::init()
{
    if (CError* error = CTextView::init())
        return addError(error, ZEL_HERE, getFullName());
    // The reset to -1 lets setElement in initChilds treat any other index as a change.
    element = -1;
    // Only whether the attribute is non-empty matters; it also stops onTextChanged from copying
    // edits into the title when there is no proxy.
    isSharedAttribute = !getAttrString("shared-attribute").isEmpty();
    isDragDisabled = getAttrBool("is-ui-param-controller-drag-disabled");
    if (CError* error = createChildren())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// The proxies register with the readout while they are made, so initChilds finds them.
CError* CReadOut::createChildren()
{
    const CString& paramTag = getAttrString("ui-param-tag");
    // The main proxy is made for a bridge or a shared attribute, and the controller only together
    // with it, because the controller is bound to the proxy by its full name.
    if (!getAttrString("bridge").isEmpty() || isSharedAttribute) {
        CAttrMap attrs;
        makeReadOutProxyAttrs(*this, attrs);
        CObject* proxy = nullptr;
        if (CError* error = createChild(proxy, paramTag, CString("ui-param"), true, &attrs))
            return error;
        if (getAttrBool("needs-ui-param-controller")) {
            CAttrMap controllerAttrs;
            controllerAttrs.getOrAdd("is-vertical").setInt(getAttrBool("is-vertical-controller") ? 1 : 0);
            controllerAttrs.getOrAdd("ui-param").setString(proxy->getFullName());
            controllerAttrs.getOrAdd("update-fps").setDouble(getAttrDouble("update-fps"));
            CObject* made = nullptr;
            if (CError* error = createChild(made, getAttrString("ui-param-controller-tag"),
                                            CString("ui-param-controller"), true, &controllerAttrs))
                return error;
            // A template that does not make a CUIParamController leaves controller null, and the
            // mouse handlers then skip it.
            controller = dynamic_cast<CUIParamController*>(made);
        }
    }
    const CString& bridgeDef = getAttrString("bridge-def");
    // The fallback proxy does not depend on the main one: it is made whenever "bridge-def" is set,
    // with that bridge and the readout's "group-selector".
    if (!bridgeDef.isEmpty()) {
        CAttrMap attrs;
        attrs.getOrAdd("bridge").setString(bridgeDef);
        attrs.getOrAdd("group-selector").setString(getAttrString("group-selector"));
        CObject* proxy = nullptr;
        if (CError* error = createChild(proxy, paramTag, CString("ui-param-def"), true, &attrs))
            return error;
    }
    return nullptr;
}

CError* CReadOut::initChilds()
{
    if (CError* error = CTextView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // This runs after the children, since setElement does nothing until the main proxy has
    // registered; an "element" of -1 equals the reset value and changes nothing.
    if (CError* error = setElement(getAttrInt("element")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Binding

void CReadOut::onUIParamRegistered(CUIParam* param)
{
    const CString name = param->getShortName();
    // The names are the fixed ones passed to createChild; any other name is ignored.
    if (name == "ui-param")
        uiParam = param;
    else if (name == "ui-param-def")
        uiParamDef = param;
}

void CReadOut::onUIParamActivated(CUIParam* param) { followActivity(param); }

void CReadOut::onUIParamDeactivated(CUIParam* param) { followActivity(param); }

// The hooks cannot return errors: they are logged.
void CReadOut::followActivity(CUIParam* param)
{
    // Only the main proxy decides the disabled state; activity of the fallback proxy is ignored.
    if (param != uiParam)
        return;
    showErrorMessage("A readout could not follow whether its parameter is in use; it keeps its look.",
                     updateDisabledState());
}

CError* CReadOut::attrElement(CAttrValue& value) { return setElement(value.getInt()); }

CError* CReadOut::setElement(std::int32_t index)
{
    if (!uiParam || index == element)
        return nullptr;
    // The index is stored before both refreshes so they use it; onUIParamValues ignores the offset
    // and count passed to it.
    element = index;
    if (CError* error = updateDisabledState())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = onUIParamValues(uiParam, 0, 0))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::updateDisabledState()
{
    // Disabled without an element or while the main proxy is inactive; with no main proxy only the
    // element counts.
    const bool inactive = uiParam && !uiParam->checkActive();
    if (CError* error = setDisabled(element < 0 || inactive))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::onUIParamValues(CUIParam*, std::int32_t, std::int32_t)
{
    // With the main proxy giving "" and no default value, the fallback proxy's text shows; with
    // element -1 only "default-value" can show.
    displayText = element != -1 ? readOutParamText(uiParam, element) : CString();
    if (displayText.isEmpty()) {
        displayText = getAttrString("default-value");
        if (displayText.isEmpty() && element != -1 && uiParamDef)
            displayText = readOutParamText(uiParamDef, element);
    }
    if (CError* error = setAttrStringVerbatim(CString("title"), displayText, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- The accepted edit

CString CReadOut::firstParagraphText()
{
    // The layout is updated first so paragraph 0 holds the text just accepted.
    getWrapper().updateLayout();
    return getWrapper().getParagraph(0).displayText;
}

CError* CReadOut::onTextChanged()
{
    if (uiParam) {
        // The parameter's text is read before the write and put back in the title (or the fallback
        // proxy's text when it is empty), so the edit reaches the view only through the parameter;
        // an empty edit writes "default-value".
        const CString current = readOutParamText(uiParam, element);
        CString edited = firstParagraphText();
        if (edited.isEmpty())
            edited = getAttrString("default-value");
        const CString shown = uiParamDef && current.isEmpty() ? readOutParamText(uiParamDef, element) : current;
        if (CError* error = setAttrStringVerbatim(CString("title"), shown, true))
            return addError(error, ZEL_HERE, getFullName());
        writeReadOutParamText(*uiParam, element, edited);
    } else if (!isSharedAttribute) {
        if (CError* error = setAttrStringVerbatim(CString("title"), firstParagraphText(), true))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = CTextView::onTextChanged())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::onPaste()
{
    if (!getWrapper().isReadOnly())
        return CTextView::onPaste();
    CStringArray lines;
    // Only the first line is used and carriage returns are dropped, so "1.5\r\nx" pastes as "1.5";
    // it then replaces paragraph 0 and goes through onTextChanged as if typed and accepted.
    getWrapper().acceptedClipboardText().split(lines, '\n', true, true);
    CString text = lines.isEmpty() ? CString() : lines[0];
    text.replaceAll("\r", "");
    if (text.isEmpty() || text == firstParagraphText())
        return nullptr;
    getWrapper().setParagraphText(0, text);
    if (CError* error = updateTextMetrics())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = onTextChanged())
        return addError(error, ZEL_HERE, getFullName());
    invalidate();
    return nullptr;
}

// --- Mouse: the controller first, then the text view

CError* CReadOut::onMousePress(CAttrMap& params)
{
    // A press starts a controller edit of this element, and move and release continue and end it;
    // all three are skipped while drags are disabled, and the text view still gets each event.
    if (reachesController())
        controller->beginEdit(CUIParamController::kShift, std::uint32_t(element), 1, nullptr, false, 0);
    if (CError* error = CTextView::onMousePress(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::onMouseMove(CAttrMap& params)
{
    if (reachesController())
        controller->applyDrag(getEventParamBool(params, "is-shift"), false, true);
    if (CError* error = CTextView::onMouseMove(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::onMouseRelease(CAttrMap& params)
{
    if (reachesController())
        controller->endEdit();
    if (CError* error = CTextView::onMouseRelease(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CReadOut::onMouseWheel(CAttrMap& params)
{
    // The wheel tests only that a controller exists, so it reaches the controller even while drags
    // are disabled.
    if (controller)
        controller->applyWheel(std::uint32_t(element), 1, getEventParamBool(params, "is-shift"),
                               getEventParamDouble(params, "delta"));
    if (CError* error = CTextView::onMouseWheel(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
