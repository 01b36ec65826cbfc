#pragma once

#include "Core/String.h"

namespace zel {

// Text that the editor shows as written although its views read the inline markup ("[B]",
// "[IMG=set#name]"): names from states, preset files and settings. Every "[" of such a text is
// written "[[", which the text wrapper and the caption renderer show as one "["; the escaped
// text is never a tag, a separator line or an unavailable item.
inline CString escapeMarkup(const CString& text)
{
    CString escaped = text;
    escaped.replaceAll("[", "[[");
    return escaped;
}

// The text that escapeMarkup was given: a shown name taken back, as after a rename.
inline CString unescapeMarkup(const CString& text)
{
    CString plain = text;
    plain.replaceAll("[[", "[");
    return plain;
}

} // namespace zel
