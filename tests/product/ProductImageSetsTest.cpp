// The image sets drawn for the product's frames, popups and textures: the frame counts and
// ranges the views select, and what they look like as whole frames at every window scale
// (the picture "product-frames.png").

#include "Other/Color.h"
#include "Other/ImageSet.h"
#include "UI/Raster/LayerDraw.h"
#include "UI/Raster/LinearBitmap.h"
#include "support/PngWriter.h"
#include "support/ProductTestApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace zel;
using namespace zel::test;

namespace {

constexpr double kScales[] = { 0.8, 1.0, 1.25, 1.5, 1.75 };

CColor ramp(std::uint32_t tone)
{
    CColor colour;
    colour.buildRamp(std::int32_t(tone >> 16 & 255), std::int32_t(tone >> 8 & 255), std::int32_t(tone & 255), 0.5, 1.0,
                     0.0);
    return colour;
}

struct CLoadedSet {
    explicit CLoadedSet(const char* name)
    {
        ensureProduct();
        const std::string resource = std::string("../../../Gfx/Imagesets/") + name + ".is";
        EXPECT_EQ(messageOf(set.loadFromResource(CString(resource.c_str()))), "") << name;
    }
    CImageSet set;
};

// One frame as the nine-piece frame view lays it out: corners at the corners, edges tiled
// between them, the centre tiled (or the flat fill when the set has no centre piece).
class CFrameDrawer {
public:
    CFrameDrawer(CLinearBitmap& bitmap, const CColor* colours) : bitmap(bitmap), colours(colours) {}

    // The rendition size of a piece at the scale.
    void pieceSize(const CImageSet& set, std::int32_t image, double scale, std::int32_t& w, std::int32_t& h) const
    {
        w = h = 0;
        const CImage* piece = set.getImage(image);
        if (!piece)
            return;
        for (CImageLayer& layer : piece->layers) {
            if (const CImageLayer* rendition = layer.getScaledRendition(scale)) {
                w = std::max(w, rendition->width);
                h = std::max(h, rendition->height);
            }
        }
    }

    void tile(const CImageSet& set, std::int32_t image, double scale, const CPixelRect& area)
    {
        const CImage* piece = set.getImage(image);
        std::int32_t w, h;
        pieceSize(set, image, scale, w, h);
        if (!piece || w < 1 || h < 1 || area.width < 1 || area.height < 1)
            return;
        for (std::int32_t y = area.y; y < area.y + area.height; y += h)
            for (std::int32_t x = area.x; x < area.x + area.width; x += w)
                for (CImageLayer& layer : piece->layers) {
                    const CImageLayer* rendition = layer.getScaledRendition(scale);
                    CLayerDrawInfo info;
                    prepareLayerDraw(info, *rendition, colours[layer.colorIndex], false, 1.0);
                    bitmap.drawLayer(info, x, y, area);
                }
    }

    void draw(const CImageSet& set, std::int32_t first, double scale, const CPixelRect& r, std::uint32_t fillLevel)
    {
        std::int32_t lw, lh, rw, rh, tw, th, bw, bh, w6, h6, w7, h7, w4, h4, w5, h5;
        pieceSize(set, first + 1, scale, lw, lh);
        pieceSize(set, first + 2, scale, rw, rh);
        pieceSize(set, first + 3, scale, tw, th);
        pieceSize(set, first + 0, scale, bw, bh);
        pieceSize(set, first + 6, scale, w6, h6);
        pieceSize(set, first + 7, scale, w7, h7);
        pieceSize(set, first + 4, scale, w4, h4);
        pieceSize(set, first + 5, scale, w5, h5);
        const std::int32_t right = r.x + r.width, bottom = r.y + r.height;
        const CPixelRect centre { r.x + lw, r.y + th, r.width - lw - rw, r.height - th - bh };
        if (set.getImage(first + 8))
            tile(set, first + 8, scale, centre);
        else
            bitmap.fillRect(centre, colours[0], fillLevel, 1.0);
        tile(set, first + 3, scale, { r.x + w6, r.y, r.width - w6 - w7, th });
        tile(set, first + 0, scale, { r.x + w4, bottom - bh, r.width - w4 - w5, bh });
        tile(set, first + 1, scale, { r.x, r.y + h6, lw, r.height - h6 - h4 });
        tile(set, first + 2, scale, { right - rw, r.y + h7, rw, r.height - h7 - h5 });
        tile(set, first + 6, scale, { r.x, r.y, w6, h6 });
        tile(set, first + 7, scale, { right - w7, r.y, w7, h7 });
        tile(set, first + 4, scale, { r.x, bottom - h4, w4, h4 });
        tile(set, first + 5, scale, { right - w5, bottom - h5, w5, h5 });
    }

private:
    CLinearBitmap& bitmap;
    const CColor* colours;
};

bool near(const std::uint8_t* pixel, std::uint32_t rampEntry, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(rampEntry >> (8 * c) & 255)) > tolerance)
            return false;
    return true;
}

} // namespace

