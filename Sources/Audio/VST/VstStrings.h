#pragma once

// Texts between the framework's strings and the fixed-size fields of the VST3 interface.
// The binding presents its texts as 8-bit characters: each character goes out as the low
// byte of its code point, and each UTF-16 unit that comes in is taken as one code point.

#include "Audio/VST/VstTypes.h"
#include "Core/String.h"

#include <algorithm>

namespace zel::vst {

namespace detail {

// Copies length characters (at most capacity - 1) and a terminating zero.
template <typename Unit, typename CharAt>
void copyNarrowed(Unit* out, int32 capacity, int32 length, CharAt charAt)
{
    if (capacity <= 0)
        return;
    const int32 n = std::min(length, capacity - 1);
    for (int32 i = 0; i < n; ++i)
        out[i] = Unit(std::uint8_t(charAt(i)));
    out[n] = 0;
}

} // namespace detail

// Fills an 8-bit or UTF-16 field of `capacity` units; the text is cut to fit and always
// terminated.
template <typename Unit>
void copyText(Unit* out, int32 capacity, const CString& text)
{
    detail::copyNarrowed(out, capacity, int32(text.length()), [&](int32 i) { return text.charAt(i); });
}

template <typename Unit>
void copyText(Unit* out, int32 capacity, const char* text)
{
    const int32 length = text ? int32(std::strlen(text)) : 0;
    detail::copyNarrowed(out, capacity, length, [&](int32 i) { return text[i]; });
}

// The same for a field declared as an array, such as String128.
template <typename Unit, int N, typename Text>
void copyText(Unit (&field)[N], const Text& text)
{
    copyText(static_cast<Unit*>(field), N, text);
}

// The UTF-16 text up to its first zero unit, reading at most capacity units.
inline CString readText(const char16* units, int32 capacity)
{
    if (!units)
        return CString();
    const int32 length = int32(std::find(units, units + std::max(capacity, 0), char16(0)) - units);
    return CString::fromUtf16(units, length);
}

} // namespace zel::vst
