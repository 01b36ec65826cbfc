/*
 * Resamples 8-bit interleaved images with a separable Lanczos kernel. resample turns each axis's
 * parameters into a start position and a step, then sets up one filter per axis, sharing a single
 * filter when both steps match. It then builds per-output tables holding a weight row and a first
 * tap for every output pixel. Destination rows are handled in bands: verticalPass sums weighted
 * source rows into the float band, and horizontalPass fills its edge padding, applies the column
 * taps and rounds to bytes. Filters and tables stay in the object and are rebuilt only when their
 * inputs or the filter's generation change.
 */
#include "Other/ImageResampler.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

// The band height keeps the intermediate rows and the source rows they read near this size.
constexpr double kBandBytes = 5500000.0;
// Bands stay at least this tall even when the byte estimate asks for fewer rows, unless the
// destination itself is shorter.
constexpr std::int32_t kMinBandRows = 8;

// Every filter rebuild takes a fresh number from this shared atomic counter. An axis table stores
// raw pointers into its filter's weights, which assign may move, so a changed generation forces
// the table to be rebuilt.
std::uint32_t nextGeneration()
{
    static std::uint32_t generation = 0;
    return __atomic_add_fetch(&generation, 1, __ATOMIC_RELAXED);
}

// Output pixel 0's source position and the step of one axis.
void axisMapping(double scale, double offset, std::int32_t sourceSize, std::int32_t destinationSize, double& start,
                 double& step)
{
    // A negative scale takes its magnitude as the step and samples output pixel 0 exactly at the
    // offset, with no half-pixel centring.
    if (scale < 0.0) {
        step = -scale;
        start = offset;
        return;
    }
    // With scale 0 the whole source fits the destination. For 100 source pixels and 50 output
    // pixels, step is 2 and start is 0 − 0.5 + 1 = 0.5, halfway between source pixels 0 and 1.
    // Enlarging 50 to 100 gives step 0.5 and start −0.25.
    step = scale > 0.0 ? scale : double(sourceSize) / double(destinationSize);
    start = offset - 0.5 + step / 2.0;
}

} // namespace

bool CImageResampler::setupFilter(Filter& filter, std::int32_t channels, double radius, double step)
{
    if (filter.radius == radius && filter.step == step && filter.channels == channels)
        return false;
    filter.radius = radius;
    filter.step = step;
    filter.channels = channels;
    // When shrinking, the kernel is stretched by the step. Step 2 with radius 3 gives fc 0.5, half
    // 6 and 12 taps. Enlarging keeps fc at 1, giving half 3 and 6 taps.
    filter.fc = step > 1.0 ? 1.0 / step : 1.0;
    filter.half = std::int32_t(std::ceil(radius / filter.fc));
    filter.taps = 2 * filter.half;
    // One extra phase row is needed because a fraction just below 1 rounds to phase kPhases. All
    // rows start uncomputed, so any weights cached before are discarded.
    filter.weights.assign(std::size_t(kPhases + 1) * std::size_t(filter.taps), 0.0f);
    filter.computed.assign(kPhases + 1, 0);
    filter.generation = nextGeneration();
    return true;
}

const float* CImageResampler::getWeights(Filter& filter, double fraction)
{
    // The fraction is quantised to the nearest phase: 0.25 gives phase 250, and 0.9996 gives phase
    // 1000, the extra row.
    const std::int32_t phase = std::int32_t(fraction * kPhases + 0.5);
    float* row = filter.weights.data() + std::size_t(phase) * std::size_t(filter.taps);
    if (filter.computed[std::size_t(phase)])
        return row;
    // Lanczos: sinc(fc t) × sinc(fc t / a), up to a constant factor, normalised to sum 1.
    const double piFc = M_PI * filter.fc;
    const double a = filter.radius;
    const double support = a / filter.fc;
    double sum = 0.0;
    for (std::int32_t m = 0; m < filter.taps; ++m) {
        // t is the distance from the sample position to tap m, whose source index is
        // floor(position) − half + 1 + m. With half 3 at phase 0, t runs from −2 to 3; at phase
        // 500 it runs from −2.5 to 2.5.
        const double t = m - filter.half + 1 - phase / double(kPhases);
        double value = 0.0;
        // At t = 0 the product of sines over t² has the limit (π·fc)²/a. The constant factor then
        // cancels in the normalisation.
        if (t == 0.0)
            value = piFc * piFc / a;
        else if (std::fabs(t) <= support)
            value = std::sin(piFc * t) * std::sin(piFc * t / a) / (t * t);
        row[m] = float(value);
        // The sum is taken over the float-rounded weights, so the stored row sums to 1 as closely
        // as floats allow.
        sum += double(row[m]);
    }
    for (std::int32_t m = 0; m < filter.taps; ++m)
        row[m] = float(row[m] / sum);
    // The row is marked only after normalisation, so later calls for this phase reuse it
    // unchanged.
    filter.computed[std::size_t(phase)] = 1;
    return row;
}

