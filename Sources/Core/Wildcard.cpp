/*
 * Matches names against masks where '?' is any one character and '*' any run, for narrow or wide
 * names and for narrow, 32-bit or string masks; matchFileMasks checks exclude masks before include
 * masks.
 */
#include "Core/System.h"

#include "Core/StringArray.h"

namespace zel {

namespace {

// Goes through uint8_t so bytes above 127 keep codes 128..255 instead of sign-extending past every
// wide code.
constexpr std::uint32_t codeOf(char c) noexcept { return std::uint8_t(c); }
constexpr std::uint32_t codeOf(std::uint32_t c) noexcept { return c; }

// The matcher for one pair of character widths: the name from pos to length against the
// zero-terminated mask. Each '*' tries every place the rest of the mask could start.
template <typename N, typename M>
bool matchWildcard(const N* name, std::int32_t length, const M* mask, std::int32_t pos)
{
    for (;; ++mask, ++pos) {
        const std::uint32_t c = codeOf(*mask);
        if (c == 0)
            return pos == length;
        if (c == '*')
            break;
        if (pos >= length || (c != '?' && c != codeOf(name[pos])))
            return false;
    }

    // A run of stars acts as one.
    while (codeOf(*mask) == '*')
        ++mask;
    const std::uint32_t next = codeOf(*mask);
    // A trailing star takes the rest of the name, including nothing.
    if (next == 0)
        return true;
    // Only places where the next mask character fits are tried: name "abcb" with mask "*b" fails
    // at k=1, where "cb" is left over, and matches at k=3.
    for (std::int32_t k = pos; k < length; ++k)
        if ((next == '?' || next == codeOf(name[k])) && matchWildcard(name, length, mask, k))
            return true;
    return false;
}

template <typename M>
bool matchName(const CString& name, const M* mask, std::int32_t pos)
{
    const std::int32_t length = std::int32_t(name.length());
    return name.isWide() ? matchWildcard(name.wideChars(), length, mask, pos)
                         : matchWildcard(name.text(), length, mask, pos);
}

} // namespace

bool CSystem::matchFileMask(const CString& name, const char* mask, std::int32_t pos)
{
    return matchName(name, mask, pos);
}

bool CSystem::matchFileMask(const CString& name, const std::uint32_t* mask, std::int32_t pos)
{
    return matchName(name, mask, pos);
}

bool CSystem::matchFileMask(const CString& name, const CString& mask, std::int32_t pos)
{
    return mask.isWide() ? matchName(name, mask.wideChars(), pos) : matchName(name, mask.text(), pos);
}

bool CSystem::matchFileMasks(const CString& name, const CStringArray& includeMasks, const CStringArray& excludeMasks)
{
    // Only the name is lowered; an exclusion wins over any inclusion, and an empty include list
    // accepts every name not excluded.
    const CString lower = name.toLower();
    for (const CString& mask : excludeMasks)
        if (matchFileMask(lower, mask))
            return false;
    if (includeMasks.isEmpty())
        return true;
    for (const CString& mask : includeMasks)
        if (matchFileMask(lower, mask))
            return true;
    return false;
}

} // namespace zel