TEST(ProductImageSets, FramesHoldNinePiecesPerRangeAndTexturesOneImage)
{
    struct Expected {
        const char* set;
        std::vector<std::string> ranges;
        std::int32_t piecesPerRange;
    };
    const Expected sets[] = {
        { "framex2", { "Active", "Panel", "Pushed" }, 9 },
        { "framesimple2", { "Active", "Frame", "Pushed" }, 9 },
        { "framedecor", { "Decor" }, 9 },
        { "groupcaption", { "Caption" }, 9 },
        { "multichange", { "Back" }, 9 },
        { "popup", { "Key", "KeyPushed", "Popup" }, 9 },
        { "popup2", { "Popup" }, 8 },
    };
    for (const Expected& e : sets) {
        CLoadedSet loaded(e.set);
        std::vector<std::string> ranges;
        std::int32_t images = 0;
        for (const auto& node : loaded.set.getRanges()) {
            ranges.push_back(str(node.key));
            EXPECT_EQ(node.value.last - node.value.first + 1, e.piecesPerRange) << e.set << " " << str(node.key);
            for (std::int32_t i = node.value.first; i <= node.value.last; ++i) {
                const CImage* image = loaded.set.getImage(i);
                ASSERT_NE(image, nullptr) << e.set << " " << i;
                ++images;
                for (const CImageLayer& layer : image->layers)
                    EXPECT_TRUE(layer.channels == 2 || layer.channels == 1) << e.set << " " << i;
            }
        }
        EXPECT_EQ(ranges, e.ranges) << e.set;
        EXPECT_EQ(images, std::int32_t(e.ranges.size()) * e.piecesPerRange) << e.set;
    }
    for (const char* name : { "texture", "texturealt" }) {
        CLoadedSet loaded(name);
        EXPECT_EQ(loaded.set.getRanges().count(), 0) << name;
        ASSERT_NE(loaded.set.getImage(0), nullptr) << name;
        const CImageLayer& layer = loaded.set.getImage(0)->layers[0];
        EXPECT_EQ(layer.width, 480) << name;
        EXPECT_EQ(layer.height, 480) << name;
        EXPECT_EQ(loaded.set.getImage(1), nullptr) << name;
    }
}

