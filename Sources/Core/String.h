#pragma once

#include "Core/ByteBuffer.h"

#include <cstdint>

namespace zel {

class CStringArray;

// The one string type of the framework. Each string stores its characters either as 8-bit
// units (code points 0 to 255) or as 32-bit code points; the width belongs to the string,
// and every operation accepts either width, also mixed. Up to 26 8-bit or 5 32-bit
// characters live in the object itself; longer texts take a block of the small-object
// allocator, which the string keeps (and only ever grows) until it is destroyed.
//
// A zero character of the string's width always follows the last character. Strings take
// no locks and check no indices: callers keep positions and counts in range.
class CString {
public:
    static constexpr std::uint32_t kInlineBytes = 27;

    CString() noexcept;
    CString(const char* text);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    ~CString();

    // The string takes other's width and characters.
    CString& assign(const CString& other);
    // The string becomes an 8-bit copy of the zero-terminated text.
    CString& assign(const char* text);
    CString& operator=(const CString& other) { return assign(other); }
    CString& operator=(const char* text) { return assign(text); }
    CString& operator=(CString&& other) noexcept;

    // --- Storage

    // Sets the length to n and writes the terminator, making room as needed. Without
    // keepContent the old characters may be lost when a new block is needed (the caller
    // fills the string). Returns the characters; null when memory ran out, and then the
    // string is the empty 8-bit string, as a string made without memory is.
    void* resize(std::uint32_t n, bool keepContent);

    // Turns the string into a 32-bit string in place, converting its first count characters
    // (the current length, or the number written so far into a string sized in advance).
    // False when memory ran out: then the string is the empty 8-bit string.
    [[nodiscard]] bool widen(std::int32_t count);

    std::uint32_t length() const noexcept { return len; }
    bool isEmpty() const noexcept { return len == 0; }
    bool isWide() const noexcept { return wide != 0; }
    // Size of the allocated block; meaningless while the characters are inline.
    std::uint32_t capacity() const noexcept { return cap; }
    bool isInline() const noexcept { return chars == buffer; }

    // The characters of an 8-bit string, zero-terminated.
    const char* text() const noexcept { return static_cast<const char*>(chars); }
    // The characters of a 32-bit string, zero-terminated.
    const std::uint32_t* wideChars() const noexcept { return static_cast<const std::uint32_t*>(chars); }
    const void* data() const noexcept { return chars; }
    void* data() noexcept { return chars; }
    // The code point at index i (0 to length; the terminator reads as 0) of either width.
    std::uint32_t charAt(std::int32_t i) const noexcept
    {
        return wide ? wideChars()[i] : static_cast<std::uint8_t>(text()[i]);
    }

    // --- Comparison

    // Negative, zero or positive; only the sign means anything.
    std::int32_t compare(const CString& other) const;
    bool notEqual(const char* text) const;

    bool operator==(const CString& other) const { return compare(other) == 0; }
    bool operator==(const char* other) const { return !notEqual(other); }

    // --- Building and searching

    // In place: other's characters after this string's. other must not be this string.
    CString& append(const CString& other);
    // In place: one (ASCII) character.
    CString& appendChar(char c);
    // In place: one character of any code point; the string widens for one above 255. Without
    // memory the string is the empty 8-bit string.
    CString& appendCodePoint(std::uint32_t c);

    // a followed by b, 32-bit when either needs it; a `const char*` is 8-bit text.
    static CString concat(const CString& a, const char* b);
    static CString concat(const char* a, const CString& b);
    static CString concat(const CString& a, const CString& b);

    // count characters from start (0 to length); -1, or a count past the end, takes the rest.
    CString mid(std::int32_t start, std::int32_t count = -1) const;
    // Adds the pieces between separator characters to out.
    void split(CStringArray& out, std::int32_t separator, bool skipEmpty, bool clearFirst) const;
    // First index at or after start, or -1.
    std::int32_t find(const CString& needle, std::int32_t start = 0) const;
    // Last index at or before position (-1: from the end), or -1.
    std::int32_t findLast(const CString& needle, std::int32_t position = -1) const;
    // In place: count characters at position replaced; a position at or past the end appends.
    CString& replaceAt(std::int32_t position, std::int32_t count, const CString& with);
    CString& replaceAt(std::int32_t position, std::int32_t count, const char* with);
    // In place: every occurrence replaced; replaced text is not searched again.
    CString& replaceAll(const char* from, const char* to);

