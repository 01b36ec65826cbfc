#pragma once

#include <cstdint>

namespace zel {

// The measuring state of one level-meter channel: a smoothed level with a release, and a peak
// held over a window of sub-blocks. Four kernels: the level of one input, a K-weighted loudness
// over a sliding window, the level ratio of two inputs, and the reduction shown by a gain
// signal. The ring of the peak window and the loudness window belong to the owner, which sizes
// them before `setup`.
class CMeterCore {
public:
    // The one-pole coefficient of a time constant t seconds at a sample rate.
    static double timeCoefficient(double seconds, double sampleRate) noexcept;

    // Chooses the kernel, computes the coefficients (and the K-weighting filter for loudness)
    // and restarts the measurement from the start value.
    void setup(double sampleRate);
    // Runs the selected kernel over n samples of input a (and b for the ratio).
    void run(const double* a, const double* b, std::int32_t n) noexcept { (this->*kernel)(a, b, n); }
    // The frame's level and peak values, gains applied.
    void frameValues(double& level, double& peak) const noexcept;

    // --- Settings, set by the owner before setup

    bool isDiff = false;
    bool isCompression = false;
    bool isInverted = false;
    double gain = 1.0;
    double peakGain = 1.0;
    std::int32_t subBlockCount = 1;  // C: sub-blocks in the peak window
    std::int32_t subBlockLength = 1; // samples
    double rmsTime = 0.15;
    double releaseTime = 0.0;
    double biasTime = 1.0;
    bool useBias = false;
    bool useLoudness = false;
    double* ring = nullptr;           // subBlockCount doubles
    double* loudnessWindow = nullptr; // windowLength doubles
    std::int32_t windowLength = 0;    // W

private:
    using Kernel = void (CMeterCore::*)(const double*, const double*, std::int32_t) noexcept;

    struct CBiquad {
        double b0 = 0, b1 = 0, b2 = 0;
        double negA1 = 0, negA2 = 0; // feedback terms, stored negated
        double w1 = 0, w2 = 0;

        double run(double x) noexcept
        {
            const double w = x + negA1 * w1 + negA2 * w2;
            const double y = b0 * w + b1 * w1 + b2 * w2;
            w2 = w1;
            w1 = w;
            return y;
        }
    };

    void levelKernel(const double* a, const double* b, std::int32_t n) noexcept;
    void loudnessKernel(const double* a, const double* b, std::int32_t n) noexcept;
    void reductionKernel(const double* a, const double* b, std::int32_t n) noexcept;
    void differenceKernel(const double* a, const double* b, std::int32_t n) noexcept;

    // Walks n samples in pieces that end at sub-block ends; `step` handles one sample, `push`
    // closes a sub-block.
    template <typename Step, typename Push>
    void walkSubBlocks(std::int32_t n, Step step, Push push) noexcept;
    // Adds a sub-block extreme to the peak window (a minimum window when `minimum`).
    void pushExtreme(double v, bool minimum) noexcept;
    void designLoudnessFilter(double sampleRate) noexcept;

    Kernel kernel = &CMeterCore::levelKernel;
    double startValue = 0.0;
    double levelA = 0.0; // mean square of input A, or the loudness window's sum
    double levelB = 0.0; // mean square of input B
    double held = 0.0;
    double biasAverage = 0.0;
    double subExtreme = 0.0;
    double windowExtreme = 0.0;
    double rmsCoefficient = 1.0;
    double releaseCoefficient = 1.0;
    double biasCoefficient = 1.0;
    std::int32_t subRemaining = 1;
    std::int32_t ringIndex = 0;
    std::int32_t windowAge = 0;
    CBiquad shelf;
    CBiquad highPass;
    std::int32_t writeIndex = 0;
    std::int32_t fillCountdown = 0;
    std::int32_t resumCountdown = 0;
    double resumAccumulator = 0.0;
};

} // namespace zel
