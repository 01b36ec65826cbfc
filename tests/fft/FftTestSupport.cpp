/*
 * Builds the references and harness for the engine's real-FFT tests: FFTW transforms in long
 * double and double, plus direct O(N^2) sums, all repacked into the engine's layout (element 0
 * holds bin 0, element 1 holds bin N/2, then real and imaginary pairs for bins 1 to N/2 - 1). It
 * also provides error measures, tolerances and reproducible signals. GuardedBlock puts guard bytes
 * around exact-size memory. GuardedPlan asks the engine for its sizes, allocates guarded blocks of
 * those sizes and initialises the plan in them. runTransform and expectPlacementsAgree run
 * transforms in fresh guarded blocks and compare the results with the references.
 */
#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fftw3.h>
#include <random>
#include <sys/mman.h>

namespace ffttest {

namespace {

// Every guard byte is written with this value, and intact() reports a block whole only while each
// guard byte still holds it.
constexpr unsigned char kGuardByte = 0xA5;

// For example, a product of 10 with n = 8 reduces to 2 and gives 2 pi * 2/8 = pi/2; a negative
// product leaves a negative remainder, which is the same angle modulo 2 pi.
long double angle(std::int64_t product, std::size_t n)
{
    // Reduce the index product first, so that the angle keeps its precision for large n.
    return 2.0L * 3.14159265358979323846264338327950288L * (long double)(product % std::int64_t(n)) / (long double)n;
}

// FFTW's real transforms in one precision.
template <typename Real>
struct Fftw;
// Each specialisation binds the same names to one precision's FFTW functions, so fftwForward and
// fftwInverse are written once for both precisions.
template <>
struct Fftw<long double> {
    using Complex = fftwl_complex;
    static constexpr auto alloc = fftwl_malloc;
    static constexpr auto free = fftwl_free;
    static constexpr auto forwardPlan = fftwl_plan_dft_r2c_1d;
    static constexpr auto inversePlan = fftwl_plan_dft_c2r_1d;
    static constexpr auto execute = fftwl_execute;
    static constexpr auto destroy = fftwl_destroy_plan;
};
template <>
struct Fftw<double> {
    using Complex = fftw_complex;
    static constexpr auto alloc = fftw_malloc;
    static constexpr auto free = fftw_free;
    static constexpr auto forwardPlan = fftw_plan_dft_r2c_1d;
    static constexpr auto inversePlan = fftw_plan_dft_c2r_1d;
    static constexpr auto execute = fftw_execute;
    static constexpr auto destroy = fftw_destroy_plan;
};

// An array in FFTW's memory, aligned as its vector code wants.
template <typename Real, typename T>
auto fftwArray(std::size_t count)
{
    const auto release = [](T* p) { Fftw<Real>::free(p); };
    // The deleter releases the array through the matching FFTW free when the unique_ptr goes out
    // of scope, including on early return.
    return std::unique_ptr<T[], decltype(release)>(static_cast<T*>(Fftw<Real>::alloc(count * sizeof(T))), release);
}

// Runs FFTW's real-to-complex transform, then repacks its n/2 + 1 bins into n reals, dropping the
// imaginary parts of bins 0 and n/2, which are zero for real input; with n = 8, bins 0..4 become
// packed[0] = X0, packed[1] = X4 and packed[2..7] = X1..X3. Fewer than two points are returned
// unchanged, since a one-point DFT is the point itself.
template <typename Real>
std::vector<Real> fftwForward(const std::vector<double>& x)
{
    using Api = Fftw<Real>;
    const std::size_t n = x.size();
    if (n < 2)
        return {x.begin(), x.end()};
    const auto in = fftwArray<Real, Real>(n);
    const auto out = fftwArray<Real, typename Api::Complex>(n / 2 + 1);
    std::copy(x.begin(), x.end(), in.get());
    // FFTW_ESTIMATE plans without trial runs, so the input copied above survives planning.
    const auto plan = Api::forwardPlan(int(n), in.get(), out.get(), FFTW_ESTIMATE);
    Api::execute(plan);
    Api::destroy(plan);
    std::vector<Real> packed(n);
    packed[0] = out[0][0];
    packed[1] = out[n / 2][0];
    for (std::size_t k = 1; k < n / 2; ++k) {
        packed[2 * k] = out[k][0];
        packed[2 * k + 1] = out[k][1];
    }
    return packed;
}

// Undoes fftwForward's packing, with zero imaginary parts at bins 0 and n/2, and runs FFTW's
// complex-to-real transform, which does not scale, so the result is n times the signal.
template <typename Real>
std::vector<Real> fftwInverse(const std::vector<double>& packed)
{
    using Api = Fftw<Real>;
    const std::size_t n = packed.size();
    if (n < 2)
        return {packed.begin(), packed.end()};
    const auto in = fftwArray<Real, typename Api::Complex>(n / 2 + 1);
    const auto out = fftwArray<Real, Real>(n);
    in[0][0] = packed[0];
    in[0][1] = 0;
    in[n / 2][0] = packed[1];
    in[n / 2][1] = 0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        in[k][0] = packed[2 * k];
        in[k][1] = packed[2 * k + 1];
    }
    const auto plan = Api::inversePlan(int(n), in.get(), out.get(), FFTW_ESTIMATE);
    Api::execute(plan);
    Api::destroy(plan);
    return {out.get(), out.get() + n};
}

// In the precision of the reference: the rounding of a double difference is far inside any
// tolerance.
template <typename Real>
double largestRelativeError(const double* got, const std::vector<Real>& want, Real factor)
{
    // The error is relative to the largest reference magnitude rather than taken element by
    // element, so bins near zero do not inflate it; an all-zero reference gives the absolute
    // error.
    Real err = 0, scale = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        err = std::max(err, std::fabs(got[i] - factor * want[i]));
        scale = std::max(scale, std::fabs(factor * want[i]));
    }
    return scale > 0 ? double(err / scale) : double(err);
}

} // namespace