    // Copy without leading and trailing tabs, line feeds, carriage returns and spaces.
    CString trim() const;
    CString toLower() const;
    CString toNarrow() const;

    // --- Numbers

    // Radix 2 to 36, upper-case digits; zero-padded to minDigits characters sign included.
    static CString fromInt(std::int32_t value, std::uint32_t minDigits = 0, std::int32_t radix = 10);
    static CString fromInt(std::int64_t value, std::uint32_t minDigits = 0, std::int32_t radix = 10);
    // scaled / 10^decimals with exactly `decimals` (at least 1) digits after the point.
    static CString fromFixed(std::int64_t scaled, std::uint32_t decimals);

    // Optional "-", then decimal digits, or hexadecimal ones after "0x", "0X", "#" or "$";
    // anything else gives fallback. ok, when given, tells which.
    std::int32_t toInt(std::int32_t fallback = 0, bool* ok = nullptr) const;
    // Sign, digits, "." or "," and fraction, exponent. On failure the value read so far.
    double toDouble(bool* ok = nullptr) const;
    // "0", "false", "1", "true", else a number of magnitude at least 0.5 counts as true.
    bool parseBool(bool fallback = false, bool* ok = nullptr) const;

    // --- Unicode

    // The UTF-8 bytes followed by a zero byte; the buffer's size counts that zero byte.
    CByteBuffer toUtf8() const;
    // As much of the UTF-8 form as fits into `capacity` bytes with a zero byte after it, whole
    // characters only; the bytes written before the zero. Allocates nothing.
    std::uint32_t copyUtf8(char* out, std::uint32_t capacity) const noexcept;
    // The longest start of the text whose UTF-8 form takes at most maxBytes bytes.
    CString utf8Prefix(std::uint32_t maxBytes) const;
    // In place: decodes count bytes; 8-bit while every code point is below 256.
    CString& fromUtf8(const std::uint8_t* bytes, std::uint32_t count);
    // In place: decodes a zero-terminated text.
    CString& fromUtf8(const char* text);
    // One character per UTF-16 code unit (surrogate pairs are not combined); 8-bit while
    // every unit is below 256. Null units give the empty string.
    static CString fromUtf16(const char16_t* units, std::int32_t count);

private:
    static constexpr std::uint32_t kInlineLimit = 28; // bytes from which a block is needed

    // For a string under construction: room for `space` bytes, inline or in a new block.
    // Without memory it stays the empty string and the result is false.
    bool takeRoom(std::uint32_t space);
    void narrowInPlace();
    void makeEmpty(bool wideWidth);
    // After a failed allocation: the empty 8-bit string, its block let go.
    void dropForLackOfMemory() noexcept;
    void appendNarrow(const char* bytes, std::uint32_t count);
    std::int32_t findChar(std::uint32_t c, std::int32_t start) const;
    bool matchesAt(std::uint32_t position, const CString& needle) const;
    // Decodes into a string emptied and made 8-bit; `end` is null for a zero-terminated text.
    void decodeUtf8(const std::uint8_t* bytes, const std::uint8_t* end);

    void* chars;
    std::uint32_t cap = 0;
    std::uint32_t len = 0;
    alignas(4) char buffer[kInlineBytes];
    std::uint8_t wide = 0;
};

inline CString operator+(const CString& a, const CString& b) { return CString::concat(a, b); }
inline CString operator+(const CString& a, const char* b) { return CString::concat(a, b); }
inline CString operator+(const char* a, const CString& b) { return CString::concat(a, b); }

// A decimal digit of ASCII, whatever the width of the character.
inline constexpr bool isDigit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

// A text's UTF-8 form in a buffer of its own, cut to fit: for the arguments of printf-style
// lines, where memory may have run out (copyUtf8).
class CUtf8Text {
public:
    explicit CUtf8Text(const CString& text) noexcept { text.copyUtf8(bytes, sizeof bytes); }
    const char* text() const noexcept { return bytes; }

private:
    char bytes[512];
};

} // namespace zel
