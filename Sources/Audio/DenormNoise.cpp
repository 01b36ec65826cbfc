#include "Audio/DenormNoise.h"

namespace zel {

namespace {

constexpr std::uint64_t rotateHalves(std::uint64_t v) noexcept { return (v << 32) | (v >> 32); }

constexpr double kUnit = 0x1p-57;  // one step of a 16-bit part
constexpr double kOffset = 0x1p-42; // centres the parts on zero

} // namespace

void fillDenormNoise(CDenormNoiseState& state, double* buffer, std::int32_t n) noexcept
{
    std::uint64_t s = state.s;
    std::uint64_t x = state.x;
    std::uint64_t y = state.y;
    for (std::int32_t i = 0; i < n; i += 4) {
        const std::uint64_t t = (2 * x + 1) * s;
        y += 0xAAAAAAAAAAAAAAAAull + rotateHalves(t);
        x += 0x5555555555555555ull + t;
        s = t ^ y;
        std::uint64_t w = rotateHalves(t) ^ x;
        const std::int32_t parts = n - i < 4 ? n - i : 4;
        for (std::int32_t k = 0; k < parts; ++k, w >>= 16)
            buffer[i + k] = double(w & 0xFFFF) * kUnit - kOffset;
    }
    state = { s, x, y };
}

} // namespace zel
