#include "Core/String.h"

#include "Core/StringArray.h"
#include "Core/ZelMemAllocator.h"

#include <cstring>

namespace zel {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

constexpr u32 spaceFor(u32 count, bool wide) noexcept { return wide ? 4 * count + 4 : count + 1; }

// Walks two zero-terminated texts of any widths side by side; this side's end sorts first.
template <typename A, typename B>
i32 compareWalk(const A* a, const B* b) noexcept
{
    for (;; ++a, ++b) {
        const u32 x = *a;
        const u32 y = *b;
        if (x == 0)
            return y != 0 ? -1 : 0;
        if (x != y)
            return x > y ? 1 : -1;
    }
}

// Substring search over zero-terminated 32-bit texts, ending at the first zero of either.
const u32* findWide(const u32* haystack, const u32* needle) noexcept
{
    for (;; ++haystack) {
        const u32* h = haystack;
        const u32* n = needle;
        while (*n && *h == *n) {
            ++h;
            ++n;
        }
        if (*n == 0)
            return haystack;
        if (*haystack == 0)
            return nullptr;
    }
}

bool isBlank(u32 c) noexcept { return c == 9 || c == 10 || c == 13 || c == 32; }

} // namespace

CString::CString() noexcept : chars(buffer) { buffer[0] = 0; }

CString::CString(const char* text) : chars(buffer)
{
    const u32 n = u32(std::strlen(text));
    if (!takeRoom(n + 1))
        return;
    std::memcpy(chars, text, n + 1);
    len = n;
}

CString::CString(const CString& other) : chars(buffer)
{
    const u32 space = spaceFor(other.len, other.wide);
    if (!takeRoom(space))
        return;
    std::memcpy(chars, other.chars, space);
    len = other.len;
    wide = other.wide;
}

bool CString::takeRoom(u32 space)
{
    buffer[0] = 0;
    if (space < kInlineLimit)
        return true;
    void* block = memAlloc(space);
    if (!block)
        return false;
    chars = block;
    cap = space;
    return true;
}

CString::CString(CString&& other) noexcept : chars(buffer), cap(other.cap), len(other.len), wide(other.wide)
{
    if (other.isInline()) {
        std::memcpy(buffer, other.buffer, spaceFor(len, wide));
        return;
    }
    chars = other.chars;
    other.chars = other.buffer;
    other.buffer[0] = 0;
    other.len = 0;
    other.wide = 0;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this == &other)
        return *this;
    if (other.isInline())
        return assign(other);
    if (!isInline())
        memFree(chars);
    chars = other.chars;
    cap = other.cap;
    len = other.len;
    wide = other.wide;
    other.chars = other.buffer;
    other.buffer[0] = 0;
    other.len = 0;
    other.wide = 0;
    return *this;
}

CString::~CString()
{
    if (!isInline())
        memFree(chars);
}

void* CString::resize(u32 n, bool keepContent)
{
    const u32 needed = spaceFor(n, wide);
    if (!isInline()) {
        if (needed > cap) {
            const u32 extra = wide ? ((cap / 4) & ~3u) + 32 : cap / 4 + 8;
            const u32 grown = needed + extra;
            void* block = keepContent ? memRealloc(chars, grown) : nullptr;
            if (!keepContent) {
                memFree(chars);
                chars = buffer;
                block = memAlloc(grown);
            }
            if (!block) {
                dropForLackOfMemory();
                return nullptr;
            }
            chars = block;
            cap = grown;
        }
    } else if (needed >= kInlineLimit) {
        // The first move out of the inline buffer takes exactly what is needed.
        void* block = memAlloc(needed);
        if (!block) {
            dropForLackOfMemory();
            return nullptr;
        }
        if (keepContent)
            std::memcpy(block, buffer, spaceFor(len, wide));
        chars = block;
        cap = needed;
    }
    len = n;
    if (wide)
        static_cast<u32*>(chars)[n] = 0;
    else
        static_cast<char*>(chars)[n] = 0;
    return chars;
}

void CString::dropForLackOfMemory() noexcept
{
    if (!isInline())
        memFree(chars);
    chars = buffer;
    buffer[0] = 0;
    len = 0;
    wide = 0;
}

