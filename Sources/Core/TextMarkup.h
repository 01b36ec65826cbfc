#pragma once

#include "Core/String.h"

#include <cstdint>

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

// Whether "[[" starts at `index`: for a reader that goes from the text's start, an escaped "[".
inline bool isEscapedBracketAt(const CString& text, std::int64_t index)
{
    return index >= 0 && index + 1 < text.length() && text.charAt(std::int32_t(index)) == '['
           && text.charAt(std::int32_t(index + 1)) == '[';
}

// Whether the character at `index` is the first "[" of an escaped pair: a run of "[" pairs from
// its start, as the text wrapper reads it.
inline bool opensEscapedPair(const CString& text, std::int64_t index)
{
    if (!isEscapedBracketAt(text, index))
        return false;
    std::int64_t runStart = index;
    while (runStart > 0 && text.charAt(std::int32_t(runStart - 1)) == '[')
        --runStart;
    return (index - runStart) % 2 == 0;
}

// How many characters a reader sees in the text: an escaped "[[" is one.
inline std::int64_t shownLength(const CString& text)
{
    std::int64_t shown = 0;
    for (std::int64_t i = 0; i < text.length(); i += isEscapedBracketAt(text, i) ? 2 : 1)
        ++shown;
    return shown;
}

// The length of the text's start that shows `count` characters (the whole text when it shows
// fewer); it never ends inside an escaped pair.
inline std::int64_t shownPrefixLength(const CString& text, std::int64_t count)
{
    std::int64_t i = 0;
    for (std::int64_t shown = 0; shown < count && i < text.length(); ++shown)
        i += isEscapedBracketAt(text, i) ? 2 : 1;
    return i;
}

} // namespace zel
