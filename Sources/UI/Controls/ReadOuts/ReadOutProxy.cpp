/*
 * Builds the attribute set of a readout's "ui-param" proxy and reads and writes the text of one of
 * the proxy's elements, skipping a write whose text is already shown.
 */
#include "UI/Controls/ReadOuts/ReadOutProxy.h"

#include "Core/Object.h"
#include "UI/Binding/UIParam.h"

namespace zel {

void makeReadOutProxyAttrs(const CObject& readout, CAttrMap& attrs)
{
    const CString& shared = readout.getAttrString("shared-attribute");
    attrs.getOrAdd("bridge").setString(readout.getAttrString("bridge"));
    attrs.getOrAdd("group-selector").setString(readout.getAttrString("group-selector"));
    attrs.getOrAdd("shared-attribute").setString(shared);
    const CString& sharedName = readout.getAttrString("shared-attribute-name");
    if (!sharedName.isEmpty()) {
        CString reference = CString::concat("{*/", shared);
        reference.append(CString::concat(" ", sharedName));
        reference.append(CString("}"));
        attrs.getOrAdd("shared-attribute-value").setString(reference);
    }
}

CString readOutParamText(CUIParam* proxy, std::int32_t element)
{
    CString text;
    if (proxy && element >= 0)
        proxy->getStringData(element, text, -1, -1, 0);
    return text;
}

void writeReadOutParamText(CUIParam& proxy, std::int32_t element, const CString& text)
{
    if (text == readOutParamText(&proxy, element))
        return;
    // The change is opened only after the comparison, so an unchanged text opens no change at all.
    proxy.beginChange(false, -1, nullptr, false);
    proxy.setStringData(element, text, 0);
    proxy.endChange(false);
}

} // namespace zel