void CImageResampler::buildAxisTable(AxisTable& table, std::int32_t sourceLength, std::int32_t count, Filter& filter,
                                     double start, double step)
{
    // The table is reused only when every input matches and the filter has not been rebuilt since.
    if (table.sourceLength == sourceLength && table.count == count && table.start == start && table.step == step
        && table.filterGeneration == filter.generation)
        return;
    table.sourceLength = sourceLength;
    table.count = count;
    table.start = start;
    table.step = step;
    table.filterGeneration = filter.generation;
    const double last = (count - 1) * step + start;
    // padLeft counts the taps of output pixel 0 that land before source index 0. Positions only
    // increase because the step is positive, so this first pixel needs the most left padding. For
    // start 0.5 and half 6, the first tap is at −5, giving five pad entries.
    table.padLeft = std::max(0, filter.half - std::int32_t(std::floor(start)) - 1);
    // padRight counts the taps of the last output pixel beyond the source's end. For 100 source
    // pixels, step 2 and start 0.5, the last position is 98.5, so 6 − 100 + 98 + 1 = 5.
    table.padRight = std::max(0, filter.half - sourceLength + std::int32_t(std::floor(last)) + 1);
    table.weights.resize(std::size_t(count));
    table.first.resize(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const double position = start + i * step;
        const double whole = std::floor(position);
        table.weights[std::size_t(i)] = getWeights(filter, position - whole);
        // first indexes the padded line, so with padLeft added it is never negative.
        table.first[std::size_t(i)] = std::int32_t(whole) - filter.half + 1 + table.padLeft;
    }
}

std::int32_t CImageResampler::resample(const std::uint8_t* source, std::int32_t sourceWidth, std::int32_t sourceHeight,
                                       std::uint8_t* destination, std::int32_t destinationWidth,
                                       std::int32_t destinationHeight, std::int32_t channels,
                                       const CResampleParams* params)
{
    const CResampleParams defaults;
    const CResampleParams& p = params ? *params : defaults;
    // The radius test is written negated so that a NaN radius is also rejected.
    if (sourceWidth < 0 || sourceHeight < 0 || destinationWidth <= 0 || destinationHeight <= 0 || !source
        || !destination || source == destination || !(p.radius >= 2.0) || channels < 1 || channels > 4)
        return 0;
    const std::int32_t sourceStride = p.sourceStride ? p.sourceStride : channels * sourceWidth;
    const std::int32_t destinationStride = p.destinationStride ? p.destinationStride : channels * destinationWidth;
    // An empty source clears only each row's pixel bytes, leaving any stride gap untouched. It
    // still reports every row as written.
    if (sourceWidth == 0 || sourceHeight == 0) {
        for (std::int32_t y = 0; y < destinationHeight; ++y)
            std::memset(destination + std::size_t(y) * std::size_t(destinationStride), 0,
                        std::size_t(channels) * std::size_t(destinationWidth));
        return destinationHeight;
    }

    double startX, stepX, startY, stepY;
    axisMapping(p.scaleX, p.offsetX, sourceWidth, destinationWidth, startX, stepX);
    axisMapping(p.scaleY, p.offsetY, sourceHeight, destinationHeight, startY, stepY);
    // The vertical filter is set up first so that, when both steps are equal, the second
    // setupFilter call on the same filter finds its values matching and keeps its cached phases.
    setupFilter(vertical, channels, p.radius, stepY);
    Filter& across = stepX == stepY ? vertical : horizontal;
    setupFilter(across, channels, p.radius, stepX);
    // Both tables fetch weight rows lazily from their filters, so phases are computed only for
    // fractions that actually occur.
    buildAxisTable(rowTable, sourceHeight, destinationHeight, vertical, startY, stepY);
    buildAxisTable(columnTable, sourceWidth, destinationWidth, across, startX, stepX);

    // bandStride is in floats: one padded source row across every channel.
    bandStride = (columnTable.padLeft + sourceWidth + columnTable.padRight) * channels;
    // perBand estimates the bytes of the whole job: the source plus four bytes per float of every
    // destination row in the band layout. bandRows scales destinationHeight so that the total
    // comes near kBandBytes. For a 4,000,000-byte source, 1000 rows and bandStride 4000, perBand
    // is about 2·10⁷, giving 275 rows.
    const double perBand = double(sourceStride) * sourceHeight + 1.0 + 4.0 * destinationHeight * bandStride;
    const std::int32_t bandRows = std::clamp(std::int32_t(destinationHeight * kBandBytes / perBand),
                                             std::min(kMinBandRows, destinationHeight), destinationHeight);
    band.resize(std::size_t(bandRows) * std::size_t(bandStride));

    // Whole groups of four values round ties to even, in the mode set here.
    const int previousMode = std::fegetround();
    // nearbyint rounds in the current floating-point mode, so it is set to nearest here and the
    // caller's mode is restored afterwards.
    std::fesetround(FE_TONEAREST);
    for (std::int32_t y = 0; y < destinationHeight; y += bandRows) {
        const std::int32_t rows = std::min(bandRows, destinationHeight - y);
        verticalPass(source, sourceWidth, sourceHeight, sourceStride, channels, y, rows);
        // The horizontal pass uses the tap count of the filter the column table was built from,
        // which may be the vertical filter.
        horizontalPass(destination, destinationWidth, destinationStride, channels, y, rows, sourceWidth, across.taps);
    }
    std::fesetround(previousMode);
    return destinationHeight;
}

