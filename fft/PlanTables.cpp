/*
 * Builds the tables a plan holds from one quarter-wave sine table, either the written-out table of
 * order 10 or one computed by buildSineTable. unitPoint takes the cosine and sine of any multiple
 * of that table's step by quadrant symmetry. The forward and inverse split tables and the twiddle
 * stream are built from unitPoint's values; the bit-reversal index table and the builds' radix
 * plans need no sine. Each builder writes at a caller-given address and returns the next 64-byte
 * boundary after its output, so the tables can lie back to back.
 */
#include "PlanTables.h"

#include <array>
#include <cmath>

namespace realfft {

namespace {

// The step 2 pi / points in buildSineTable is rounded again, so each stored value is the sine or
// cosine of a rounded argument.
constexpr double kTwoPi = 6.283185307179586;

// sin(2 pi j / 1024) for j = 0 ... 256, correctly rounded: the sine of the rounded argument
// j * (2 pi / 1024) up to j = 128 and the cosine of (256 - j) * (2 pi / 1024) beyond, as the
// tables of larger orders are computed. Written out, because not every compiler evaluates the
// sine at compile time.
constexpr std::array<double, 257> kConstantSine = {
    0x0p+0, 0x1.921f0fe670071p-8, 0x1.921d1fcdec784p-7, 0x1.2d936bbe30efdp-6,
    0x1.92155f7a3667ep-6, 0x1.f693731d1cf01p-6, 0x1.2d865759455cdp-5, 0x1.5fc00d290cd43p-5,
    0x1.91f65f10dd814p-5, 0x1.c428d12c0d7e2p-5, 0x1.f656e79f820ep-5, 0x1.1440134d709b2p-4,
    0x1.2d52092ce19f6p-4, 0x1.4661179272096p-4, 0x1.5f6d00a9aa419p-4, 0x1.787586a5d5b21p-4,
    0x1.917a6bc29b42cp-4, 0x1.aa7b724495c04p-4, 0x1.c3785c79ec2d5p-4, 0x1.dc70ecbae9fc8p-4,
    0x1.f564e56a9730ep-4, 0x1.072a047ba831dp-3, 0x1.139f0cedaf576p-3, 0x1.20116d4ec7bcep-3,
    0x1.2c8106e8e613ap-3, 0x1.38edbb0cd8d14p-3, 0x1.45576b1293e5ap-3, 0x1.51bdf8597c5f1p-3,
    0x1.5e214448b3fc6p-3, 0x1.6a81304f64ab2p-3, 0x1.76dd9de50bf31p-3, 0x1.83366e89c64c5p-3,
    0x1.8f8b83c69a60ap-3, 0x1.9bdcbf2dc4366p-3, 0x1.a82a025b00451p-3, 0x1.b4732ef3d6722p-3,
    0x1.c0b826a7e4f63p-3, 0x1.ccf8cb312b286p-3, 0x1.d934fe5454311p-3, 0x1.e56ca1e101a1bp-3,
    0x1.f19f97b215f1ap-3, 0x1.fdcdc1adfedf8p-3, 0x1.04fb80e37fdaep-2, 0x1.0b0d9cfdbdb9p-2,
    0x1.111d262b1f677p-2, 0x1.172a0d7765177p-2, 0x1.1d3443f4cdb3dp-2, 0x1.233bbabc3bb72p-2,
    0x1.294062ed59f05p-2, 0x1.2f422daec0386p-2, 0x1.35410c2e18152p-2, 0x1.3b3cefa0414b7p-2,
    0x1.4135c94176602p-2, 0x1.472b8a5571054p-2, 0x1.4d1e24278e76ap-2, 0x1.530d880af3c24p-2,
    0x1.58f9a75ab1fddp-2, 0x1.5ee27379ea693p-2, 0x1.64c7ddd3f27c6p-2, 0x1.6aa9d7dc77e16p-2,
    0x1.7088530fa459ep-2, 0x1.766340f2418f6p-2, 0x1.7c3a9311dcce7p-2, 0x1.820e3b04eaac4p-2,
    0x1.87de2a6aea963p-2, 0x1.8daa52ec8a4afp-2, 0x1.9372a63bc93d7p-2, 0x1.993716141bdfep-2,
    0x1.9ef7943a8ed8ap-2, 0x1.a4b4127dea1e4p-2, 0x1.aa6c82b6d3fc9p-2, 0x1.b020d6c7f4009p-2,
    0x1.b5d1009e15ccp-2, 0x1.bb7cf2304bd01p-2, 0x1.c1249d8011ee7p-2, 0x1.c6c7f4997000ap-2,
    0x1.cc66e9931c45dp-2, 0x1.d2016e8e9db5bp-2, 0x1.d79775b86e389p-2, 0x1.dd28f1481cc58p-2,
    0x1.e2b5d3806f63bp-2, 0x1.e83e0eaf85113p-2, 0x1.edc1952ef78d5p-2, 0x1.f3405963fd068p-2,
    0x1.f8ba4dbf89abap-2, 0x1.fe2f64be7121p-2, 0x1.01cfc874c3eb7p-1, 0x1.0485626ae221ap-1,
    0x1.073879922ffedp-1, 0x1.09e907417c5e1p-1, 0x1.0c9704d5d898fp-1, 0x1.0f426bb2a8e7dp-1,
    0x1.11eb3541b4b22p-1, 0x1.14915af336cebp-1, 0x1.1734d63dedb49p-1, 0x1.19d5a09f2b9b8p-1,
    0x1.1c73b39ae68c8p-1, 0x1.1f0f08bbc861bp-1, 0x1.21a799933eb58p-1, 0x1.243d5fb98ac1fp-1,
    0x1.26d054cdd12dfp-1, 0x1.2960727629ca8p-1, 0x1.2bedb25faf3eap-1, 0x1.2e780e3e8ea16p-1,
    0x1.30ff7fce17035p-1, 0x1.338400d0c8e57p-1, 0x1.36058b10659f3p-1, 0x1.3884185dfeb22p-1,
    0x1.3affa292050b9p-1, 0x1.3d78238c58343p-1, 0x1.3fed9534556d4p-1, 0x1.425ff178e6bb1p-1,
    0x1.44cf325091dd6p-1, 0x1.473b51b987347p-1, 0x1.49a449b9b0938p-1, 0x1.4c0a145ec0004p-1,
    0x1.4e6cabbe3e5e9p-1, 0x1.50cc09f59a09bp-1, 0x1.5328292a35596p-1, 0x1.5581038975137p-1,
    0x1.57d69348cec9fp-1, 0x1.5a28d2a5d725p-1, 0x1.5c77bbe65018cp-1, 0x1.5ec3495837074p-1,
    0x1.610b7551d2cdep-1, 0x1.63503a31c1be9p-1, 0x1.6591925f0783ep-1, 0x1.67cf78491af1p-1,
    0x1.6a09e667f3bccp-1, 0x1.6c40d73c18275p-1, 0x1.6e74454eaa8aep-1, 0x1.70a42b3176d7ap-1,
    0x1.72d0837efff97p-1, 0x1.74f948da8d28dp-1, 0x1.771e75f037261p-1, 0x1.79400574f55e5p-1,
    0x1.7b5df226aafafp-1, 0x1.7d7836cc33db3p-1, 0x1.7f8ece3571771p-1, 0x1.81a1b33b57accp-1,
    0x1.83b0e0bff976ep-1, 0x1.85bc51ae958ccp-1, 0x1.87c400fba2ebfp-1, 0x1.89c7e9a4dd4abp-1,
    0x1.8bc806b151741p-1, 0x1.8dc45331698ccp-1, 0x1.8fbcca3ef940dp-1, 0x1.91b166fd49da2p-1,
    0x1.93a22499263fcp-1, 0x1.958efe48e6dd7p-1, 0x1.9777ef4c7d742p-1, 0x1.995cf2ed80d22p-1,
    0x1.9b3e047f38741p-1, 0x1.9d1b1f5ea80d6p-1, 0x1.9ef43ef29af94p-1, 0x1.a0c95eabaf937p-1,
    0x1.a29a7a0462782p-1, 0x1.a4678c8119ac8p-1, 0x1.a63091b02fae2p-1, 0x1.a7f58529fe69dp-1,
    0x1.a9b66290ea1a3p-1, 0x1.ab7325916c0d4p-1, 0x1.ad2bc9e21d511p-1, 0x1.aee04b43c1474p-1,
    0x1.b090a581502p-1, 0x1.b23cd470013b4p-1, 0x1.b3e4d3ef55712p-1, 0x1.b5889fe921405p-1,
    0x1.b728345196e3ep-1, 0x1.b8c38d27504e9p-1, 0x1.ba5aa673590d3p-1, 0x1.bbed7c49380eap-1,
    0x1.bd7c0ac6f952ap-1, 0x1.bf064e15377ddp-1, 0x1.c08c426725549p-1, 0x1.c20de3fa971bp-1,
    0x1.c38b2f180bdb1p-1, 0x1.c5042012b6907p-1, 0x1.c678b3488739bp-1, 0x1.c7e8e52233cf3p-1,
    0x1.c954b213411f5p-1, 0x1.cabc169a0b901p-1, 0x1.cc1f0f3fcfc5cp-1, 0x1.cd7d9898b32f6p-1,
    0x1.ced7af43cc773p-1, 0x1.d02d4feb2bd92p-1, 0x1.d17e7743e35dcp-1, 0x1.d2cb220e0ef9fp-1,
    0x1.d4134d14dc93ap-1, 0x1.d556f52e93eb1p-1, 0x1.d696173c9e68bp-1, 0x1.d7d0b02b8ecfap-1,
    0x1.d906bcf328d46p-1, 0x1.da383a9668988p-1, 0x1.db6526238a09bp-1, 0x1.dc8d7cb41026p-1,
    0x1.ddb13b6ccc23dp-1, 0x1.ded05f7de47dap-1, 0x1.dfeae622dbe2bp-1, 0x1.e100cca2980acp-1,
    0x1.e212104f686e5p-1, 0x1.e31eae870ce25p-1, 0x1.e426a4b2bc17ep-1, 0x1.e529f04729ffcp-1,
    0x1.e6288ec48e112p-1, 0x1.e7227db6a9744p-1, 0x1.e817bab4cd10dp-1, 0x1.e9084361df7f3p-1,
    0x1.e9f4156c62ddap-1, 0x1.eadb2e8e7a88ep-1, 0x1.ebbd8c8df0b74p-1, 0x1.ec9b2d3c3bf84p-1,
    0x1.ed740e7684963p-1, 0x1.ee482e25a9dbcp-1, 0x1.ef178a3e473c2p-1, 0x1.efe220c0b95edp-1,
    0x1.f0a7efb9230d7p-1, 0x1.f168f53f7205dp-1, 0x1.f2252f7763adap-1, 0x1.f2dc9c9089a9dp-1,
    0x1.f38f3ac64e589p-1, 0x1.f43d085ff92ddp-1, 0x1.f4e603b0b2f2dp-1, 0x1.f58a2b1789e84p-1,
    0x1.f6297cff75cbp-1, 0x1.f6c3f7df5bbb7p-1, 0x1.f7599a3a12077p-1, 0x1.f7ea629e63d6ep-1,
    0x1.f8764fa714ba9p-1, 0x1.f8fd5ffae41dbp-1, 0x1.f97f924c9099bp-1, 0x1.f9fce55adb2c8p-1,
    0x1.fa7557f08a517p-1, 0x1.fae8e8e46cfbbp-1, 0x1.fb5797195d741p-1, 0x1.fbc1617e44186p-1,
    0x1.fc26470e19fd3p-1, 0x1.fc8646cfeb721p-1, 0x1.fce15fd6da67bp-1, 0x1.fd37914220b84p-1,
    0x1.fd88da3d12526p-1, 0x1.fdd539ff1f456p-1, 0x1.fe1cafcbd5b09p-1, 0x1.fe5f3af2e394p-1,
    0x1.fe9cdad01883ap-1, 0x1.fed58ecb673c4p-1, 0x1.ff095658e71adp-1, 0x1.ff3830f8d575cp-1,
    0x1.ff621e3796d7ep-1, 0x1.ff871dadb81dfp-1, 0x1.ffa72effef75dp-1, 0x1.ffc251df1d3f8p-1,
    0x1.ffd886084cd0dp-1, 0x1.ffe9cb44b51a1p-1, 0x1.fff62169b92dbp-1, 0x1.fffd8858e8a92p-1,
    0x1p+0,
};

unsigned char* nextTable(const void* end)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(end);
    return reinterpret_cast<unsigned char*>((address + 63) & ~std::uintptr_t(63));
}

// Negation that gives +0.0 for a zero, so that no stored value carries a negative zero.
double negated(double x) { return 0.0 - x; }

struct UnitPoint {
    double cos, sin;
};

// cos and sin of 2 pi index / 2^sine.order, by symmetry from the quarter wave.
UnitPoint unitPoint(const SineTable& sine, std::int64_t index)
{
    // The table holds quarter + 1 values, from s[0] = 0 up to s[quarter] = 1. Masking by a full
    // turn also wraps negative indices, so -1 becomes 4 quarter - 1.
    const std::int64_t quarter = std::int64_t(1) << (sine.order - 2);
    index &= 4 * quarter - 1;
    const std::int64_t r = index & (quarter - 1);
    const double* s = sine.values;
    // Order 10, index 300: quarter is 256, the quadrant is 1 and r = 44, so cos = -s[44] and sin =
    // s[212], the cosine of 44 steps.
    switch (index / quarter) {
    case 0: return {s[quarter - r], s[r]};
    case 1: return {negated(s[r]), s[quarter - r]};
    case 2: return {negated(s[quarter - r]), negated(s[r])};
    default: return {s[r], negated(s[quarter - r])};
    }
}

// Groups of two bins k, k + 1 (k odd): first, second entry of bin k and k + 1 interleaved as
// (first_k, first_k+1, second_k, second_k+1).
template <typename Entry>
double* writeBinGroups(double* out, std::int64_t lastBin, Entry entry)
{
    // The loop stops before lastBin, so with an even lastBin the last group holds bins lastBin - 1
    // and lastBin. For example, lastBin 512 gives 256 groups for bins 1 .. 512, 1024 doubles.
    for (std::int64_t k = 1; k < lastBin; k += 2) {
        const auto [a0, b0] = entry(k);
        const auto [a1, b1] = entry(k + 1);
        *out++ = a0;
        *out++ = a1;
        *out++ = b0;
        *out++ = b1;
    }
    return out;
}

template <bool Forward>
unsigned char* buildSplitTable(const BuildTraits& build, std::int32_t order, const SineTable& sine, double* out)
{
    // The sine table's order must be at least order. Order 8 on the order-10 table gives shift 2,
    // so bin k reads index 4 k.
    const std::int32_t shift = sine.order - order;  // index of angle 2 pi k / N in the sine table
    const std::int64_t n = std::int64_t(1) << order;
    if (order < build.twoLevelSplitOrder) {
        out = writeBinGroups(out, n / 4, [&](std::int64_t k) {
            const UnitPoint p = unitPoint(sine, k << shift);
            if (Forward)
                return std::pair{0.5 * p.cos, 0.5 - 0.5 * p.sin};
            return std::pair{p.cos, negated(p.sin)};
        });
        return nextTable(out);
    }
    // Both directions store 512 fine (cos, -sin) entries for bins 1 .. 512, taking 1024 doubles.
    // After them comes one coarse entry per block b of 512 bins, at angle 2 pi 512 b / n. A bin's
    // value is the complex product of its block's coarse entry and its fine entry.
    out = writeBinGroups(out, 512, [&](std::int64_t k) {
        const UnitPoint p = unitPoint(sine, k << shift);
        return std::pair{p.cos, negated(p.sin)};
    });
    for (std::int64_t b = 0; b < n / 2048; ++b) {
        const UnitPoint p = unitPoint(sine, (512 * b) << shift);
        *out++ = p.cos;
        *out++ = negated(p.sin);
    }
    return nextTable(out);
}

// Radix 8 unless the build's rules ask for radix 4, given p and the bits done before a pass.
template <typename FirstIsRadix4, typename LaterIsRadix4>
PassPlan passPlan(std::int32_t p, FirstIsRadix4 firstIsRadix4, LaterIsRadix4 laterIsRadix4)
{
    // Each pass takes 3 bits at radix 8 or 2 bits at radix 4 until p bits are done. Generic p = 11
    // gives 8, 8, 8, 4, because the fourth pass has 2 bits left.
    PassPlan plan{0, {}};
    std::int32_t done = 0;
    while (done < p) {
        const bool radix4 = done == 0 ? firstIsRadix4() : laterIsRadix4(done);
        plan.radix[plan.count++] = radix4 ? 4 : 8;
        done += radix4 ? 2 : 3;
    }
    return plan;
}

} // namespace

