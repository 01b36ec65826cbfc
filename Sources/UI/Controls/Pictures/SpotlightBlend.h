#pragma once

#include "UI/Controls/Pictures/CSpotlightBase.h"

#include <cstdint>

namespace zel {

// The spotlight's pixel loops. Every path gives the bytes of the scalar one exactly: weights
// are held to +-2^23 (any larger weight already drives a channel past its end, so the result
// is the same) and the products fit 32 bits.
constexpr double kSpotlightWeightLimit = double(1 << 23);

using CSpotlightBlend = void (*)(CLinearBitmap& target, const CPixelRect& clip, const CSpotlightKernel& kernel);

// The kernel's table with its tail appended (kTableSize + 1 entries).
void fillSpotlightTable(double* table, const CSpotlightKernel& kernel);
// The same padded with the tail to `size` entries, and the slope from each entry to the next
// (0 from the tail on), so that a position beyond the table may read the tail with slope 0.
void fillSpotlightSegments(double* start, double* slope, std::int32_t size, const CSpotlightKernel& kernel);
// The wide loops take the clip's columns in bands of this many, their squared distances from
// the centre worked out once for every row.
constexpr std::int32_t kSpotlightBandWidth = 256;
// The light's channels as the 16-bit words of one pixel, the fourth word 0.
constexpr std::int64_t spotlightLightWords(const CSpotlightKernel& kernel)
{
    return std::int64_t(std::uint16_t(kernel.light[0])) | std::int64_t(std::uint16_t(kernel.light[1])) << 16 |
        std::int64_t(std::uint16_t(kernel.light[2])) << 32;
}
// The clip's columns from firstColumn on, one pixel at a time.
void blendSpotlightScalar(CLinearBitmap& target, const CPixelRect& clip, const CSpotlightKernel& kernel,
                          std::int32_t firstColumn);
// Eight pixels at a time with AVX2, or null where the processor lacks it.
CSpotlightBlend spotlightBlendAvx2();
// Sixteen pixels at a time with AVX-512 (F, BW, DQ, VL), or null where the processor lacks it.
CSpotlightBlend spotlightBlendAvx512();

} // namespace zel
