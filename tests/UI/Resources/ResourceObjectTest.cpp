// The objects that put image sets and fonts into the shared tree, with the image set drawn by
// zelimageset and the fonts made by zelfont.
#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/ResourceReader.h"
#include "Core/ResourceTable.h"
#include "UI/Raster/GfxTestSupport.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/Resources/ResourceCreators.h"
#include "support/LogCapture.h"
#include "support/ObjectPasses.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

namespace zeltest {
// Registered in SetUpTestSuite before any object loads a file.
extern const zel::CResourceRecord gfxResources[];
}

namespace zel::test {
namespace {

std::string firstLine(CError* e)
{
    CString text;
    takeErrorText(e, text, false);
    return text.text();
}

class ResourceObjectTest : public ::testing::Test {
protected:
    // The guards make registration and shared-root creation happen only when they are not already
    // in place, for instance after ReadOnlySetsIgnoreANewFile rebuilds the root.
    static void SetUpTestSuite()
    {
        registerResources(zeltest::gfxResources);
        if (!CObject::findCreator("imageset")) {
            ASSERT_EQ(CApplication::registerCreators(graphicsResourceCreators), nullptr);
        }
        if (!getSharedRoot()) {
            ASSERT_EQ(CApplication::initSharedObject(""), nullptr);
        }
    }

    void SetUp() override
    {
        // Each test gets a fresh holder named "gfx-test" under the shared root, so paths such as
        // "gfx-test.knob2" name its children.
        ASSERT_EQ(getSharedRoot()->addChild(holder, "core:object", "gfx-test", false), nullptr);
    }

    void TearDown() override
    {
        // holder is null when a test has released the shared tree along with it.
        if (holder)
            holder->release();
    }

    // Uses EXPECT, not ASSERT, because gtest's ASSERT can only be used in functions returning
    // void. dynamic_cast yields null when the new child is not a T, so callers check the result.
    template <typename T>
    T* add(CObject& parent, const char* tag, const char* name)
    {
        CObject* child = nullptr;
        EXPECT_EQ(parent.addChild(child, tag, name, false), nullptr);
        return dynamic_cast<T*>(child);
    }

    CObject* holder = nullptr;
};

TEST_F(ResourceObjectTest, ImageSetObjectsLoadAndFindImagesByRange)
{
    // Object name and resource name are independent.
    auto* knob = add<CImageSetObject>(*holder, "imageset", "knob2");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getImageSet(), nullptr);
    // An empty file name loads nothing and reports no error.
    ASSERT_EQ(knob->setAttrString("file", "", true), nullptr);
    EXPECT_EQ(knob->getImageSet(), nullptr);
    ASSERT_EQ(knob->setAttrString("file", "../../../Gfx/Imagesets/knob-test.is", true), nullptr);
    ASSERT_NE(knob->getImageSet(), nullptr);
    const CImageSet& set = *knob->getImageSet();
    EXPECT_EQ(set.getImageCount(), 13);
    // The set counts 13 entries, but index 4 holds no image.
    EXPECT_EQ(set.getImage(4), nullptr);

    EXPECT_EQ(CImageSetObject::findImage("gfx-test.knob2", "Indicator", false), set.getImage(6));
    EXPECT_EQ(CImageSetObject::findImage("gfx-test.knob2", "Pushed", true), set.getImage(1));
    {
        CLogCapture log;
        // An unknown range falls back to image 0 and logs exactly one line saying so.
        EXPECT_EQ(CImageSetObject::findImage("gfx-test.knob2", "Missing", false), set.getImage(0));
        EXPECT_EQ(log.lines(),
                  std::vector<std::string> { "Range not found <Missing>; the image set's first image stands in." });
    }
    // Paths to nothing, or to an object of another class, find nothing.
    EXPECT_EQ(CImageSetObject::findImage("gfx-test.nothing", "Face", true), nullptr);
    // "gfx-test" names the holder, a plain core:object, so no image set is found.
    EXPECT_EQ(CImageSetObject::findImage("gfx-test", "Face", true), nullptr);

