#include "Audio/Processes/FftResampler.h"

#include "Audio/Processes/FftPlanCache.h"
#include "Core/Error.h"
#include "Core/ZelMemAllocator.h"

#include "RealFft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace zel {

namespace {

constexpr std::int32_t kFactorShift = 1;  // log2 of CFftFirResampler::kFactor

// Modified Bessel function I0 by the polynomial approximations of Abramowitz and Stegun
// (9.8.1, 9.8.2). The window is defined with this approximation, not with the exact function.
double besselI0(double x)
{
    if (std::fabs(x) < 3.75) {
        const double t = (x * 0.26666666666666666) * (x * 0.26666666666666666);
        return 1.0
               + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double u = 3.75 / x;
    return std::exp(x) / std::sqrt(x)
           * (0.39894228
              + u * (0.01328592
                     + u * (0.00225319
                            + u * (-0.00157565
                                   + u * (0.00916281
                                          + u * (-0.02057706
                                                 + u * (0.02635537 + u * (-0.01647633 + u * 0.00392377))))))));
}

// count doubles at a 64-byte boundary inside a block of the small-object allocator.
double* allocateAligned(std::int32_t count, void*& memory)
{
    memory = memAlloc(std::size_t(count) * sizeof(double) + 63);
    if (!memory)
        return nullptr;
    return reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(memory) + 63) & ~std::uintptr_t(63));
}

void copySamples(double* to, const double* from, std::int32_t count)
{
    std::memcpy(to, from, std::size_t(count) * sizeof(double));
}

void multiplySamples(double* data, const double* by, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        data[i] *= by[i];
}

void forward(double* data, const CFftPlanEntry& entry)
{
    realfft::realFftForward(data, data, entry.plan, entry.workBuffer);
}

void inverse(double* data, const CFftPlanEntry& entry)
{
    realfft::realFftInverse(data, data, entry.plan, entry.workBuffer);
}

[[nodiscard]] CError* noMemory()
{
    return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CFftFirResampler_NoMemory Out of memory.");
}

// Takes a plan of the order into `slot`, giving back the one held before.
[[nodiscard]] CError* takePlan(CFftPlanEntry*& slot, std::int32_t order)
{
    fftPlanCache.release(slot);
    slot = fftPlanCache.acquire(order);
    if (!slot)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFftFirResampler_NoPlan Could not build an FFT plan of order %1.",
                        CString::fromInt(order));
    return nullptr;
}

} // namespace

CFftFirResampler::~CFftFirResampler() { releaseAll(); }

void CFftFirResampler::releaseAll() noexcept
{
    if (kernelMemory)
        memFree(kernelMemory);
    if (blockMemory)
        memFree(blockMemory);
    kernelMemory = blockMemory = nullptr;
    kernel = current = previous = savedHistory = nullptr;
    fftPlanCache.release(inversePlan);
    fftPlanCache.release(forwardPlan);
    inversePlan = forwardPlan = nullptr;
}

