// Image preparation of a window tree: tinted-image requests completed at once or queued by
// scale and layer, renditions made once per layer and scale, on helper threads when the
// work is large, and request records recycled after each preparation.

#include "OpenerTestSupport.h"

#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "support/LargeBlockLimit.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace zel::test {

namespace {

// A raw alpha layer stored at scale 2 with a diagonal ramp.
std::unique_ptr<CImageLayer> rawLayer(std::int32_t width, std::int32_t height)
{
    auto layer = std::make_unique<CImageLayer>();
    layer->width = width;
    layer->height = height;
    layer->channels = 1;
    layer->setScale(2.0);
    std::vector<std::uint8_t> pixels(std::size_t(width * height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x)
            pixels[std::size_t(y * width + x)] = std::uint8_t((x + y) * 255 / (width + height));
    }
    EXPECT_TRUE(layer->setRawPixels(pixels.data(), std::uint32_t(pixels.size())));
    return layer;
}

class PrepareTest : public COpenerTest {
protected:
    CTintedImage* request(CImageLayer& layer, double scale, double opacity = 1.0, const CColor* color = nullptr)
    {
        CTintedImage* record = shared().takeTintedImage();
        record->draw = CLayerDrawInfo {};
        shared().renderTintedImage(record, &layer, color, false, opacity, scale);
        return record;
    }
};

TEST_F(PrepareTest, CodedAndKnownRenditionsCompleteAtOnceOthersWaitForThePreparation)
{
    auto layer = rawLayer(40, 20);
    CImageLayer coded;
    coded.width = 1;
    coded.height = 1;
    coded.channels = 1;
    coded.setScale(2.0);
    const std::uint8_t pixel = 255;
    ASSERT_TRUE(coded.encode(&pixel, 8));

    EXPECT_EQ(request(coded, 1.5)->draw.rendition, &coded);
    EXPECT_EQ(shared().getScaleBucketCount(), 0);

    CTintedImage* first = request(*layer, 1.0);
    CTintedImage* second = request(*layer, 1.0, 0.5);
    EXPECT_EQ(first->draw.rendition, nullptr);
    shared().prepareLayers(0);
    const CImageLayer* rendition = layer->getScaledRendition(1.0);
    EXPECT_EQ(first->draw.rendition, rendition);
    EXPECT_EQ(second->draw.rendition, rendition);
    EXPECT_EQ(first->draw.width, 20);
    EXPECT_EQ(first->draw.weight, 32768);
    EXPECT_EQ(second->draw.weight, 16384);
    EXPECT_TRUE(second->draw.translucent);
    // Known now: the next frame's request is complete when it is made.
    EXPECT_EQ(request(*layer, 1.0)->draw.rendition, rendition);
}

TEST_F(PrepareTest, OpacityBelowTheThresholdDrawsNothing)
{
    auto layer = rawLayer(8, 8);
    CColor faint;
    faint.setOpacity(0.05);
    CTintedImage* hidden = request(*layer, 1.0, 0.09, &faint);   // 0.0045
    CTintedImage* visible = request(*layer, 1.0, 0.1, &faint);   // 0.005
    shared().prepareLayers(0);
    EXPECT_EQ(hidden->draw.weight, 0);
    EXPECT_GT(visible->draw.weight, 0);
}

TEST_F(PrepareTest, LayersWithoutARenditionDrawNothing)
{
    auto layer = rawLayer(8, 8);
    // A layer whose scale claims a millionth: its rendition would be millions of pixels wide.
    auto damaged = rawLayer(64, 64);
    damaged->setScale(1e-6);
    const CTintedImage stale = *request(*layer, 1.0);
    for (double scale : { 0.0, -1.0, std::nan(""), double(INFINITY) }) {
        CTintedImage* record = shared().takeTintedImage();
        record->draw = stale.draw; // what a recycled record held before
        shared().renderTintedImage(record, layer.get(), nullptr, false, 1.0, scale);
        EXPECT_EQ(record->draw.weight, 0) << scale;
        EXPECT_EQ(record->draw.rendition, nullptr) << scale;
    }
    EXPECT_EQ(shared().getScaleBucketCount(), 1) << "no bucket for a scale that is not a positive number";
    log.clear();
    CTintedImage* first = request(*damaged, 1.0);
    shared().prepareLayers(0);
    EXPECT_EQ(first->draw.weight, 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "A picture of the editor is not drawn: at the window's scale it "
                                                        "would be larger than any window.",
                                                        "No rendition of a 64 x 64 layer at scale 1." }));
    EXPECT_FALSE(shared().takeMissedPictures()) << "a picture no memory would make is not tried again";
    // Known to have none: the next frame's request draws nothing at once, without a new try.
    log.clear();
    EXPECT_EQ(request(*damaged, 1.0)->draw.weight, 0);
    EXPECT_TRUE(log.lines().empty());
}

