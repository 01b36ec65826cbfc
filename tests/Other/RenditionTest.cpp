#include "ImageSetTestSupport.h"
#include "Other/ImageResampler.h"
#include "support/LargeBlockLimit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <thread>

namespace zel::test {
namespace {

CImageLayer& rawLayer(CImage& image, std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t align)
{
    CImageLayer* layer = addRawLayer(image, width, height, 2, 0, [](int, int, std::uint8_t* p) { p[0] = p[1] = 255; });
    layer->x = x;
    layer->alignFlags = align;
    return *layer;
}

struct GeometryCase {
    std::int32_t width, x, align;
    double scale;
    std::int32_t expectedX, expectedWidth;
    double expectedStart, expectedStep;
};

TEST(Rendition, GeometryOfTheListedLayers)
{
    const GeometryCase cases[] = {
        { 41, -2, 0, 1.0, -1, 21, 0.5, 2.0 },
        { 40, 3, 0, 1.5, 2, 31, -1.0 / 6, 4.0 / 3 },
        // A right-hand frame corner: anchored right it starts at 0.3, unanchored at -0.5.
        { 8, 12, kAlignRight, 1.25, 7, 6, 0.3, 1.6 },
        { 8, 12, 0, 1.25, 7, 6, -0.5, 1.6 },
        // Centred: half the anchored shift.
        { 8, 12, kAlignHCentre, 1.25, 7, 6, -0.1, 1.6 },
        { 33, 5, kAlignRight, 2.0, 5, 33, 0.0, 1.0 },
    };
    for (const GeometryCase& c : cases) {
        CImage image;
        const CImageLayer& layer = rawLayer(image, c.width, 10, c.x, c.align);
        const CRenditionGeometry g = layer.computeRenditionGeometry(c.scale);
        SCOPED_TRACE(testing::Message() << c.width << " at " << c.x << " to " << c.scale);
        EXPECT_EQ(g.x, c.expectedX);
        EXPECT_EQ(g.width, c.expectedWidth);
        EXPECT_NEAR(g.startX, c.expectedStart, 1e-12);
        EXPECT_NEAR(g.step, c.expectedStep, 1e-12);
    }
}

TEST(Rendition, FiltersWidenWhenShrinking)
{
    struct {
        double step;
        double fc;
        std::int32_t taps;
    } cases[] = { { 2.0, 0.5, 12 }, { 4.0 / 3, 0.75, 8 }, { 2.0 / 3, 1.0, 6 } };
    for (const auto& c : cases) {
        CImageResampler::Filter filter;
        EXPECT_TRUE(CImageResampler::setupFilter(filter, 2, 3.0, c.step));
        EXPECT_FALSE(CImageResampler::setupFilter(filter, 2, 3.0, c.step));
        EXPECT_DOUBLE_EQ(filter.fc, c.fc);
        EXPECT_EQ(filter.taps, c.taps);
        // Every row sums to 1.
        for (double f : { 0.0, 0.25, 0.5, 0.999 }) {
            const float* w = CImageResampler::getWeights(filter, f);
            double sum = 0;
            for (std::int32_t m = 0; m < filter.taps; ++m)
                sum += w[m];
            EXPECT_NEAR(sum, 1.0, 1e-6);
        }
    }
}

// sinc(fc t) × sinc(fc t / a), evaluated directly.
double lanczos(double t, double fc, double a)
{
    auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x); };
    return std::fabs(t) <= a / fc ? sinc(fc * t) * sinc(fc * t / a) : 0.0;
}

