#pragma once

#include <cstdint>

namespace zel {

// The state of one noise source; its owner seeds it and keeps it between calls.
struct CDenormNoiseState {
    std::uint64_t s = 0;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
};

// Fills n doubles with noise in [-2^-42, 2^-42) (about ±2.27e-13): what modules write
// instead of silence, so that exact zeros never reach the filters behind them. Each step of
// the generator gives four samples; a last step for fewer uses only its first parts.
void fillDenormNoise(CDenormNoiseState& state, double* buffer, std::int32_t n) noexcept;

} // namespace zel
