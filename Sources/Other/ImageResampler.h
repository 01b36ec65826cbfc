#pragma once

#include "Core/CheckedObject.h"

#include <cstdint>
#include <vector>

namespace zel {

// How a resampling maps the destination onto the source, per axis: a negative scale is the
// step in source pixels per destination pixel with output pixel 0 sampling the source at the
// offset; 0 fits the source into the destination; a positive scale is the step with output
// pixel 0 at offset − 0.5 + step / 2. Strides of 0 mean packed rows.
struct CResampleParams {
    std::int32_t sourceStride = 0;
    std::int32_t destinationStride = 0;
    double scaleX = 0.0;
    double scaleY = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double radius = 3.0;
};

// A separable Lanczos resampler of 8-bit pixels (1 to 4 interleaved channels, filtered
// independently): vertical pass into float rows in bands, then horizontal pass. Shrinking
// widens the kernel; edge pixels repeat outward. A workspace keeps its filters (weight rows
// computed once per phase), axis tables and buffers between calls, so repeated resamplings
// at one scale are cheap; one thread uses a workspace at a time.
class CImageResampler : public CCheckedObject {
public:
    static constexpr std::int32_t kPhases = 1000;

    // Returns destinationHeight, or 0 (nothing written) for unusable arguments: negative
    // source sizes, an empty destination, null or identical pixel memory, a radius below 2.
    // An empty source zeroes the destination.
    std::int32_t resample(const std::uint8_t* source, std::int32_t sourceWidth, std::int32_t sourceHeight,
                          std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationHeight,
                          std::int32_t channels, const CResampleParams* params = nullptr);

    // The kernel of one axis for a step (source pixels per output pixel).
    struct Filter {
        double radius = 0.0;
        double step = 0.0;
        std::int32_t channels = 0;
        double fc = 1.0;       // 1 / step when shrinking, else 1
        std::int32_t half = 0; // ceil(radius / fc)
        std::int32_t taps = 0; // 2 × half
        std::uint32_t generation = 0;
        // kPhases + 1 rows of `taps` weights, each row computed on first use.
        std::vector<float> weights;
        std::vector<std::uint8_t> computed;
    };

    // Rebuilds the filter for these values; false when it already matched.
    static bool setupFilter(Filter& filter, std::int32_t channels, double radius, double step);
    // The weights of a source position's fraction (0 ≤ fraction ≤ 1), computed on first use.
    static const float* getWeights(Filter& filter, double fraction);

private:
    struct AxisTable {
        std::int32_t sourceLength = -1;
        std::int32_t count = -1;
        double start = 0.0;
        double step = 0.0;
        std::uint32_t filterGeneration = 0;
        std::int32_t padLeft = 0;
        std::int32_t padRight = 0;
        // Per output pixel: its weights and its first tap, an index into the padded line.
        std::vector<const float*> weights;
        std::vector<std::int32_t> first;
    };

    static void buildAxisTable(AxisTable& table, std::int32_t sourceLength, std::int32_t count, Filter& filter,
                               double start, double step);
    void verticalPass(const std::uint8_t* source, std::int32_t sourceWidth, std::int32_t sourceHeight,
                      std::int32_t sourceStride, std::int32_t channels, std::int32_t firstRow, std::int32_t rows);
    void horizontalPass(std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationStride,
                        std::int32_t channels, std::int32_t firstRow, std::int32_t rows, std::int32_t sourceWidth,
                        std::int32_t taps);

    Filter vertical;
    Filter horizontal;
    AxisTable rowTable;
    AxisTable columnTable;
    std::vector<float> band; // intermediate rows of the band, padded for the horizontal pass
    std::int32_t bandStride = 0;

public:
    // Link of the idle-workspace list.
    CImageResampler* nextFree = nullptr;
};

} // namespace zel