SineTable constantSineTable() { return {kConstantSine.data(), 10}; }

// destination must hold points/4 + 1 doubles: sines up to the eighth turn, then cosines of the
// complement, the same rule kConstantSine follows.
SineTable buildSineTable(std::int32_t order, double* destination)
{
    const std::int64_t points = std::int64_t(1) << order;
    const double step = kTwoPi / double(points);
    for (std::int64_t j = 0; j <= points / 4; ++j)
        destination[j] = j <= points / 8 ? std::sin(double(j) * step) : std::cos(double(points / 4 - j) * step);
    return {destination, order};
}

// Scales a up to the sine table's order, which must be at least log2P, and returns (cos, -sin) of
// 2 pi a / 2^log2P.
Twiddle twiddle(const SineTable& sine, std::int64_t a, std::int32_t log2P)
{
    const UnitPoint p = unitPoint(sine, a << (sine.order - log2P));
    return {p.cos, negated(p.sin)};
}

// Generic p = 10: after radix 8 and radix 8, 4 bits are left, so radix 4 follows twice, giving 8,
// 8, 4, 4.
PassPlan genericPassPlan(std::int32_t p)
{
    // Radix 4 where radix 8 would leave an odd number of bits behind.
    return passPlan(
        p, [p] { return p == 4 || p == 6; }, [p](std::int32_t d) { return p - d == 2 || p - d == 4; });
}

