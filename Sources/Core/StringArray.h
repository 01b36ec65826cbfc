#pragma once

#include "Core/Array.h"
#include "Core/String.h"

namespace zel {

// The owning list of strings: split results, error texts, argument lists, lists of names.
class CStringArray : public CPtrArray<CString> {
public:
    CStringArray() noexcept = default;
    // A copy that finds no memory is short; code that must know copies with assign.
    CStringArray(const CStringArray& other) { (void)assign(other); }
    CStringArray& operator=(const CStringArray& other)
    {
        (void)assign(other);
        return *this;
    }

    // Appends a copy of s and returns the new entry.
    CString* add(const CString& s) { return CPtrArray<CString>::add(s); }
    CString* add(CString&& s) { return CPtrArray<CString>::add(static_cast<CString&&>(s)); }
    // Appends an 8-bit string made from the text.
    CString* append(const char* text) { return CPtrArray<CString>::add(text); }
    CString* addEmpty() { return CPtrArray<CString>::add(); }

    // Becomes a copy of other; false when memory ran out, and then it holds only the
    // entries copied before.
    [[nodiscard]] bool assign(const CStringArray& other)
    {
        if (&other == this)
            return true;
        clear();
        if (!growToAtLeast(other.count()))
            return false;
        for (const CString& s : other)
            if (!add(s))
                return false;
        return true;
    }
};

} // namespace zel
