#pragma once

#include <cstdint>

namespace zel {

// The state of one noise source; its owner seeds it and keeps it between calls.
struct CDenormNoiseState {
    std::uint64_t s = 0;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
};

// One step of the generator: advances the state and gives a word of four 16-bit parts.
inline std::uint64_t nextDenormNoiseWord(CDenormNoiseState& state) noexcept
{
    const auto rotateHalves = [](std::uint64_t v) { return (v << 32) | (v >> 32); };
    const std::uint64_t t = (2 * state.x + 1) * state.s;
    state.y += 0xAAAAAAAAAAAAAAAAull + rotateHalves(t);
    state.x += 0x5555555555555555ull + t;
    state.s = t ^ state.y;
    return rotateHalves(t) ^ state.x;
}

// A state started from seed, mixed into all three words by a few steps.
inline CDenormNoiseState seededDenormNoise(std::uint64_t seed) noexcept
{
    CDenormNoiseState state { seed, 0, 0 };
    for (int i = 0; i < 5; ++i)
        nextDenormNoiseWord(state);
    return state;
}

// Calls use(i, sample) for the n samples of the noise below, lowest parts of a word first.
template <typename Use>
inline void generateDenormNoise(CDenormNoiseState& state, std::int32_t n, Use use) noexcept
{
    for (std::int32_t i = 0; i < n; i += 4) {
        std::uint64_t word = nextDenormNoiseWord(state);
        const std::int32_t parts = n - i < 4 ? n - i : 4;
        for (std::int32_t k = 0; k < parts; ++k, word >>= 16)
            use(i + k, double(word & 0xFFFF) * 0x1p-57 - 0x1p-42);
    }
}

// Fills n doubles with noise in [-2^-42, 2^-42) (about ±2.27e-13): what modules write
// instead of silence, so that exact zeros never reach the filters behind them. Each step of
// the generator gives four samples; a last step for fewer uses only its first parts.
void fillDenormNoise(CDenormNoiseState& state, double* buffer, std::int32_t n) noexcept;

} // namespace zel