// One output row of a separable resampling, computed from the kernel in double precision.
double directSample(const std::vector<std::uint8_t>& src, std::int32_t w, std::int32_t h, double px, double py,
                    double step, std::int32_t channels, std::int32_t c)
{
    const double fc = step > 1.0 ? 1.0 / step : 1.0;
    const std::int32_t reach = std::int32_t(std::ceil(3.0 / fc)) + 1;
    double sum = 0, norm = 0;
    for (std::int32_t ky = std::int32_t(std::floor(py)) - reach; ky <= std::int32_t(std::floor(py)) + reach; ++ky)
        for (std::int32_t kx = std::int32_t(std::floor(px)) - reach; kx <= std::int32_t(std::floor(px)) + reach; ++kx) {
            const double weight = lanczos(px - kx, fc, 3.0) * lanczos(py - ky, fc, 3.0);
            const std::int32_t sx = std::clamp(kx, 0, w - 1), sy = std::clamp(ky, 0, h - 1);
            sum += weight * src[(std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * std::size_t(channels) + std::size_t(c)];
            norm += weight;
        }
    return std::clamp(sum / norm, 0.0, 255.0);
}

// Against the kernel evaluated directly: within one level (phases are quantised to 1/1000
// pixel, sums are in float, the result is rounded).
TEST(Resampler, MatchesTheKernelEvaluatedDirectly)
{
    const std::int32_t w = 37, h = 29, channels = 2;
    std::vector<std::uint8_t> src(std::size_t(w) * h * channels);
    fillRandom(src.data(), src.size(), 5);
    for (double step : { 2.0, 4.0 / 3, 0.8, 1.0 / 3 }) {
        const std::int32_t dw = std::int32_t(w / step), dh = std::int32_t(h / step);
        std::vector<std::uint8_t> dst(std::size_t(dw) * dh * channels);
        CResampleParams params;
        params.scaleX = params.scaleY = -step;
        params.offsetX = 0.3;
        params.offsetY = -0.25;
        CImageResampler resampler;
        ASSERT_EQ(resampler.resample(src.data(), w, h, dst.data(), dw, dh, channels, &params), dh);
        double worst = 0;
        for (std::int32_t y = 0; y < dh; ++y)
            for (std::int32_t x = 0; x < dw; ++x)
                for (std::int32_t c = 0; c < channels; ++c) {
                    const double expected = directSample(src, w, h, 0.3 + x * step, -0.25 + y * step, step, channels, c);
                    worst = std::max(worst, std::fabs(dst[(std::size_t(y) * dw + x) * channels + c] - expected));
                }
        EXPECT_LE(worst, 1.0) << "step " << step;
    }
}

TEST(Resampler, ConstantStaysConstantAndBadArgumentsDoNothing)
{
    std::vector<std::uint8_t> src(20 * 13 * 4, 77), dst(9 * 7 * 4, 1);
    CImageResampler resampler;
    EXPECT_EQ(resampler.resample(src.data(), 20, 13, dst.data(), 9, 7, 4), 7);
    for (std::uint8_t v : dst)
        ASSERT_EQ(v, 77);
    CResampleParams narrow;
    narrow.radius = 1.5;
    std::fill(dst.begin(), dst.end(), 1);
    EXPECT_EQ(resampler.resample(src.data(), 20, 13, dst.data(), 9, 7, 4, &narrow), 0);
    EXPECT_EQ(resampler.resample(src.data(), 20, 13, dst.data(), 0, 7, 4), 0);
    EXPECT_EQ(resampler.resample(src.data(), 20, 13, src.data(), 9, 7, 4), 0);
    EXPECT_EQ(dst[0], 1);
    // An empty source clears the destination.
    EXPECT_EQ(resampler.resample(src.data(), 0, 13, dst.data(), 9, 7, 4), 7);
    EXPECT_EQ(dst[0], 0);
}

TEST(Rendition, MadeOncePerScale)
{
    CImageSet set;
    buildTwoChannelSet(set);
    CImageLayer& layer = set.getImage(0)->layers[0];
    layer.layerLevel = -1; // computed: the first pixel's level
    // At the layer's own scale: not resampled, the raw pixels coded.
    const CImageLayer* native = layer.getScaledRendition(2.0);
    EXPECT_EQ(native->width, layer.width);
    EXPECT_EQ(native->isCoded, 1);
    EXPECT_EQ(native->layerLevel, layer.getPixels()[0]);
    CImageLayerData coded;
    makeCodedLayer(coded, layer.width, layer.height, 2,
                   std::vector<std::uint8_t>(layer.getPixels(), layer.getPixels() + layer.getPixelSize()));
    ASSERT_EQ(native->getPixelSize(), coded.getPixelSize());
    EXPECT_EQ(std::memcmp(native->getPixels(), coded.getPixels(), coded.getPixelSize()), 0);
    EXPECT_EQ(layer.getScaledRendition(2.0), native);
    const CImageLayer* half = layer.getScaledRendition(1.0);
    EXPECT_EQ(half->width, 20);
    EXPECT_EQ(half->scale, 1.0);
    EXPECT_EQ(half->extraWidth, 0);
    EXPECT_EQ(layer.getScaledRendition(1.0), half);
    // A coded layer is its own rendition.
    EXPECT_EQ(coded.isCoded, 1);
    CImageLayer codedLayer;
    codedLayer.width = 1;
    codedLayer.height = 1;
    codedLayer.channels = 1;
    codedLayer.setScale(2.0);
    const std::uint8_t pixel = 255;
    codedLayer.encode(&pixel, 8);
    EXPECT_EQ(codedLayer.getScaledRendition(1.5), &codedLayer);
}

TEST(Rendition, ThreadsAskingAtOnceShareOne)
{
    CImageSet set;
    buildFourChannelSet(set);
    CImageLayer& layer = set.getImage(3)->layers[0];
    std::vector<const CImageLayer*> got(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = layer.getScaledRendition(1.25); });
    for (std::thread& t : threads)
        t.join();
    for (const CImageLayer* r : got)
        EXPECT_EQ(r, got[0]);
    EXPECT_EQ(got[0]->width, 30);
}