// p = 11 gives 8, 8, 4, 8: with 5 bits left radix 4 is taken, so that 3 remain for the final radix
// 8.
PassPlan ssePassPlan(std::int32_t p)
{
    // Every plan ends with a radix-8 pass.
    return passPlan(
        p, [p] { return p == 4 || p == 5 || p == 7 || p == 8 || p == 10; },
        [p](std::int32_t d) {
            const std::int32_t left = p - d;
            return left == 2 || left == 4 || left == 5 || left == 7;
        });
}

PassPlan avxPassPlan(std::int32_t p)
{
    // From 2^11 points the first pass is radix 4 and the plan ends with one, so that the passes up
    // to a span of 1024 points fit the transform's cache blocks.
    return passPlan(
        p, [p] { return p == 4 || p >= 11; },
        [p](std::int32_t d) {
            const std::int32_t left = p - d;
            if (left == 2 || left == 4)
                return true;
            if (p <= 10 || p == 13)
                return false;
            // An even p above 10, other than 4, gets radix 4 in every pass; p = 12 gives six of
            // them.
            if (p % 2 == 0)
                return true;
            // p = 11 takes radix 4 from 5 bits done on, giving 4, 8, 4, 4, 4. Another odd p takes
            // radix 4 only at 8 bits done or with 2 or 4 bits left, so p = 15 gives 4, 8, 8, 4, 8,
            // 4.
            return p == 11 ? d >= 5 : d == 8;
        });
}