// Each entry pairs a dispatch slot with the name printed in traces and the traits whose
// lastMediumOrder sets firstLargeOrder().
const TestedBuild kTestedBuilds[4] = {
    {realfft::kSlotGeneric, "Generic", &realfft::kGenericTraits},
    {realfft::kSlotSsse3, "Ssse3", &realfft::kSsse3Traits},
    {realfft::kSlotSse41, "Sse41", &realfft::kSse41Traits},
    {realfft::kSlotAvx, "Avx", &realfft::kAvxTraits},
};

// Reads are counted per leaf, whatever the sub-leaf; a (leaf, sub-leaf) pair missing from leaves
// reads as all-zero registers.
realfft::CpuidRegisters FakeCpu::readCpuid(std::uint32_t leaf, std::uint32_t subLeaf) const
{
    ++reads[leaf];
    const auto it = leaves.find({leaf, subLeaf});
    return it == leaves.end() ? realfft::CpuidRegisters{} : it->second;
}

// Any register index returns the same xcr0, and every call is counted.
std::uint64_t FakeCpu::readXgetbv(std::uint32_t) const
{
    ++xgetbvCalls;
    return xcr0;
}

bool processorRuns(const TestedBuild& build) { return realfft::processorRunsBuild(build.slot); }

bool runsOrNotes(const TestedBuild& build)
{
    if (processorRuns(build))
        return true;
    std::printf("skipped: this processor cannot run the %s build\n", build.name);
    return false;
}

std::vector<long double> referenceForward(const std::vector<double>& x) { return fftwForward<long double>(x); }

std::vector<double> fastReferenceForward(const std::vector<double>& x) { return fftwForward<double>(x); }

// Sums x_j e^(-2 pi i jk/n) directly for k = 0..n/2 in long double, storing only the bins the
// packed layout keeps.
std::vector<long double> naiveForward(const std::vector<double>& x)
{
    const std::size_t n = x.size();
    if (n < 2)
        return {x.begin(), x.end()};
    std::vector<long double> packed(n);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const long double a = angle(std::int64_t(j) * std::int64_t(k), n);
            re += x[j] * std::cos(a);
            im -= x[j] * std::sin(a);
        }
        if (k == 0)
            packed[0] = re;
        else if (k == n / 2)
            packed[1] = re;
        else {
            packed[2 * k] = re;
            packed[2 * k + 1] = im;
        }
    }
    return packed;
}

