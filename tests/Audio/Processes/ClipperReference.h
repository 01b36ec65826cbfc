// A reference model of the clipper's oversampling chain, written from its equations and not
// from the ring and overlap-save algorithms: every stage is a direct FIR over the whole signal
// (zero-stuffed on the way up, every second output kept on the way down), from silence. It is
// slow and plain on purpose; the tests and the benchmark compare the real chain with it.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace clipref {

using Signal = std::vector<double>;

// I0 by the polynomial approximations of Abramowitz and Stegun 9.8.1 and 9.8.2: the window is
// defined with them, so a model with the exact function would differ by about 1e-7.
inline double besselI0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double u = 3.75 / ax;
    const double poly = 0.39894228 + u * (0.01328592 + u * (0.00225319 + u * (-0.00157565 + u * (0.00916281
                        + u * (-0.02057706 + u * (0.02635537 + u * (-0.01647633 + u * 0.00392377)))))));
    return std::exp(ax) / std::sqrt(ax) * poly;
}

// Kaiser-windowed sinc taps h[k + half] for k = -half .. half, cutoff as a fraction of Nyquist.
inline Signal kaiserSinc(int half, double cutoff, double beta)
{
    Signal h(std::size_t(2 * half + 1));
    const double pi = std::numbers::pi;
    for (int k = -half; k <= half; ++k) {
        const double r = double(k) / half;
        const double window = besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
        const double sinc = k == 0 ? cutoff : std::sin(k * cutoff * pi) / (k * pi);
        h[std::size_t(k + half)] = sinc * window;
    }
    return h;
}

// The 4K - 1 taps of a half-band stage: centre 1, odd taps ±(2k + 1) = H[k].
inline Signal halfbandTaps(const std::vector<double>& coefficients)
{
    const int k = int(coefficients.size());
    Signal f(std::size_t(4 * k - 1), 0.0);
    const int centre = 2 * k - 1;
    f[std::size_t(centre)] = 1.0;
    for (int j = 0; j < k; ++j)
        f[std::size_t(centre - 2 * j - 1)] = f[std::size_t(centre + 2 * j + 1)] = coefficients[std::size_t(j)];
    return f;
}

inline double at(const Signal& x, long i) { return i >= 0 && i < long(x.size()) ? x[std::size_t(i)] : 0.0; }

// 2x up: y[j] = sum over t of gain·taps[t]·z[j - delay - (t - centre)], z the zero-stuffed input.
inline Signal upsample(const Signal& x, const Signal& taps, double gain, long delay)
{
    const long centre = long(taps.size() / 2);
    Signal y(2 * x.size(), 0.0);
    for (long j = 0; j < long(y.size()); ++j) {
        double sum = 0.0;
        for (long t = 0; t < long(taps.size()); ++t) {
            const long z = j - delay - (t - centre);
            if (z % 2 == 0)
                sum += gain * taps[std::size_t(t)] * at(x, z / 2);
        }
        y[std::size_t(j)] = sum;
    }
    return y;
}

// 2x down: y[i] = sum over t of gain·taps[t]·x[2i - delay - (t - centre)].
inline Signal downsample(const Signal& x, const Signal& taps, double gain, long delay)
{
    const long centre = long(taps.size() / 2);
    Signal y(x.size() / 2, 0.0);
    for (long i = 0; i < long(y.size()); ++i) {
        double sum = 0.0;
        for (long t = 0; t < long(taps.size()); ++t)
            sum += gain * taps[std::size_t(t)] * at(x, 2 * i - delay - (t - centre));
        y[std::size_t(i)] = sum;
    }
    return y;
}