bool CString::widen(i32 count)
{
    if (wide)
        return true;
    const u32 needed = 4 * len + 4;
    const u8* from = static_cast<const u8*>(chars);
    if (!isInline()) {
        if (cap < needed) {
            void* block = memRealloc(chars, needed);
            if (!block) {
                dropForLackOfMemory();
                return false;
            }
            chars = block;
            cap = needed;
            from = static_cast<const u8*>(chars);
        }
    } else if (needed >= kInlineLimit) {
        void* block = memAlloc(needed);
        if (!block) {
            dropForLackOfMemory();
            return false;
        }
        chars = block;
        cap = needed;
    }
    // Last to first, so that the conversion also works in place.
    u32* to = static_cast<u32*>(chars);
    to[count] = 0;
    for (i32 i = count - 1; i >= 0; --i)
        to[i] = from[i];
    wide = 1;
    return true;
}

void CString::narrowInPlace()
{
    const u32* from = static_cast<const u32*>(chars);
    u8* to = static_cast<u8*>(chars);
    for (u32 i = 0; i <= len; ++i)
        to[i] = u8(from[i]);
    wide = 0;
}

void CString::makeEmpty(bool wideWidth)
{
    // Emptied first, so that a change of width converts only the terminator.
    resize(0, true);
    if (wideWidth)
        (void)widen(0); // an empty string widens in place
    else if (wide)
        narrowInPlace();
}

CString& CString::assign(const CString& other)
{
    if (this == &other)
        return *this;
    if (other.wide != wide)
        makeEmpty(other.wide);
    if (resize(other.len, false))
        std::memcpy(chars, other.chars, wide ? 4 * std::size_t(len) : len);
    return *this;
}

CString& CString::assign(const char* text)
{
    if (wide)
        makeEmpty(false);
    const u32 n = u32(std::strlen(text));
    if (resize(n, false))
        std::memcpy(chars, text, n);
    return *this;
}

i32 CString::compare(const CString& other) const
{
    if (!wide && !other.wide) {
        if (len == other.len)
            return std::memcmp(chars, other.chars, len);
        return std::strcmp(text(), other.text());
    }
    if (wide && other.wide)
        return compareWalk(wideChars(), other.wideChars());
    if (wide)
        return compareWalk(wideChars(), reinterpret_cast<const u8*>(other.text()));
    return compareWalk(reinterpret_cast<const u8*>(text()), other.wideChars());
}

bool CString::notEqual(const char* other) const
{
    if (!wide)
        return std::strcmp(text(), other) != 0;
    return compareWalk(wideChars(), reinterpret_cast<const u8*>(other)) != 0;
}

void CString::appendNarrow(const char* bytes, u32 count)
{
    const u32 old = len;
    if (!resize(len + count, true))
        return;
    if (!wide) {
        std::memcpy(static_cast<char*>(chars) + old, bytes, count);
        return;
    }
    u32* to = static_cast<u32*>(chars) + old;
    for (u32 i = 0; i < count; ++i)
        to[i] = u8(bytes[i]);
}

CString& CString::append(const CString& other)
{
    if (!other.wide) {
        appendNarrow(other.text(), other.len);
        return *this;
    }
    if (!wide && !widen(i32(len)))
        return *this;
    const u32 old = len;
    if (resize(len + other.len, true))
        std::memcpy(static_cast<u32*>(chars) + old, other.chars, 4 * std::size_t(other.len));
    return *this;
}

CString& CString::appendChar(char c)
{
    appendNarrow(&c, 1);
    return *this;
}

CString& CString::appendCodePoint(u32 c)
{
    if (c > 255 && !wide && !widen(i32(len)))
        return *this;
    const u32 old = len;
    if (!resize(len + 1, true))
        return *this;
    if (wide)
        static_cast<u32*>(chars)[old] = c;
    else
        static_cast<char*>(chars)[old] = char(c);
    return *this;
}

CString CString::concat(const CString& a, const char* b)
{
    CString result(a);
    result.appendNarrow(b, u32(std::strlen(b)));
    return result;
}

CString CString::concat(const char* a, const CString& b)
{
    CString result(a);
    result.append(b);
    return result;
}

CString CString::concat(const CString& a, const CString& b)
{
    CString result(a);
    result.append(b);
    return result;
}

CString CString::mid(i32 start, i32 count) const
{
    if (count == -1 || i64(start) + count > i64(len))
        count = i32(len) - start;
    CString result;
    if (count <= 0)
        return result;
    if (wide)
        (void)result.widen(0); // an empty string widens in place
    const std::size_t unit = wide ? 4 : 1;
    if (void* to = result.resize(u32(count), false))
        std::memcpy(to, static_cast<const char*>(chars) + unit * std::size_t(start), unit * std::size_t(count));
    return result;
}

