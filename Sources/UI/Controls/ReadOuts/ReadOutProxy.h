#pragma once

#include "Core/AttrValue.h"

#include <cstdint>

namespace zel {

class CObject;
class CUIParam;

// What the readouts share about the proxy of the value they show and edit.

// The attribute set of the "ui-param" proxy that a readout makes for itself from its own
// "bridge", "group-selector", "shared-attribute" and "shared-attribute-name": with a name,
// "shared-attribute-value" refers to that attribute of the object the shared attribute names.
void makeReadOutProxyAttrs(const CObject& readout, CAttrMap& attrs);

// The text of an element's value in the proxy's current group, as its converter formats it
// by default; empty without a proxy or with no element (-1).
CString readOutParamText(CUIParam* proxy, std::int32_t element);

// Writes a text as the element's value in one gesture, so one undo record, unless it is the
// text the proxy shows already.
void writeReadOutParamText(CUIParam& proxy, std::int32_t element, const CString& text);

} // namespace zel