void CImageResampler::verticalPass(const std::uint8_t* source, std::int32_t sourceWidth, std::int32_t sourceHeight,
                                   std::int32_t sourceStride, std::int32_t channels, std::int32_t firstRow,
                                   std::int32_t rows)
{
    // Whole rows at a time, so that the loops run over contiguous bytes; rows beyond the
    // image repeat the edge rows.
    const std::int32_t values = sourceWidth * channels;
    for (std::int32_t r = 0; r < rows; ++r) {
        const float* w = rowTable.weights[std::size_t(firstRow + r)];
        // Removing padLeft turns the table index back into a source row. That row may lie outside
        // the image, and the clamp below then repeats the edge row.
        const std::int32_t first = rowTable.first[std::size_t(firstRow + r)] - rowTable.padLeft;
        // Writing starts after the left padding, which horizontalPass fills in later. The values
        // are accumulated, so each row is zeroed first.
        float* out = band.data() + std::size_t(r) * std::size_t(bandStride) + std::size_t(columnTable.padLeft * channels);
        std::fill(out, out + values, 0.0f);
        for (std::int32_t m = 0; m < vertical.taps; ++m) {
            const std::int32_t row = std::clamp(first + m, 0, sourceHeight - 1);
            const std::uint8_t* in = source + std::size_t(row) * std::size_t(sourceStride);
            const float weight = w[m];
            for (std::int32_t i = 0; i < values; ++i)
                out[i] += weight * float(in[i]);
        }
    }
}

namespace {

// One output pixel of the horizontal pass: the weighted taps of each channel.
template <std::int32_t C>
void dotTaps(const float* w, const float* taps, std::int32_t count, float* out)
{
    // The taps are interleaved pixels, so channel c of tap m sits at m·C + c.
    float sum[C] = {};
    for (std::int32_t m = 0; m < count; ++m)
        for (std::int32_t c = 0; c < C; ++c)
            sum[c] += w[m] * taps[m * C + c];
    for (std::int32_t c = 0; c < C; ++c)
        out[c] = sum[c];
}

// Fixing the channel count at compile time lets each loop nest unroll over channels. resample
// rejects counts outside 1–4, so the default case covers exactly 4.
void dotTaps(std::int32_t channels, const float* w, const float* taps, std::int32_t count, float* out)
{
    switch (channels) {
    case 1: return dotTaps<1>(w, taps, count, out);
    case 2: return dotTaps<2>(w, taps, count, out);
    case 3: return dotTaps<3>(w, taps, count, out);
    default: return dotTaps<4>(w, taps, count, out);
    }
}

} // namespace

void CImageResampler::horizontalPass(std::uint8_t* destination, std::int32_t destinationWidth,
                                     std::int32_t destinationStride, std::int32_t channels, std::int32_t firstRow,
                                     std::int32_t rows, std::int32_t sourceWidth, std::int32_t taps)
{
    const std::int32_t values = channels * destinationWidth;
    // evenValues is the largest multiple of four not above values. For 5 pixels of 3 channels,
    // values is 15 and evenValues is 12, so the last three values round halves upward instead of
    // to even.
    const std::int32_t evenValues = values - values % 4;
    const std::int32_t left = columnTable.padLeft * channels;
    const std::int32_t right = left + sourceWidth * channels;
    for (std::int32_t r = 0; r < rows; ++r) {
        float* row = band.data() + std::size_t(r) * std::size_t(bandStride);
        // The left padding repeats the first source pixel; i % channels picks the matching channel
        // of that pixel.
        for (std::int32_t i = 0; i < left; ++i)
            row[i] = row[left + i % channels];
        // The right padding likewise repeats the last source pixel, channel by channel.
        for (std::int32_t i = right; i < bandStride; ++i)
            row[i] = row[right - channels + (i - right) % channels];
        std::uint8_t* out = destination + std::size_t(firstRow + r) * std::size_t(destinationStride);
        for (std::int32_t x = 0; x < destinationWidth; ++x) {
            float sums[4];
            dotTaps(channels, columnTable.weights[std::size_t(x)],
                    row + std::size_t(columnTable.first[std::size_t(x)]) * std::size_t(channels), taps, sums);
            for (std::int32_t c = 0; c < channels; ++c) {
                // Lanczos lobes can push sums below 0 or above 255, so they are clamped before
                // rounding.
                const float v = std::clamp(sums[c], 0.0f, 255.0f);
                const std::int32_t index = x * channels + c;
                out[index] = std::uint8_t(index < evenValues ? std::nearbyint(v) : std::floor(v + 0.5f));
            }
        }
    }
}

} // namespace zel
