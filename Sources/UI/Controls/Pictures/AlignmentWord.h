#pragma once

#include "Core/String.h"

#include <cstdint>

namespace zel {

// An alignment word of a picture or caption: "center" 0, the far-side word 1, any other text
// (a misspelling too) -1.
inline std::int32_t alignmentOf(const CString& text, const char* farSide)
{
    if (text == "center")
        return 0;
    return text == farSide ? 1 : -1;
}

} // namespace zel
