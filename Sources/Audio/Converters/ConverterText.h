#pragma once

// Number and text helpers shared by the converters.

#include "Core/Rounding.h"
#include "Core/String.h"

#include <cmath>
#include <cstdint>

namespace zel::converter {

// 20 / ln 10 as the converters have always stored it (one unit in the last place above the
// correctly rounded value), so that texts and values match those saved before.
inline constexpr double kDecibelsPerNeper = 8.685889638065037;

inline double toDecibels(double amplitude) { return std::log(amplitude) * kDecibelsPerNeper; }
inline double toAmplitude(double decibels) { return std::exp(decibels / kDecibelsPerNeper); }

// Exact powers of ten for the decimals a converter may write (0 to 10).
inline constexpr double kPowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10 };

// The text of `scaled` rounded to a whole number, read as scaled / 10^decimals.
inline CString fixedText(double scaled, std::uint32_t decimals)
{
    return CString::fromFixed(roundToInt64(scaled), decimals);
}
// The text of x rounded to a whole number.
inline CString wholeText(double x) { return CString::fromInt(roundToInt64(x)); }

inline void report(bool* ok, bool success)
{
    if (ok)
        *ok = success;
}

} // namespace zel::converter
