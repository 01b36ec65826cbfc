#include "Audio/Processes/ClipperCore.h"

#include "Audio/Processes/ClipperCurve.h"
#include "Core/Error.h"

#include <algorithm>

namespace zel {

namespace {

struct CStageTable {
    const double* coefficients;
    std::int32_t count;
};

// Chain order; the way down mirrors the way up.
constexpr CStageTable kUpStages[CClipperCore::kStageCount] = {
    { halfband::kH14, 14 }, { halfband::kH6, 6 }, { halfband::kH5, 5 },
    { halfband::kH4, 4 },   { halfband::kH3, 3 }, { halfband::kH3, 3 },
};

// The FFT stages: 801 taps at the 2x rate, Kaiser beta 19. The interpolator's band edge sits at
// the base rate's Nyquist frequency, the decimator's a little below it, so that what the curve
// adds near Nyquist cannot fold back. The decimator's gain takes back the 64 of the six
// decimating half-band stages.
constexpr double kFftHalfLength = 400.0;
constexpr double kFftBeta = 19.0;
constexpr double kUpCutoff = 0.5;
constexpr double kDownCutoff = 0.485;
constexpr double kDownGain = 1.0 / 64.0;

} // namespace

CError* CClipperCore::init()
{
    if (CError* error = upsampler.initUp(kFftHalfLength, kUpCutoff, kFftBeta))
        return addError(error, ZEL_HERE);
    if (CError* error = downsampler.initDown(kFftHalfLength, kDownCutoff, kFftBeta, kDownGain))
        return addError(error, ZEL_HERE);

    // The delay accumulated along the chain, counted at the rate of the point reached. Each
    // decimating stage picks its output phase (one sample less delay when the count is odd), so
    // that every halving is exact and the latency is a whole number of base-rate samples.
    std::int64_t delay = upsampler.latency();
    for (std::int32_t k = 0; k < kStageCount; ++k) {
        up[k].init(kUpStages[k].coefficients, kUpStages[k].count);
        delay = 2 * delay + up[k].delay();
    }
    for (std::int32_t k = 0; k < kStageCount; ++k) {
        const CStageTable& table = kUpStages[kStageCount - 1 - k];
        down[k].init(table.coefficients, table.count, std::int32_t(delay & 1));
        delay = (delay + down[k].delay()) / 2;
    }
    latencySamples = std::int32_t((delay + downsampler.latency()) / 2);

    rowsStart = halfband::toCacheLine(rowsMemory) + halfband::kRowsBefore;
    return nullptr;
}

void CClipperCore::setControls(double hardnessFraction, double residueValue) noexcept
{
    hardness = hardnessFraction;
    residue = residueValue >= 0.5;
}

void CClipperCore::process(const double* in, double* out, std::int32_t count) noexcept
{
    const CClipShape shape = CClipShape::of(hardness, residue);
    while (count > 0) {
        // Each stage writes straight into the next one's buffer; a pass fits every buffer. Stages
        // run on rows where their runs are of whole rows: interpolators from the first that
        // does on (their runs double), decimators from the first while they do.
        const std::int32_t n = std::min(count, kMaxChunk);
        std::int32_t first = 0;
        for (std::int32_t m = 2 * n; !up[first].takesRows(m); m *= 2)
            ++first;

        upsampler.upsample2x(in, first == 0 ? plain : up[0].input(), n);
        std::int32_t m = 2 * n;
        for (std::int32_t k = 0; k < first; ++k, m *= 2)
            up[k].run(m, k + 1 == first ? plain : up[k + 1].input());
        std::int32_t from = 0;  // the buffer the rows are in
        halfband::toRows(plain, m, rows(from));
        for (std::int32_t k = first; k + 1 < kStageCount; ++k, m *= 2, from ^= 1)
            up[k].runRows(m, rows(from), rows(from ^ 1));

        // The last one applies the curve to the 128x signal on its way into the first decimator.
        std::int32_t onRows = 1;  // decimators run on rows
        while (onRows < kStageCount && down[onRows].takesRows(m >> (onRows - 1)))
            ++onRows;
        m = up[kStageCount - 1].runRows(m, rows(from), down[0], rows(2), onRows > 1 ? rows(from ^ 1) : plain, shape);
        from ^= 1;
        for (std::int32_t k = 1; k < onRows; ++k, from ^= 1)
            m = down[k].runRows(m, rows(from), k + 1 < onRows ? rows(from ^ 1) : plain);
        if (onRows == kStageCount) {
            halfband::fromRows(plain, m, lowered);
        } else {
            halfband::fromRows(plain, m, down[onRows].input());
            for (std::int32_t k = onRows; k + 1 < kStageCount; ++k)
                m = down[k].run(m, down[k + 1].input());
            m = down[kStageCount - 1].run(m, lowered);
        }
        downsampler.downsample2x(lowered, m, out);

        in += n;
        out += n;
        count -= n;
    }
}

void CClipperCore::reset() noexcept
{
    upsampler.reset();
    downsampler.reset();
    for (CHalfbandInterpolator& stage : up)
        stage.reset();
    for (CHalfbandDecimator& stage : down)
        stage.reset();
}

} // namespace zel
