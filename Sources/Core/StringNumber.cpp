// Number formats and parsers of CString.

#include "Core/String.h"

#include <climits>
#include <cmath>

namespace zel {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

constexpr u32 kMaxDigits = 129;

// Writes the magnitude's digits, least significant first; returns their number.
u32 digitsOf(u64 magnitude, u32 radix, char* out) noexcept
{
    u32 n = 0;
    do {
        const u32 d = u32(magnitude % radix);
        out[n++] = char(d < 10 ? '0' + d : 'A' + d - 10);
        magnitude /= radix;
    } while (magnitude);
    return n;
}

u64 magnitudeOf(i64 value) noexcept { return value < 0 ? 0 - u64(value) : u64(value); }

int digitValue(u32 c, int base) noexcept
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (base == 16) {
        if (c >= 'a' && c <= 'f')
            return int(c - 'a' + 10);
        if (c >= 'A' && c <= 'F')
            return int(c - 'A' + 10);
    }
    return -1;
}

// pow rather than exp10: glibc's exp10 is off by an ulp even for small integer powers
// (10^-1, 10^3), which would turn "0.5" into something below one half.
double powerOfTen(double n) noexcept { return std::pow(10.0, n); }

// Reads the zero-terminated characters of either width as code points.
template <typename C>
struct Chars {
    const C* p;
    u32 operator[](u32 i) const noexcept { return u32(p[i]); }
};

template <typename C>
i32 parseInt(Chars<C> s, i32 fallback, bool* ok) noexcept
{
    u32 i = 0;
    const bool negative = s[0] == '-';
    if (negative)
        i = 1;
    int base = 10;
    if (s[i] == '0') {
        if (s[i + 1] == 0) {
            if (ok)
                *ok = true;
            return 0;
        }
        if (s[i + 1] == 'x' || s[i + 1] == 'X') {
            base = 16;
            i += 2;
        } else {
            i += 1;
        }
    } else if (s[i] == '#' || s[i] == '$') {
        base = 16;
        i += 1;
    }
    bool valid = s[i] != 0;
    u32 value = 0; // modulo 2^32, as the text may hold more digits than fit
    for (; valid && s[i]; ++i) {
        const int d = digitValue(s[i], base);
        if (d < 0)
            valid = false;
        else
            value = value * u32(base) + u32(d);
    }
    if (ok)
        *ok = valid;
    if (!valid)
        return fallback;
    return i32(negative ? 0 - value : value);
}

template <typename C>
double parseDouble(Chars<C> s, bool* ok) noexcept
{
    u32 i = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+')
        i = 1;
    const auto finish = [&](double value, bool complete) {
        if (ok)
            *ok = complete;
        return negative ? -value : value;
    };

    double value = 0;
    u32 digits = 0;
    for (; isDigit(s[i]); ++i, ++digits)
        value = value * 10 + (s[i] - '0');
    if (s[i] == 0)
        return finish(value, digits > 0);

    if (s[i] == '.' || s[i] == ',') {
        double fraction = 0;
        i32 fractionDigits = 0;
        for (++i; isDigit(s[i]); ++i, ++fractionDigits)
            fraction = fraction * 10 + (s[i] - '0');
        const double withFraction = value + fraction * powerOfTen(-fractionDigits);
        if (s[i] == 0)
            return finish(withFraction, fractionDigits > 0);
        if ((s[i] != 'e' && s[i] != 'E') || fractionDigits == 0)
            return finish(value, false); // the fraction read so far is dropped
        value = withFraction;
    } else if ((s[i] != 'e' && s[i] != 'E') || digits == 0) {
        return finish(value, false);
    }

    // The exponent saturates rather than wrapping, so that a huge one cannot turn small.
    ++i;
    const bool negativeExponent = s[i] == '-';
    if (s[i] == '-' || s[i] == '+')
        ++i;
    i32 exponent = 0;
    u32 exponentDigits = 0;
    for (; isDigit(s[i]); ++i, ++exponentDigits) {
        const i32 d = i32(s[i] - '0');
        exponent = exponent > (INT32_MAX - d) / 10 ? INT32_MAX : exponent * 10 + d;
    }
    if (value != 0) // zero times an infinite power would read as NaN
        value *= powerOfTen(negativeExponent ? -double(exponent) : double(exponent));
    return finish(value, s[i] == 0 && exponentDigits > 0);
}

} // namespace

CString CString::fromInt(i32 value, u32 minDigits, i32 radix) { return fromInt(i64(value), minDigits, radix); }

CString CString::fromInt(i64 value, u32 minDigits, i32 radix)
{
    if (minDigits > kMaxDigits)
        minDigits = kMaxDigits;
    char reversed[64];
    const u32 count = digitsOf(magnitudeOf(value), u32(radix), reversed);
    const u32 sign = value < 0 ? 1 : 0;
    const u32 padding = count + sign < minDigits ? minDigits - count - sign : 0;

    CString result;
    char* out = static_cast<char*>(result.resize(sign + padding + count, false));
    if (!out)
        return result;
    if (sign)
        *out++ = '-';
    for (u32 k = 0; k < padding; ++k)
        *out++ = '0';
    for (u32 k = count; k > 0; --k)
        *out++ = reversed[k - 1];
    return result;
}

CString CString::fromFixed(i64 scaled, u32 decimals)
{
    char reversed[20];
    const u32 count = digitsOf(magnitudeOf(scaled), 10, reversed);
    // At least one digit before the point: short magnitudes are padded with zeros.
    const u32 total = count > decimals ? count : decimals + 1;
    const u32 sign = scaled < 0 ? 1 : 0;

    CString result;
    char* out = static_cast<char*>(result.resize(sign + total + (decimals ? 1 : 0), false));
    if (!out)
        return result;
    if (sign)
        *out++ = '-';
    for (u32 k = total; k > 0; --k) {
        if (k == decimals)
            *out++ = '.';
        *out++ = k <= count ? reversed[k - 1] : '0';
    }
    return result;
}

i32 CString::toInt(i32 fallback, bool* ok) const
{
    if (isWide())
        return parseInt(Chars<std::uint32_t> { wideChars() }, fallback, ok);
    return parseInt(Chars<std::uint8_t> { reinterpret_cast<const std::uint8_t*>(text()) }, fallback, ok);
}

double CString::toDouble(bool* ok) const
{
    if (isWide())
        return parseDouble(Chars<std::uint32_t> { wideChars() }, ok);
    return parseDouble(Chars<std::uint8_t> { reinterpret_cast<const std::uint8_t*>(text()) }, ok);
}

bool CString::parseBool(bool fallback, bool* ok) const
{
    bool result = fallback;
    bool parsed = true;
    if (!notEqual("0") || !notEqual("false")) {
        result = false;
    } else if (!notEqual("1") || !notEqual("true")) {
        result = true;
    } else {
        const double value = toDouble(&parsed);
        if (parsed)
            result = value >= 0.5 || value <= -0.5;
    }
    if (ok)
        *ok = parsed;
    return result;
}

} // namespace zel