std::vector<long double> referenceInverse(const std::vector<double>& packed) { return fftwInverse<long double>(packed); }

std::vector<double> fastReferenceInverse(const std::vector<double>& packed) { return fftwInverse<double>(packed); }

std::vector<long double> naiveInverse(const std::vector<double>& packed)
{
    const std::size_t n = packed.size();
    if (n < 2)
        return {packed.begin(), packed.end()};
    std::vector<long double> x(n);
    for (std::size_t j = 0; j < n; ++j) {
        // Bin 0, plus bin n/2 multiplied by e^(i pi j) = (-1)^j; for j = 3 this is packed[0] -
        // packed[1].
        long double sum = packed[0] + ((j & 1) ? -1.0L : 1.0L) * packed[1];
        for (std::size_t k = 1; k < n / 2; ++k) {
            const long double a = angle(std::int64_t(j) * std::int64_t(k), n);
            // Each bin k from 1 to n/2 - 1 stands for itself and its conjugate at n - k, whose
            // terms add up to 2 Re(X_k e^(i a)) = 2(re cos a - im sin a).
            sum += 2 * (packed[2 * k] * std::cos(a) - packed[2 * k + 1] * std::sin(a));
        }
        x[j] = sum;
    }
    return x;
}

// Treats z as n = size/2 interleaved complex values and sums z_j e^(sign * 2 pi i jk/n); with an
// odd size, the last value is ignored.
std::vector<long double> referenceComplexDft(const std::vector<double>& z, int sign)
{
    const std::size_t n = z.size() / 2;
    std::vector<long double> out(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const long double a = angle(std::int64_t(j) * std::int64_t(k), n);
            const long double c = std::cos(a), s = sign * std::sin(a);
            re += z[2 * j] * c - z[2 * j + 1] * s;
            im += z[2 * j] * s + z[2 * j + 1] * c;
        }
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
    return out;
}

std::vector<long double> referenceComplexFft(const std::vector<double>& z, int sign)
{
    const std::size_t n = z.size() / 2;
    std::vector<fftwl_complex> in(n), out(n);
    for (std::size_t j = 0; j < n; ++j) {
        in[j][0] = z[2 * j];
        in[j][1] = z[2 * j + 1];
    }
    // FFTW_FORWARD uses the exponent -1, so a negative sign selects it; any other sign, zero
    // included, selects FFTW_BACKWARD.
    fftwl_plan plan = fftwl_plan_dft_1d(int(n), in.data(), out.data(), sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD,
                                        FFTW_ESTIMATE);
    fftwl_execute(plan);
    fftwl_destroy_plan(plan);
    std::vector<long double> result(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
        result[2 * k] = out[k][0];
        result[2 * k + 1] = out[k][1];
    }
    return result;
}

double relativeError(const double* got, const std::vector<long double>& want, long double factor)
{
    return largestRelativeError(got, want, factor);
}

double relativeError(const double* got, const std::vector<double>& want, double factor)
{
    return largestRelativeError(got, want, factor);
}

// The bound grows linearly with the order and has a floor of order 1: order 10 gives 4 * 10 *
// 2^-52, about 8.9e-15.
double tolerance(int order) { return 4.0 * std::max(order, 1) * 0x1p-52; }

std::vector<double> randomSignal(std::size_t count, unsigned seed)
{
    // A fixed seed gives the same signal on every run and platform, as mt19937 is fully specified.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(count);
    for (double& v : x)
        v = uniform(rng);
    return x;
}