// A letter or picture that memory lacked for is left out of the paint, said once in the user's
// words, and made at a later paint: the window paints again, and once memory is back the text
// is drawn whole, where a rendition refused once stayed missing from every paint at its scale.
TEST_F(PrepareTest, APictureMemoryLackedForIsSaidOnceAndMadeLater)
{
    auto layer = rawLayer(40, 40);
    auto other = rawLayer(30, 30);
    log.clear();
    for (int paint = 0; paint < 2; ++paint) {
        CTintedImage* first = request(*layer, 4.0);
        CTintedImage* second = request(*other, 4.0);
        // At scale 4 the layers need buffers of many kilobytes.
        CLargeBlockLimit limit(4096);
        shared().prepareLayers(0);
        EXPECT_EQ(first->draw.weight, 0);
        EXPECT_EQ(second->draw.weight, 0);
        EXPECT_TRUE(shared().takeMissedPictures()) << "paint " << paint << " left pictures out: the window paints again";
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "The editor's pictures and letters could not all be drawn: memory "
                                                        "ran out. The window shows them incomplete until it can draw them "
                                                        "again.",
                                                        "No memory for a 40 x 40 picture at the scale 4." }))
        << "two layers in two paints: said once";
    CTintedImage* later = request(*layer, 4.0);
    shared().prepareLayers(0);
    EXPECT_GT(later->draw.weight, 0) << "memory back, the picture is drawn";
    EXPECT_FALSE(shared().takeMissedPictures());
}

TEST_F(PrepareTest, ScalesThatDifferByRoundingMakeSeparateBuckets)
{
    auto layer = rawLayer(8, 8);
    request(*layer, 1.0);
    request(*layer, 1.0000001);
    request(*layer, 1.0);
    EXPECT_EQ(shared().getScaleBucketCount(), 2);
    shared().prepareLayers(0);
    EXPECT_NE(layer->getScaledRendition(1.0), layer->getScaledRendition(1.0000001));
}

// Many large layers spread over helper threads give the same draw records as one thread.
TEST_F(PrepareTest, HelperThreadsCompleteEveryRequestLikeOneThread)
{
    std::vector<std::unique_ptr<CImageLayer>> layers;
    for (std::int32_t i = 0; i < 24; ++i)
        layers.push_back(rawLayer(300 + i, 200));
    std::vector<CTintedImage*> requests;
    for (auto& layer : layers)
        requests.push_back(request(*layer, 1.5));
    shared().prepareLayers(8);
    // The records go back to the pool: keep what they hold.
    std::vector<CLayerDrawInfo> threaded;
    for (CTintedImage* record : requests)
        threaded.push_back(record->draw);
    std::vector<std::unique_ptr<CImageLayer>> copies;
    for (std::int32_t i = 0; i < 24; ++i)
        copies.push_back(rawLayer(300 + i, 200));
    std::vector<CTintedImage*> single;
    for (auto& layer : copies)
        single.push_back(request(*layer, 1.5));
    shared().prepareLayers(0);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        ASSERT_NE(threaded[i].rendition, nullptr);
        EXPECT_EQ(threaded[i].rendition, layers[i]->getScaledRendition(1.5));
        EXPECT_EQ(threaded[i].width, single[i]->draw.width);
        const CImageLayerData& a = *threaded[i].rendition;
        const CImageLayerData& b = *single[i]->draw.rendition;
        ASSERT_EQ(a.getPixelSize(), b.getPixelSize());
        EXPECT_EQ(std::memcmp(a.getPixels(), b.getPixels(), a.getPixelSize()), 0);
    }
}

TEST_F(PrepareTest, RecordsAreRecycledAfterEachPreparationAndThePoolGrowsByPages)
{
    CTintedImage* a = shared().takeTintedImage();
    CTintedImage* b = shared().takeTintedImage();
    EXPECT_EQ(shared().getTintedImagePool().getCapacity(), 2048);
    shared().prepareLayers(0);
    // The newest used record is handed out first again.
    EXPECT_EQ(shared().takeTintedImage(), b);
    EXPECT_EQ(shared().takeTintedImage(), a);
    for (std::int32_t i = 0; i < 2047; ++i)
        ASSERT_NE(shared().takeTintedImage(), nullptr);
    EXPECT_EQ(shared().getTintedImagePool().getCapacity(), 4096);
}

} // namespace

} // namespace zel::test