CError* CFftFirResampler::initUp(double halfLength, double cutoff, double beta)
{
    releaseAll();
    if (CError* error = design(halfLength, cutoff, beta, double(kFactor), inversePlan))
        return addError(error, ZEL_HERE);
    history = (taps + kFactor - 2) / kFactor;
    hop = points - history * kFactor;
    latencySamples = hop + half;
    if (CError* error = allocateBlocks(forwardPlan))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CFftFirResampler::initDown(double halfLength, double cutoff, double beta, double gain)
{
    releaseAll();
    if (CError* error = design(halfLength, cutoff, beta, gain, forwardPlan))
        return addError(error, ZEL_HERE);
    // The hop is kept a multiple of the factor so that every block starts on an output phase.
    const std::int32_t span = points - (taps - 1);
    const std::int32_t adjust = (kFactor - 1) & span;
    history = taps + adjust - 1;
    hop = span - adjust;
    latencySamples = hop + half - ((kFactor - 1) & half);
    if (CError* error = allocateBlocks(inversePlan))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CFftFirResampler::design(double halfLength, double cutoff, double beta, double gain,
                                 CFftPlanEntry*& designPlan)
{
    // The block transform (order + 1) must be one the engine can plan.
    const double floored = std::floor(halfLength);
    if (!(floored >= 1.0 && floored < double(1 << (realfft::kFftMaxOrder - 2))))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFftFirResampler_design_BadLength The filter's half length is out of range.");
    half = std::int32_t(floored);
    taps = 2 * half + 1;
    const double pi = std::numbers::pi;
    const double theta = cutoff * pi;
    beta = beta < 1.0 ? 1.0 : (beta > 350.0 ? 350.0 : beta);
    const double i0Beta = besselI0(beta);

    order = std::int32_t(std::bit_width(std::uint32_t(2 * half)));
    points = 2 << order;
    kernel = allocateAligned(points, kernelMemory);
    if (!kernel)
        return noMemory();

    // Taps centred at index half; sin(k theta) by the three-term recurrence from one sine and
    // cosine.
    double* h = kernel;
    h[half] = theta / pi;  // the window is 1 at the centre
    const double sinTheta = std::sin(theta);
    const double twoCosTheta = 2.0 * std::cos(theta);
    double sinPrev = -sinTheta, sinK = 0.0;
    for (std::int32_t k = 1; k <= half; ++k) {
        const double sinNext = twoCosTheta * sinK - sinPrev;
        sinPrev = sinK;
        sinK = sinNext;
        const double r = double(k) / double(half);
        const double window = besselI0(beta * std::sqrt(1.0 - r * r)) / i0Beta;
        h[half + k] = h[half - k] = sinK / (double(k) * pi) * window;
    }

    if (CError* error = takePlan(designPlan, order + 1))
        return addError(error, ZEL_HERE);

    // Zero-phase arrangement around index 0 (circularly), scaled by the gain and the 1/N that
    // the unscaled transforms leave.
    const double scale = gain * designPlan->inversePoints;
    for (std::int32_t j = 0; j <= half; ++j)
        h[j] = scale * h[half + j];
    for (std::int32_t j = 1; j <= half; ++j)
        h[points - j] = h[j];
    std::fill(h + half + 1, h + points - half, 0.0);

    forward(h, *designPlan);
    // The kernel is real and even, so its spectrum is real: copying each real part into the
    // imaginary slot makes the block product a plain element-wise multiply. Slots 0 and 1 hold
    // the real responses at DC and Nyquist already.
    for (std::int32_t i = 2; i < points; i += 2)
        h[i + 1] = h[i];
    return nullptr;
}

// The second plan (the transform at the base rate) and the block memory: the block being
// filled, the previous result and the history.
CError* CFftFirResampler::allocateBlocks(CFftPlanEntry*& secondPlan)
{
    if (CError* error = takePlan(secondPlan, order + 1 - kFactorShift))
        return addError(error, ZEL_HERE);
    double* base = allocateAligned(2 * points + history, blockMemory);
    if (!base)
        return noMemory();
    current = base;
    previous = base + points;
    savedHistory = base + 2 * points;
    reset();
    return nullptr;
}

void CFftFirResampler::reset() noexcept
{
    if (!current)
        return;
    std::fill(current, current + points, 0.0);
    std::fill(previous, previous + points, 0.0);
    std::fill(savedHistory, savedHistory + history, 0.0);
    room = hop;
}

void CFftFirResampler::upsample2x(const double* in, double* out, std::int32_t n) noexcept
{
    const std::int32_t m = points / 2;
    std::int32_t wanted = 2 * n;
    while (wanted > 0) {
        const std::int32_t filled = hop - room;
        if (wanted < room) {
            room -= wanted;
            copySamples(current + filled / 2, in, wanted / 2);
            emit(out, filled - half, wanted);
            return;
        }
        const std::int32_t taken = room;
        room = hop;
        copySamples(current + filled / 2, in, taken / 2);
        // The block: hop / 2 new samples, then circularly before them the history.
        const std::int32_t fresh = hop / 2;
        copySamples(current + fresh, savedHistory, history);
        copySamples(savedHistory, current + fresh - history, history);

        forward(current, *forwardPlan);
        // The spectrum of the zero-stuffed 2M-point block repeats the M-point one: the upper
        // half is the conjugate mirror, bin M/2 the old Nyquist, the new Nyquist bin equals DC.
        for (std::int32_t p = 1; p < m / 2; ++p) {
            current[m + 2 * p] = current[m - 2 * p];
            current[m + 2 * p + 1] = -current[m - 2 * p + 1];
        }
        current[m] = current[1];
        current[m + 1] = 0.0;
        current[1] = current[0];
        multiplySamples(current, kernel, points);
        inverse(current, *inversePlan);

        emit(out, filled - half, taken);
        std::swap(current, previous);
        wanted -= taken;
        in += taken / 2;
        out += taken;
    }
}

void CFftFirResampler::downsample2x(const double* in, std::int32_t count, double* out) noexcept
{
    const std::int32_t m = points / 2;
    while (count > 0) {
        const std::int32_t filled = hop - room;
        if (count < room) {
            room -= count;
            copySamples(current + filled, in, count);
            emitDecimated(out, filled - half, count);
            return;
        }
        const std::int32_t taken = room;
        room = hop;
        copySamples(current + filled, in, taken);
        copySamples(current + hop, savedHistory, history);
        copySamples(savedHistory, current + hop - history, history);

        forward(current, *forwardPlan);
        // Only the bins below the base rate's Nyquist frequency are kept; the new Nyquist slot
        // takes the real part of bin M/2.
        multiplySamples(current, kernel, m);
        current[1] = current[m] * kernel[m];
        inverse(current, *inversePlan);

        out += emitDecimated(out, filled - half, taken);
        std::swap(current, previous);
        count -= taken;
        in += taken;
    }
}

// count samples of the previous result from pos on, read circularly.
void CFftFirResampler::emit(double* out, std::int32_t pos, std::int32_t count) const noexcept
{
    if (pos >= 0) {
        copySamples(out, previous + pos, count);
    } else if (pos + count > 0) {
        copySamples(out, previous + points + pos, -pos);
        copySamples(out - pos, previous, count + pos);
    } else {
        copySamples(out, previous + points + pos, count);
    }
}

// The base-rate outputs that fall on count high-rate positions from pos on, read circularly;
// returns how many were written.
std::int32_t CFftFirResampler::emitDecimated(double* out, std::int32_t pos, std::int32_t count) const noexcept
{
    if (pos >= 0)
        return copyDecimated(out, pos, count);
    if (pos + count > 0) {
        const std::int32_t written = copyDecimated(out, points + pos, -pos);
        return written + copyDecimated(out + written, 0, count + pos);
    }
    return copyDecimated(out, points + pos, count);
}

// The previous result holds the output of every kFactor-th high-rate position.
std::int32_t CFftFirResampler::copyDecimated(double* out, std::int32_t pos, std::int32_t count) const noexcept
{
    const std::int32_t skip = (kFactor - pos % kFactor) % kFactor;
    if (count <= skip)
        return 0;
    const std::int32_t written = (count - skip + kFactor - 1) / kFactor;
    copySamples(out, previous + (pos + skip) / kFactor, written);
    return written;
}

} // namespace zel