TEST(Rendition, ScalesNoWindowDrawsAtGiveNone)
{
    CImage image;
    CImageLayer& layer = rawLayer(image, 40, 10, 0, 0);
    // A layer whose pixels claim to be a millionth of a unit: 64,000,000 pixels at scale 1.
    CImageLayer& tiny = rawLayer(image, 64, 64, 0, 0);
    tiny.setScale(1e-6);
    // The window that asked tells the user; the layer only refuses.
    const struct {
        CImageLayer* layer;
        double scale;
    } cases[] = { { &layer, 0.0 }, { &layer, -1.0 }, { &layer, std::nan("") }, { &layer, INFINITY },
                  { &layer, 1e7 }, { &tiny, 1.0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layer->width << " x " << c.layer->height << " at scale " << c.scale);
        const CRenditionGeometry g = c.layer->computeRenditionGeometry(c.scale);
        EXPECT_EQ(g.step, 0.0);
        EXPECT_EQ(g.width, 0);
        EXPECT_EQ(g.height, 0);
        EXPECT_EQ(c.layer->getScaledRendition(c.scale), nullptr);
    }
    EXPECT_NE(layer.getScaledRendition(1.0), nullptr) << "the layer still draws at a usable scale";
}

TEST(Rendition, ARenditionWithoutMemoryIsMadeLater)
{
    CImage image;
    CImageLayer& layer = rawLayer(image, 40, 40, 0, 0);
    {
        // Enlarged to 80 × 80 two-channel pixels: a buffer of 12,800 bytes.
        CLargeBlockLimit limit(4096);
        EXPECT_EQ(layer.getScaledRendition(4.0), nullptr);
        EXPECT_NE(layer.computeRenditionGeometry(4.0).step, 0.0) << "a scale it is made at once memory is back";
    }
    const CImageLayer* made = layer.getScaledRendition(4.0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->width, 80);
    EXPECT_EQ(made->isCoded, 1);
}

} // namespace
} // namespace zel::test
