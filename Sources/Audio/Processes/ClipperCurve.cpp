#include "Audio/Processes/ClipperCurve.h"

namespace zel {

double clipSample(double x, double hardness, bool residue) noexcept
{
    if (clipcurve::isHard(hardness))
        return clipcurve::hard(x, residue);
    const double s = hardness * hardness;
    return clipcurve::soft(x, s, 1.0 - s, residue);
}

// The mode and the residue switch are fixed per block, so each loop body is branch-free and
// the compiler can run it two samples per step.
void clipBlock(double* samples, std::int32_t count, double hardness, bool residue) noexcept
{
    if (clipcurve::isHard(hardness)) {
        if (residue)
            for (std::int32_t i = 0; i < count; ++i)
                samples[i] = clipcurve::hard(samples[i], true);
        else
            for (std::int32_t i = 0; i < count; ++i)
                samples[i] = clipcurve::hard(samples[i], false);
        return;
    }
    const double s = hardness * hardness;
    const double g = 1.0 - s;
    if (residue)
        for (std::int32_t i = 0; i < count; ++i)
            samples[i] = clipcurve::soft(samples[i], s, g, true);
    else
        for (std::int32_t i = 0; i < count; ++i)
            samples[i] = clipcurve::soft(samples[i], s, g, false);
}

} // namespace zel