i32 CString::findChar(u32 c, i32 start) const
{
    if (!wide) {
        if (c > 255)
            return -1;
        const void* hit = std::memchr(text() + start, int(c), len - u32(start));
        return hit ? i32(static_cast<const char*>(hit) - text()) : -1;
    }
    for (u32 i = u32(start); i < len; ++i)
        if (wideChars()[i] == c)
            return i32(i);
    return -1;
}

void CString::split(CStringArray& out, i32 separator, bool skipEmpty, bool clearFirst) const
{
    if (clearFirst)
        out.clear();
    i32 position = 0;
    for (;;) {
        const i32 found = u32(position) < len ? findChar(u32(separator), position) : -1;
        if (found < 0) {
            if (u32(position) < len)
                out.add(mid(position, -1));
            else if (position >= 1 && !skipEmpty)
                out.addEmpty();
            return;
        }
        if (found > position)
            out.add(mid(position, found - position));
        else if (!skipEmpty)
            out.addEmpty();
        position = found + 1;
    }
}

bool CString::matchesAt(u32 position, const CString& needle) const
{
    for (u32 i = 0; i < needle.len; ++i)
        if (charAt(i32(position + i)) != needle.charAt(i32(i)))
            return false;
    return true;
}

i32 CString::find(const CString& needle, i32 start) const
{
    if (needle.len == 0 || u32(start) >= len)
        return -1;
    if (!wide && !needle.wide) {
        const char* hit = std::strstr(text() + start, needle.text());
        return hit ? i32(hit - text()) : -1;
    }
    if (wide && needle.wide) {
        const u32* hit = findWide(wideChars() + start, needle.wideChars());
        return hit ? i32(hit - wideChars()) : -1;
    }
    for (i64 i = start; i + needle.len <= len; ++i)
        if (matchesAt(u32(i), needle))
            return i32(i);
    return -1;
}

i32 CString::findLast(const CString& needle, i32 position) const
{
    if (needle.len == 0)
        return -1;
    if (position == -1 || i64(position) + needle.len > i64(len))
        position = i32(len) - i32(needle.len);
    for (i32 i = position; i >= 0; --i)
        if (matchesAt(u32(i), needle))
            return i;
    return -1;
}

CString& CString::replaceAt(i32 position, i32 count, const CString& with)
{
    const CString tail = mid(position + count, -1);
    if (len > u32(position))
        resize(u32(position), true);
    append(with);
    return append(tail);
}

CString& CString::replaceAt(i32 position, i32 count, const char* with)
{
    const CString tail = mid(position + count, -1);
    if (len > u32(position))
        resize(u32(position), true);
    appendNarrow(with, u32(std::strlen(with)));
    return append(tail);
}

CString& CString::replaceAll(const char* from, const char* to)
{
    const u32 fromLength = u32(std::strlen(from));
    if (fromLength == 0)
        return *this;
    const i32 toLength = i32(std::strlen(to));
    for (u32 position = 0; position < len;) {
        i32 found = -1;
        if (!wide) {
            const char* hit = std::strstr(text() + position, from);
            found = hit ? i32(hit - text()) : -1;
        } else {
            for (u32 i = position; i + fromLength <= len && found < 0; ++i) {
                u32 k = 0;
                while (k < fromLength && wideChars()[i + k] == u8(from[k]))
                    ++k;
                if (k == fromLength)
                    found = i32(i);
            }
        }
        if (found < 0)
            break;
        replaceAt(found, i32(fromLength), to);
        position = u32(found + toLength);
    }
    return *this;
}

CString CString::trim() const
{
    u32 first = 0;
    while (first < len && isBlank(charAt(i32(first))))
        ++first;
    if (first == len)
        return CString();
    u32 last = len - 1;
    while (isBlank(charAt(i32(last))))
        --last;
    return mid(i32(first), i32(last - first + 1));
}

CString CString::toLower() const
{
    // The C locale's tolower: only "A" to "Z" change.
    CString result(*this);
    for (u32 i = 0; i < len; ++i) {
        const u32 c = charAt(i32(i));
        if (c < 'A' || c > 'Z')
            continue;
        if (wide)
            static_cast<u32*>(result.chars)[i] = c + 32;
        else
            static_cast<char*>(result.chars)[i] = char(c + 32);
    }
    return result;
}

CString CString::toNarrow() const
{
    CString result(*this);
    if (result.wide)
        result.narrowInPlace();
    return result;
}

} // namespace zel
