// UTF-8 and UTF-16 conversions of CString.

#include "Core/String.h"

#include "Core/Array.h"
#include "Core/ByteBuffer.h"

#include <utility>

namespace zel {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

// Bytes a lead byte announces; 0 for a byte that cannot start a character.
u32 sequenceLength(u8 lead) noexcept
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

// Decodes the character at p. The following bytes are taken as they come (their low six
// bits), so overlong forms, surrogates and values above 0x10FFFF pass through. `end` is
// null for a zero-terminated text. Returns false at the end of the text.
bool decodeNext(const u8*& p, const u8* end, u32& c) noexcept
{
    for (;;) {
        if (end ? p == end : *p == 0)
            return false;
        const u32 n = sequenceLength(*p);
        if (n == 0) {
            ++p; // a stray byte is skipped
            continue;
        }
        if (end) {
            if (u32(end - p) < n)
                return false;
        } else {
            for (u32 k = 1; k < n; ++k)
                if (p[k] == 0)
                    return false;
        }
        static constexpr u8 kLeadMask[] = { 0, 0x7F, 0x1F, 0x0F, 0x07 };
        c = p[0] & kLeadMask[n];
        for (u32 k = 1; k < n; ++k)
            c = (c << 6) | (p[k] & 0x3F);
        p += n;
        return c != 0;
    }
}

// Bytes of the character's UTF-8 form; 0 for one that UTF-8 cannot carry.
u32 utf8Width(u32 c) noexcept
{
    if (c < 0x80 || i32(c) < 0)
        return 1;
    if (c < 0x800)
        return 2;
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    return c >= 0x10000 ? 4 : 3;
}

// Writes the UTF-8 form of a character of `width` bytes (its utf8Width).
void encodeUtf8(u32 c, u32 width, u8* to) noexcept
{
    switch (width) {
    case 1:
        to[0] = u8(c);
        break;
    case 2:
        to[0] = u8(0xC0 | (c >> 6));
        to[1] = u8(0x80 | (c & 0x3F));
        break;
    case 3:
        to[0] = u8(0xE0 | (c >> 12));
        to[1] = u8(0x80 | ((c >> 6) & 0x3F));
        to[2] = u8(0x80 | (c & 0x3F));
        break;
    default:
        to[0] = u8(0xF0 | (c >> 18));
        to[1] = u8(0x80 | ((c >> 12) & 0x3F));
        to[2] = u8(0x80 | ((c >> 6) & 0x3F));
        to[3] = u8(0x80 | (c & 0x3F));
    }
}

} // namespace

std::uint32_t CString::copyUtf8(char* out, std::uint32_t capacity) const noexcept
{
    if (capacity == 0)
        return 0;
    u32 size = 0;
    for (u32 i = 0; i < len; ++i) {
        const u32 c = charAt(i32(i));
        const u32 width = utf8Width(c);
        if (size + width >= capacity)
            break;
        encodeUtf8(c, width, reinterpret_cast<u8*>(out) + size);
        size += width;
    }
    out[size] = 0;
    return size;
}

CString CString::utf8Prefix(std::uint32_t maxBytes) const
{
    u32 bytes = 0;
    for (u32 i = 0; i < len; ++i) {
        bytes += utf8Width(charAt(i32(i)));
        if (bytes > maxBytes)
            return mid(0, i32(i));
    }
    return *this;
}

CByteBuffer CString::toUtf8() const
{
    // Without memory the result is the empty text: one zero byte, which needs no block.
    CByteBuffer out;
    const auto emptyText = [&out] {
        out.release();
        out.allocate(1);
        out.getData()[0] = 0;
        return std::move(out);
    };
    if (!out.allocate(len))
        return emptyText();
    u32 capacity = len;
    u32 size = 0;
    const auto reserve = [&](u32 k) {
        if (capacity >= size + k)
            return true;
        while (capacity < size + k)
            capacity = u32(CArray<u8>::grownCapacity(i32(capacity)));
        return out.resize(capacity);
    };

    for (u32 i = 0; i < len; ++i) {
        const u32 c = charAt(i32(i));
        const u32 width = utf8Width(c);
        if (width == 0)
            continue; // not encodable in UTF-8
        if (!reserve(width))
            return emptyText();
        encodeUtf8(c, width, out.getData() + size);
        size += width;
    }
    // The terminating zero: only the size is lowered when there is room, else the buffer
    // is given exactly one more byte.
    if (capacity > size)
        out.setSize(size + 1);
    else if (!out.resize(size + 1))
        return emptyText();
    out.getData()[size] = 0;
    return out;
}

void CString::decodeUtf8(const u8* bytes, const u8* end)
{
    u32 room = len; // characters the string can take without growing
    u32 count = 0;
    for (u32 c; decodeNext(bytes, end, c);) {
        if (count == room) {
            room += 32;
            if (!resize(room, true))
                return;
        }
        if (!wide) {
            if (c < 256) {
                static_cast<u8*>(chars)[count++] = u8(c);
                continue;
            }
            if (!widen(i32(count)))
                return;
        }
        static_cast<u32*>(chars)[count++] = c;
    }
    resize(count, true);
}

CString& CString::fromUtf8(const u8* bytes, u32 count)
{
    makeEmpty(false);
    if (count == 0)
        return *this;
    // A text never has more characters than bytes.
    if (resize(count, false))
        decodeUtf8(bytes, bytes + count);
    return *this;
}

CString& CString::fromUtf8(const char* text)
{
    makeEmpty(false);
    decodeUtf8(reinterpret_cast<const u8*>(text), nullptr);
    return *this;
}

CString CString::fromUtf16(const char16_t* units, i32 count)
{
    CString result;
    if (!units)
        return result;
    for (i32 i = 0; i < count; ++i) {
        const u32 unit = units[i];
        if (!result.wide && unit >= 256 && !result.widen(i32(result.len)))
            return result;
        void* to = result.resize(result.len + 1, true);
        if (!to)
            return result;
        if (result.wide)
            static_cast<u32*>(to)[i] = unit;
        else
            static_cast<u8*>(to)[i] = u8(unit);
    }
    return result;
}

} // namespace zel
