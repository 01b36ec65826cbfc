// The SIMD loops against the scalar ones on random pixels: every byte must agree, for every
// count (so that the tails are covered) and at the weights where the formulas change.
#include "GfxTestSupport.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

constexpr std::int32_t kMaxCount = 41;
const std::int32_t kWeights[] = { 129, 130, 255, 256, 8191, 16384, 32639 };

class PixelKernelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        simd = simdPixelKernels();
        if (!simd)
            GTEST_SKIP() << "no SSSE3/SSE4.1 on this processor";
        fillRandom(original, sizeof original, 1);
        fillRandom(source, sizeof source, 2);
        fillRandom(ramp, sizeof ramp, 3);
        // Alphas at the class limits and the ends.
        const std::uint8_t alphas[] = { 0, 1, 3, 4, 127, 128, 253, 254, 255 };
        for (std::size_t i = 0; i < sizeof source; i += 5)
            source[i] = alphas[i % sizeof alphas];
    }

    template <typename Call>
    void expectSame(const char* what, Call call)
    {
        for (std::int32_t count = 0; count <= kMaxCount; ++count) {
            std::uint8_t a[sizeof original], b[sizeof original];
            std::memcpy(a, original, sizeof a);
            std::memcpy(b, original, sizeof b);
            call(scalarPixelKernels(), a, count);
            call(*simd, b, count);
            ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << what << " count " << count;
        }
    }

    const CPixelKernels* simd = nullptr;
    std::uint8_t original[4 * (kMaxCount + 1)];
    std::uint8_t source[4 * (kMaxCount + 1)];
    std::uint8_t ramp[256 * 4];
};

TEST_F(PixelKernelsTest, FillsXorAndBrightenAgree)
{
    const std::uint32_t value = rgbx(200, 7, 99, 31);
    expectSame("fill", [&](const CPixelKernels& k, std::uint8_t* d, std::int32_t n) { k.fill(d, value, n); });
    expectSame("xor", [&](const CPixelKernels& k, std::uint8_t* d, std::int32_t n) { k.xorPixels(d, value, n); });
    expectSame("brighten", [&](const CPixelKernels& k, std::uint8_t* d, std::int32_t n) { k.brighten(d, std::size_t(n) * 4); });
}

TEST_F(PixelKernelsTest, BlendsAgreeAtEveryWeight)
{
    for (std::int32_t w : kWeights) {
        SCOPED_TRACE(w);
        const std::uint32_t value = rgbx(255, 0, 128, 77);
        expectSame("blendColour",
                   [&](const CPixelKernels& k, std::uint8_t* d, std::int32_t n) { k.blendColour(d, value, n, w); });
        expectSame("blend", [&](const CPixelKernels& k, std::uint8_t* d, std::int32_t n) { k.blend(d, source, n, w); });
    }
}

TEST_F(PixelKernelsTest, LayerRunBlendersAgree)
{
    for (int channels = 0; channels < 3; ++channels)
        for (int type = 0; type < 3; ++type)
            for (int opaque = 0; opaque < 2; ++opaque)
                for (std::int32_t w : opaque ? std::vector<std::int32_t> { 32640, 32768 }
                                             : std::vector<std::int32_t>(std::begin(kWeights), std::end(kWeights))) {
                    SCOPED_TRACE(testing::Message() << "channels " << channels << " type " << type + 1 << " opaque "
                                                    << opaque << " weight " << w);
                    expectSame("layer", [&](const CPixelKernels& k, std::uint8_t* d, std::int32_t n) {
                        k.layer[channels][type][opaque](d, source, n, ramp, w);
                    });
                }
}

} // namespace
} // namespace zel::test
