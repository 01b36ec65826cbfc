// The step between a real transform of N samples and the complex transform of M = N/2 points that
// computes it. The N samples are read as z_n = x_2n + i x_2n+1; with Z its complex spectrum,
// X_k = (Z_k + conj Z_(M-k))/2 + e^(-2 pi i k/N) (Z_k - conj Z_(M-k))/(2i).
#pragma once

#include <cstdint>

namespace realfft::generic {

// Turns Z (in data, with data[0], data[1] already replaced by X_0 and X_(N/2)) into the packed
// spectrum in place. halfLength = M >= 32; table is the plan's forward split table.
void splitRealSpectrum(double* data, std::int32_t halfLength, const double* table);

// Writes complex values 1 .. M-1 of 2 Z from the packed spectrum src into dst (dst[0], dst[1] are
// the caller's). src may equal dst; a separate src is not modified. table is the plan's inverse
// split table.
void mergeRealSpectrum(const double* src, double* dst, std::int32_t halfLength, const double* table);

} // namespace realfft::generic
