#include "Audio/DenormNoise.h"

namespace zel {

void fillDenormNoise(CDenormNoiseState& state, double* buffer, std::int32_t n) noexcept
{
    generateDenormNoise(state, n, [buffer](std::int32_t i, double v) { buffer[i] = v; });
}

} // namespace zel