TEST(ProductImageSets, FramesKeepTheirBodyAndStayInsideTheirBoundsAtEveryScale)
{
    struct Row {
        const char* set;
        const char* range;
        std::uint32_t body, rim; // tones of colour slots 0 and 1
        std::int32_t bodyLevel;  // -1: no body to check
        bool staysInside;        // no shadow reaches outside the frame
    };
    const Row rows[] = {
        { "framex2", "Panel", 0x3a3d42, 0x1e2024, 205, true },
        { "framex2", "Pushed", 0x3a3d42, 0x1e2024, 180, true },
        { "framex2", "Active", 0x3a3d42, 0x1e2024, 225, true },
        { "framesimple2", "Frame", 0x26292d, 0x17191c, 215, true },
        { "framesimple2", "Pushed", 0x26292d, 0x17191c, 175, true },
        { "framesimple2", "Active", 0x26292d, 0x17191c, 240, true },
        { "framedecor", "Decor", 0x6a7078, 0x6a7078, -1, true },
        { "groupcaption", "Caption", 0x2a2d31, 0x17191c, 255, true },
        { "multichange", "Back", 0xe0a040, 0xe0a040, 255, false },
        { "popup", "Popup", 0x2e3135, 0x121316, 225, false },
        { "popup", "Key", 0x4b4f56, 0x121316, 235, false },
        { "popup", "KeyPushed", 0x4b4f56, 0x121316, 190, false },
        { "popup2", "Popup", 0x2e3135, 0x121316, 200, false },
    };
    const CColor background = ramp(0x3a3d42);
    constexpr std::int32_t kWidth = 100, kHeight = 48, kGap = 12;
    std::int32_t pictureWidth = kGap, cellHeight = std::int32_t(std::lround(kHeight * 1.75)) + kGap;
    for (double scale : kScales)
        pictureWidth += std::int32_t(std::lround(kWidth * scale)) + kGap;
    CLinearBitmap bitmap;
    const std::int32_t rowCount = std::int32_t(std::size(rows)) + 1;
    ASSERT_EQ(bitmap.setSize(pictureWidth, kGap + rowCount * cellHeight, true), nullptr);
    bitmap.fillRect(bitmap.getBounds(), background, 255, 1.0);
    const std::uint32_t backgroundPixel = background.getRamp()[255];

    std::int32_t y = kGap;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.set) + " " + row.range);
        CLoadedSet loaded(row.set);
        const std::int32_t range = loaded.set.findRange(CString(row.range));
        ASSERT_GE(range, 0);
        const std::int32_t first = loaded.set.getRanges().find(CString(row.range))->value.first;
        const CColor colours[4] = { ramp(row.body), ramp(row.rim), ramp(row.body), ramp(row.body) };
        CFrameDrawer drawer(bitmap, colours);
        std::int32_t x = kGap;
        for (double scale : kScales) {
            const CPixelRect r { x, y, std::int32_t(std::lround(kWidth * scale)), std::int32_t(std::lround(kHeight * scale)) };
            drawer.draw(loaded.set, first, scale, r, std::uint32_t(std::max(row.bodyLevel, 0)));
            if (row.bodyLevel >= 0) {
                EXPECT_TRUE(near(bitmap.pixelAt(r.x + r.width / 2, r.y + r.height / 2),
                                 colours[0].getRamp()[row.bodyLevel], 3))
                    << "centre at scale " << scale;
            }
            if (row.staysInside) {
                EXPECT_TRUE(near(bitmap.pixelAt(r.x - 1, r.y + r.height / 2), backgroundPixel, 0)) << scale;
                EXPECT_TRUE(near(bitmap.pixelAt(r.x + r.width, r.y + r.height / 2), backgroundPixel, 0)) << scale;
                EXPECT_TRUE(near(bitmap.pixelAt(r.x + r.width / 2, r.y + r.height), backgroundPixel, 0)) << scale;
            }
            x += r.width + kGap;
        }
        y += cellHeight;
    }
    // The textures over a panel, at a strong opacity so that they show.
    for (const auto& [name, column] : { std::pair { "texture", 0 }, std::pair { "texturealt", 2 } }) {
        CLoadedSet loaded(name);
        CImageLayer& layer = loaded.set.getImage(0)->layers[0];
        const CColor white = ramp(0xffffff);
        const double scale = 1.0;
        const CImageLayer* rendition = layer.getScaledRendition(scale);
        ASSERT_NE(rendition, nullptr);
        EXPECT_EQ(rendition->width, 240);
        CLayerDrawInfo info;
        prepareLayerDraw(info, *rendition, white, false, 0.3);
        const std::int32_t left = kGap + column * 150;
        bitmap.drawLayer(info, left, y, { left, y, 220, cellHeight - kGap });
    }
    leavePicture(pictureFolder() + "product-frames.png", bitmap);
}
