#pragma once

#include "Core/Array.h"
#include "Core/String.h"

namespace zel {

// The owning list of strings: split results, error texts, argument lists, lists of names.
class CStringArray : public CPtrArray<CString> {
public:
    CStringArray() noexcept = default;
    CStringArray(const CStringArray& other) { assign(other); }
    CStringArray& operator=(const CStringArray& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }

    // Appends a copy of s and returns the new entry.
    CString* add(const CString& s) { return CPtrArray<CString>::add(s); }
    CString* add(CString&& s) { return CPtrArray<CString>::add(static_cast<CString&&>(s)); }
    // Appends an 8-bit string made from the text.
    CString* append(const char* text) { return CPtrArray<CString>::add(text); }
    CString* addEmpty() { return CPtrArray<CString>::add(); }

    // Becomes a copy of other.
    void assign(const CStringArray& other)
    {
        if (&other == this)
            return;
        clear();
        growToAtLeast(other.count());
        for (const CString& s : other)
            add(s);
    }
};

} // namespace zel