// The curve, straight from its formula: a hard clip at ±1 blended by h² with the rational soft
// curve; the hard clip alone from h = 0.998 on.
inline double curve(double x, double h, bool residue)
{
    const double c = x > 1.0 ? 1.0 : (x >= -1.0 ? x : -1.0);
    if (!(h < 0.998))
        return residue ? c - x : c;
    const double a = std::fabs(x);
    const double p = (0.8785524976458703 * a + 0.9403501925936697) * x * x + (2.423509618411691 * a + 2.395631787739572);
    const double q = a * (1.0 + 0.8766349762624457 * a) * (x * x + 2.3636579090766805) + 2.397102514234356;
    const double soft = (1.0 - h * h) * x * p / q;
    return (residue ? soft - x : soft) + h * h * c;
}

inline const std::vector<double>& coefficientTable(int k)
{
    static const std::vector<double> h14 = { 0.631240998626138, -0.19655597710631964, 0.1027684921342688,
        -0.059490988758402405, 0.0346988134060341, -0.019549960480486066, 0.010349142324331035,
        -0.005025002614623113, 0.0021821682186055525, -0.000822358834526356, 0.00025827473074253247,
        -6.355752012851194e-05, 1.0958455299770852e-05, -1.0032273970755534e-06 };
    static const std::vector<double> h6 = { 0.612783922717009, -0.15000053763035304, 0.047575323515978485,
        -0.012320702804596599, 0.0021462442599168604, -0.00018425092390713776 };
    static const std::vector<double> h5 = { 0.6062680829563801, -0.1358822405377674, 0.03554430539178499,
        -0.006512702293187077, 0.0005825545039281257 };
    static const std::vector<double> h4 = { 0.598350286536635, -0.11999986080299097, 0.024132530818597356,
        -0.0024829565615183094 };
    static const std::vector<double> h3 = { 0.5860080813907921, -0.09776218587529621, 0.011754104552897233 };
    return k == 14 ? h14 : k == 6 ? h6 : k == 5 ? h5 : k == 4 ? h4 : h3;
}

// The chain's constants: FFT stages of 801 taps (latency 1648 at the 2x rate), half-band stages
// K = 14, 6, 5, 4, 3, 3 up (delay 2K at their output rate) and back down with the delays
// 6, 6, 7, 10, 12, 28 at their input rate.
struct Chain {
    static constexpr int kHalf = 400;
    static constexpr long kFftDelay = 1648;
    static constexpr int kUpK[6] = { 14, 6, 5, 4, 3, 3 };
    static constexpr int kDownK[6] = { 3, 3, 4, 5, 6, 14 };
    static constexpr long kDownDelay[6] = { 6, 6, 7, 10, 12, 28 };

    Signal upKernel = kaiserSinc(kHalf, 0.5, 19.0);
    Signal downKernel = kaiserSinc(kHalf, 0.485, 19.0);

    // The signal at 128 times the rate, before the curve.
    Signal raise(const Signal& x) const
    {
        Signal y = upsample(x, upKernel, 2.0, kFftDelay);
        for (int k : kUpK)
            y = upsample(y, halfbandTaps(coefficientTable(k)), 1.0, 2 * k);
        return y;
    }

    // Back to the base rate from 128 times it.
    Signal lower(Signal y) const
    {
        for (int s = 0; s < 6; ++s)
            y = downsample(y, halfbandTaps(coefficientTable(kDownK[s])), 1.0, kDownDelay[s]);
        return downsample(y, downKernel, 1.0 / 64.0, kFftDelay);
    }

    Signal run(const Signal& x, double hardness, bool residue) const
    {
        Signal y = raise(x);
        for (double& v : y)
            v = curve(v, hardness, residue);
        return lower(std::move(y));
    }
};

// Amplitude of the component at `cycles` periods per `count` samples (a whole number, so that the
// window holds whole periods and other such components do not leak into it).
inline double toneAmplitude(const double* y, long count, long cycles)
{
    long double re = 0.0L, im = 0.0L;
    for (long n = 0; n < count; ++n) {
        const long double angle = 2.0L * std::numbers::pi_v<long double> * ((cycles * n) % count) / count;
        re += y[n] * std::cos(angle);
        im -= y[n] * std::sin(angle);
    }
    return double(2.0L * std::sqrt(re * re + im * im) / count);
}

} // namespace clipref