double hashedSample(std::uint64_t i, std::uint64_t seed)
{
    // splitmix64 of the index and the seed; 53 random bits scaled to [-1, 1).
    std::uint64_t z = i * 0x9E3779B97F4A7C15ull + seed * 0xD1B54A32D192ED03ull + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // z >> 11 keeps the top 53 bits, in [0, 2^53); scaling by 2^-52 maps them to [0, 2), and
    // subtracting 1 gives [-1, 1 - 2^-52].
    return double(z >> 11) * 0x1p-52 - 1.0;
}

std::complex<long double> unitPoint(std::int64_t j, std::size_t n)
{
    // For a power-of-two n, masking with n - 1 gives j mod n, negative j included through two's
    // complement: j = -3, n = 8 gives 5, and e^(2 pi i 5/8) = e^(-2 pi i 3/8).
    const long double a = angle(std::int64_t(std::uint64_t(j) & (n - 1)), n);
    return {std::cos(a), std::sin(a)};
}

// raw_ is at least 64-aligned, so placing data_ at lead_ = 64 + offset leaves it offset mod 64
// past a multiple of 64 with at least 64 guard bytes before it; offset 8 puts data_ at raw_ + 72.
GuardedBlock::GuardedBlock(std::size_t bytes, std::size_t offset, std::size_t trailingGuard)
    : bytes_(bytes), lead_(64 + offset), trail_(trailingGuard)
{
    // The largest orders fill gigabytes: in huge pages their first touch costs a fault per 2 MiB
    // rather than per 4 KiB, which is most of those tests' time on a virtual machine.
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t total = lead_ + bytes_ + trail_;
    // Huge pages are used only for blocks of 8 MiB or more.
    const bool huge = total >= 4 * kHugePage;
    void* raw = nullptr;
    // A failed allocation aborts the process instead of throwing.
    if (posix_memalign(&raw, huge ? kHugePage : 64, total) != 0)
        std::abort();
    if (huge)
        madvise(raw, total / kHugePage * kHugePage, MADV_HUGEPAGE);  // a hint: without it, small pages
    raw_ = static_cast<unsigned char*>(raw);
    data_ = raw_ + lead_;
    // Only the guards are filled; the data bytes stay uninitialised.
    std::memset(raw_, kGuardByte, lead_);
    std::memset(data_ + bytes_, kGuardByte, trail_);
}

// posix_memalign memory is released with free.
GuardedBlock::~GuardedBlock() { std::free(raw_); }

bool GuardedBlock::intact() const
{
    const auto clean = [](const unsigned char* p, std::size_t n) {
        return std::all_of(p, p + n, [](unsigned char b) { return b == kGuardByte; });
    };
    return clean(raw_, lead_) && clean(data_ + bytes_, trail_);
}

// The order matters: the sizes come first, then blocks of exactly those sizes, then
// initialisation, then the guard checks, and only after those is the initialisation buffer spoilt.
// A failed expectation is recorded, but construction goes on with the sizes already read. The
// blocks have no trailing guard, so an overrun leaves the allocation and is caught by the
// sanitizer build.
GuardedPlan::GuardedPlan(std::int32_t order, std::int32_t flag, std::size_t offset) : order_(order)
{
    std::uint32_t planBytes = 0, initBytes = 0;
    std::int32_t workBytes = 0;
    EXPECT_EQ(realfft::realFftGetSize(order, flag, 1, &planBytes, &initBytes, &workBytes), realfft::kFftOk);
    memory_ = std::make_unique<GuardedBlock>(planBytes, offset);
    // The other buffers get different misalignments derived from offset: offset 8 puts the
    // initialisation buffer 24 bytes past a multiple of 64 and the work buffer 40 bytes past one.
    init_ = std::make_unique<GuardedBlock>(initBytes, (offset * 3) % 64);
    work_ = std::make_unique<GuardedBlock>(std::size_t(workBytes), (offset * 5) % 64);
    EXPECT_EQ(realfft::realFftInit(&plan_, order, flag, 1, memory_->data(), init_->data()), realfft::kFftOk);
    EXPECT_TRUE(memory_->intact());
    EXPECT_TRUE(init_->intact());
    std::memset(init_->data(), 0xEE, init_->size());
}