unsigned char* buildIndexTable(std::int32_t m, std::int32_t* destination)
{
    if (m < 2)
        return reinterpret_cast<unsigned char*>(destination);
    // There is one entry per radix-4 step of the first pass, and each rev(k) is doubled into the
    // double offset of an interleaved point. The radix-8 pass reads every second entry, because
    // rev of 2k over m - 2 bits equals rev of k over m - 3 bits.
    const std::int32_t count = std::int32_t(1) << (m - 2);
    // A counter whose carries run from the top bit down yields rev(k) for k = 0, 1, 2, ...
    std::int32_t v = 0;
    destination[0] = 0;
    // v counts with carries running from the top bit down. With count 8, v takes 0, 4, 2, 6, 1, 5,
    // 3, 7, and the entries are 0, 8, 4, 12, 2, 10, 6, 14.
    for (std::int32_t k = 1; k < count; ++k) {
        std::int32_t h = count / 2;
        while (h <= v && h > 0) {
            v -= h;
            h /= 2;
        }
        v += h;
        destination[k] = 2 * v;
    }
    // The trailing zero lies within the points + 4 bytes that planSizesFor counts for this table.
    destination[count] = 0;
    return nextTable(destination + count + 1);
}

unsigned char* buildTwiddleStream(std::int32_t p, const PassPlan& passes, std::int32_t recordWidth,
                                  const SineTable& sine, double* destination)
{
    // With at most one pass there are no later passes, so nothing is written and the address comes
    // back as given, not rounded.
    if (p <= 3)
        return reinterpret_cast<unsigned char*>(destination);
    double* out = destination;
    std::int32_t spanBits = passes.radix[0] == 8 ? 3 : 2;
    for (std::int32_t pass = 1; pass < passes.count; ++pass) {
        const std::int32_t radix = passes.radix[pass];
        const std::int32_t radixBits = radix == 8 ? 3 : 2;
        const std::int64_t span = std::int64_t(1) << spanBits;
        // Each block of recordWidth lanes holds radix - 1 records. Record k holds recordWidth real
        // parts, then recordWidth imaginary parts, at angles 2 pi k (j + lane) / (span radix).
        // With width 2, span 8 and radix 8, record 1 of j = 0 has angles 0 and 2 pi / 64, where
        // laterPass reads record + 4 (k - 1).
        for (std::int64_t j = 0; j < span; j += recordWidth) {
            for (std::int32_t k = 1; k < radix; ++k) {
                for (std::int32_t lane = 0; lane < recordWidth; ++lane) {
                    const Twiddle w = twiddle(sine, k * (j + lane), spanBits + radixBits);
                    out[lane] = w.re;
                    out[recordWidth + lane] = w.im;
                }
                out += 2 * recordWidth;
            }
        }
        spanBits += radixBits;
    }
    // 2 * 2^p doubles are reserved, and the records fill 2 (2^p - first radix) of them, since each
    // pass adds span (radix - 1) and the sum telescopes. For p = 6 with passes 4, 4, 4 that is 24
    // + 96 = 120 of 128.
    return nextTable(destination + 2 * (std::int64_t(1) << p));
}

// Only the direct layout differs from the inverse: its entries are halved and offset as (0.5 cos,
// 0.5 - 0.5 sin).
unsigned char* buildForwardSplitTable(const BuildTraits& build, std::int32_t order, const SineTable& sine,
                                      double* destination)
{
    return buildSplitTable<true>(build, order, sine, destination);
}

unsigned char* buildInverseSplitTable(const BuildTraits& build, std::int32_t order, const SineTable& sine,
                                      double* destination)
{
    return buildSplitTable<false>(build, order, sine, destination);
}

} // namespace realfft