    // A failed load keeps the set held before.
    CError* e = knob->setAttrString("file", "no-such.is", true);
    ASSERT_NE(e, nullptr);
    // The failure comes back as an error rather than leaving the object empty.
    EXPECT_NE(firstLine(e).find("Unable to open file 'no-such.is'"), std::string::npos);
    EXPECT_EQ(knob->getImageSet(), &set);
    // A set whose load failed holds nothing to find.
    auto* broken = add<CImageSetObject>(*holder, "imageset", "broken");
    // A font file is no image set, so the load fails. Its error is discarded, and even an empty
    // range then finds nothing.
    destroyError(broken->setAttrString("file", "../../../Gfx/Fonts/base.fnt", true));
    EXPECT_EQ(CImageSetObject::findImage("gfx-test.broken", "", true), nullptr);
}

TEST_F(ResourceObjectTest, AReplacedSetLivesOnForThoseThatHoldIt)
{
    auto* knob = add<CImageSetObject>(*holder, "imageset", "knob");
    ASSERT_EQ(knob->setAttrString("file", "../../../Gfx/Imagesets/knob-test.is", true), nullptr);
    // What a view and a prepared drawing keep of the first set.
    const CImageSet* held = knob->getImageSet();
    const CImage* face = held->getImage(0);
    const std::int32_t layers = face->layers.count();
    // Loading the same file again builds a new set. The pointers taken above must still reach the
    // old set's images and layers unchanged.
    ASSERT_EQ(knob->setAttrString("file", "../../../Gfx/Imagesets/knob-test.is", true), nullptr);
    EXPECT_NE(knob->getImageSet(), held);
    EXPECT_EQ(held->getImageCount(), 13);
    EXPECT_EQ(held->getImage(0), face);
    EXPECT_EQ(face->layers.count(), layers);
}

TEST_F(ResourceObjectTest, ReadOnlySetsIgnoreANewFile)
{
    // A set object whose passes ran while no shared root existed.
    releaseSharedObject();
    // releaseSharedObject destroys the holder, so TearDown must not release it again.
    holder = nullptr; // went with the shared tree
    CObject* lone = new CObject();
    // A root with no shared tree above it, on which the passes run.
    lone->initRoot(nullptr);
    auto* knob = add<CImageSetObject>(*lone, "imageset", "knob");
    ASSERT_EQ(knob->setAttrString("file", "../../../Gfx/Imagesets/knob-test.is", false), nullptr);
    ASSERT_EQ(runObjectPasses(*knob, nullptr), nullptr);
    ASSERT_TRUE(knob->isReadOnly());
    const CImageSet* loaded = knob->getImageSet();
    ASSERT_NE(loaded, nullptr) << "the set of its own passes is loaded";
    // A read-only object returns no error for a missing file and keeps its set.
    EXPECT_EQ(knob->setAttrString("file", "no-such.is", true), nullptr) << "ignored, not tried";
    EXPECT_EQ(knob->setAttrString("file", "../../../Gfx/Imagesets/knob-test.is", true), nullptr);
    EXPECT_EQ(knob->getImageSet(), loaded);
    lone->release();
    // Rebuilds the shared root so later tests' SetUp can add their holders.
    ASSERT_EQ(CApplication::initSharedObject(""), nullptr);
}

TEST_F(ResourceObjectTest, FontFamiliesFillTheirStyles)
{
    auto* family = add<CFontObject>(*holder, "font", "base");
    ASSERT_NE(family, nullptr);
    for (const char* style : { "regular", "bold" }) {
        CObject* child = add<CObject>(*family, "core:object", style);
        // The attribute marks the child as a style. Its name chooses which style it fills.
        ASSERT_EQ(child->setAttrString("is-font-style", "true", true), nullptr);
        ASSERT_EQ(child->setAttrString("file",
                                       std::string_view(style) == "bold" ? "../../../Gfx/Fonts/base_b.fnt"
                                                                         : "../../../Gfx/Fonts/base.fnt",
                                       true),
                  nullptr);
    }
    // A child that is no style is ignored, whatever its name.
    add<CObject>(*family, "core:object", "Other");
    ASSERT_EQ(family->initChilds(), nullptr);
    ASSERT_NE(family->getFont(kFontRegular), nullptr);
    ASSERT_NE(family->getFont(kFontBold), nullptr);
    EXPECT_EQ(family->getFont(kFontItalic), nullptr);
    EXPECT_EQ(family->getFont(kFontSuperscript), nullptr);
    EXPECT_EQ(family->getFont(kFontRegular)->fontAscent, 14.5);
    // The two styles must have loaded different files, shown by the differing widths of 'A'.
    EXPECT_NE(family->getFont(kFontBold)->getGlyph('A')->width, family->getFont(kFontRegular)->getGlyph('A')->width);

    // Style names match exactly: "bold" was accepted above, but "Bold" is rejected.
    CObject* bad = add<CObject>(*family, "core:object", "Bold");
    ASSERT_EQ(bad->setAttrString("is-font-style", "true", true), nullptr);
    CError* e = family->initChilds();
    EXPECT_EQ(firstLine(e), "Unknown font style 'Bold'.\n");
}

TEST_F(ResourceObjectTest, KnobFramesDrawFromTheDrawnSet)
{
    auto* knob = add<CImageSetObject>(*holder, "imageset", "knob");
    ASSERT_EQ(knob->setAttrString("file", "../../../Gfx/Imagesets/knob-test.is", true), nullptr);
    CColor colours[4];
    colours[0].buildRamp(90, 140, 210, 0.5, 1.0, 0);
    colours[1].buildRamp(250, 250, 250, 0.9, 1.0, 0);
    colours[2].buildRamp(255, 200, 60, 1.0, 1.0, 0);
    colours[3].buildRamp(120, 200, 120, 0.5, 1.0, 0);
    CColor panel;
    panel.buildRamp(69, 69, 69, 0.5, 1.0, 0);
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.setSize(380, 90, true), nullptr);
    bitmap.fillRect(bitmap.getBounds(), panel, 150, 1.0);
    const CImageSet& set = *knob->getImageSet();
    // Each frame of the indicator over the face, at window scale 1.0 and 1.5.
    std::int32_t x = 20;
    for (double scale : { 1.0, 1.5 }) {
        // x advances by 26 × scale truncated, so 26 at scale 1.0 and 39 at 1.5. Starting from 20,
        // the first row of frames ends at 150 + 8 = 158 and the second starts there.
        for (std::int32_t frame = 0; frame < 5; ++frame, x += std::int32_t(26 * scale)) {
            // Each frame draws the face image and then indicator image 6 + frame, so images 6 to
            // 10.
            for (const CImage* image : { set.getImage(set.findRange("Face")), set.getImage(6 + frame) })
                for (CImageLayer& layer : image->layers) {
                    CLayerDrawInfo info;
                    // Each layer's colorIndex picks one of the four colours, so it must be below
                    // 4.
                    prepareLayerDraw(info, *layer.getScaledRendition(scale), colours[layer.colorIndex], false, 1.0);
                    bitmap.drawLayer(info, x, std::int32_t(20 * scale), bitmap.getBounds());
                }
        }
        x += 8;
    }
    // The face's centre shows ramp level 90 of colour 0 at scale 1.
    const CImageLayer* face = set.getImage(0)->layers[0].getScaledRendition(1.0);
    EXPECT_EQ(face->width, 24);
    EXPECT_EQ(face->layerLevel, 0);
    // This picture is written whether or not the test fails.
    leavePicture(pictureFolder() + "knob-test-set.png", bitmap);
}

} // namespace
} // namespace zel::test