std::vector<double> runTransform(bool forward, const GuardedPlan& plan, const std::vector<double>& input,
                                 Placement placement, bool withWork)
{
    const std::size_t bytes = input.size() * sizeof(double);
    const bool misaligned = placement == Placement::OutOfPlaceMisaligned || placement == Placement::InPlaceMisaligned;
    const bool inPlace = placement == Placement::InPlace || placement == Placement::InPlaceMisaligned;
    // Misaligned source arrays sit 8 bytes past a multiple of 64, and misaligned destinations 24
    // bytes past, so they are 8-byte aligned but not 16- or 32-byte aligned.
    GuardedBlock src(bytes, misaligned ? 8 : 0, 64);
    std::memcpy(src.data(), input.data(), bytes);
    std::unique_ptr<GuardedBlock> dst;
    if (!inPlace)
        dst = std::make_unique<GuardedBlock>(bytes, misaligned ? 24 : 0, 64);
    double* out = inPlace ? src.doubles() : dst->doubles();
    // Without a work buffer, a null pointer is passed and the engine must provide its own.
    void* work = withWork ? plan.work() : nullptr;
    const std::int32_t status = forward ? realfft::realFftForward(src.doubles(), out, plan.get(), work)
                                        : realfft::realFftInverse(src.doubles(), out, plan.get(), work);
    EXPECT_EQ(status, realfft::kFftOk);
    EXPECT_TRUE(src.intact());
    EXPECT_TRUE(!dst || dst->intact());
    EXPECT_TRUE(plan.intact());
    if (!inPlace) {
        // Out of place, src must still hold the input byte for byte after the call.
        EXPECT_EQ(std::memcmp(src.data(), input.data(), bytes), 0) << "src changed";
    }
    return {out, out + input.size()};
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // Comparing bytes, unlike ==, tells -0 from +0 and treats two identical NaNs as equal.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// n = 2^order, computed exactly by ldexp; at order 10, kFftScaleForward gives 1/1024,
// kFftScaleBoth gives 1/32 and any other flag gives 1.
double forwardFactor(std::int32_t flag, std::int32_t order)
{
    const double n = std::ldexp(1.0, order);
    return flag == realfft::kFftScaleForward ? 1.0 / n : flag == realfft::kFftScaleBoth ? 1.0 / std::sqrt(n) : 1.0;
}

// The same as forwardFactor, but 1/n applies to kFftScaleInverse instead.
double inverseFactor(std::int32_t flag, std::int32_t order)
{
    const double n = std::ldexp(1.0, order);
    return flag == realfft::kFftScaleInverse ? 1.0 / n : flag == realfft::kFftScaleBoth ? 1.0 / std::sqrt(n) : 1.0;
}

TransformResults expectPlacementsAgree(const GuardedPlan& plan, std::int32_t flag, std::int32_t order,
                                       const std::vector<double>& x, const std::vector<double>& spectrum,
                                       const std::vector<long double>& wantForward,
                                       const std::vector<long double>& wantInverse,
                                       std::span<const Placement> placements)
{
    TransformResults first;
    for (const Placement placement : placements) {
        // Failures are labelled with the placement's enumerator index.
        SCOPED_TRACE(int(placement));
        std::vector<double> forward = runTransform(true, plan, x, placement);
        std::vector<double> inverse = runTransform(false, plan, spectrum, placement);
        // An empty forward result marks the first placement; every later placement must reproduce
        // it exactly. With no placements, empty results are returned.
        if (first.forward.empty()) {
            EXPECT_LE(relativeError(forward.data(), wantForward, forwardFactor(flag, order)), tolerance(order));
            EXPECT_LE(relativeError(inverse.data(), wantInverse, inverseFactor(flag, order)), tolerance(order));
            first = { std::move(forward), std::move(inverse) };
        } else {
            EXPECT_TRUE(sameBits(forward, first.forward));
            EXPECT_TRUE(sameBits(inverse, first.inverse));
        }
    }
    return first;
}


} // namespace ffttest
