// The product's embedded resources: the table holds the names the library looks up, in the
// order of the table, and every block reads as what its name says it is.

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/ResourceReader.h"
#include "Core/ResourceTable.h"
#include "Other/Font.h"
#include "Other/ImageSet.h"
#include "ProductClasses.h"
#include "support/ProductTestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

const std::vector<std::string> kTableNames = {
    "../../../Gfx/Fonts/base_b.fnt", "../../../Gfx/Fonts/base.fnt", "../../../Gfx/Fonts/compact.fnt",
    "../../../Gfx/Fonts/compact-small.fnt", "../../../Gfx/Fonts/micro.fnt", "../../../Gfx/Fonts/micro-sm2.fnt",
    "../../../Gfx/Fonts/micro-sm.fnt", "../../../Gfx/Fonts/small.fnt", "../../../Gfx/Fonts/title.fnt",
    "../../../Gfx/Imagesets/button.is", "../../../Gfx/Imagesets/buttonab.is", "../../../Gfx/Imagesets/checkbox.is",
    "../../../Gfx/Imagesets/colorpicker.is", "../../../Gfx/Imagesets/csurface.is",
    "../../../Gfx/Imagesets/editbox.is", "../../../Gfx/Imagesets/framedecor.is",
    "../../../Gfx/Imagesets/framesimple2.is", "../../../Gfx/Imagesets/framex1.is",
    "../../../Gfx/Imagesets/framex2.is", "../../../Gfx/Imagesets/groupcaption.is",
    "../../../Gfx/Imagesets/knob3.is", "../../../Gfx/Imagesets/knoblabels.is",
    "../../../Gfx/Imagesets/levelmetersimple.is", "../../../Gfx/Imagesets/multichange.is",
    "../../../Gfx/Imagesets/popup2.is", "../../../Gfx/Imagesets/popup.is", "../../../Gfx/Imagesets/scroller.is",
    "../../../Gfx/Imagesets/shadow.is", "../../../Gfx/Imagesets/shadowhard.is",
    "../../../Gfx/Imagesets/statusbar.is", "../../../Gfx/Imagesets/texture.is",
    "../../../Gfx/Imagesets/texturealt.is", "../../../Gfx/Imagesets/zelmora.is", "FactoryROM.cbf",
    "SharedData.xml", "UserInterface.xml", "AppDataGlobal_routing-presets-sys", "AppDataLocal_ui-palette-cache",
    "AppDataLocal_uicolor-name", "AppDataLocal_uicolor-palette", "AppDataGlobal_uicolor-presets",
};

std::vector<std::string> tableNames()
{
    std::vector<std::string> names;
    for (const CResourceRecord* record = productResources; record->data; ++record)
        names.emplace_back(record->name);
    return names;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

TEST(ProductResources, TheTableHoldsItsNamesInOrder)
{
    EXPECT_EQ(tableNames(), kTableNames);
}

TEST(ProductResources, EveryBlockReadsAsWhatItsNameSays)
{
    ensureProduct();
    for (const std::string& name : tableNames()) {
        SCOPED_TRACE(name);
        const CString resource(name.c_str());
        if (startsWith(name, "../../../Gfx/Fonts/")) {
            CFont font;
            ASSERT_EQ(messageOf(font.loadFromResource(resource)), "");
            // The fallbacks of a missing glyph.
            EXPECT_NE(font.getImage(164), nullptr);
            EXPECT_NE(font.getImage('?'), nullptr);
        } else if (startsWith(name, "../../../Gfx/Imagesets/")) {
            CImageSet set;
            ASSERT_EQ(messageOf(set.loadFromResource(resource)), "");
            EXPECT_GT(set.getImageCount(), 0);
        } else if (name == "FactoryROM.cbf") {
            CAudioPresetBank bank;
            ASSERT_EQ(messageOf(bank.loadFile(resource)), "");
            EXPECT_EQ(bank.getPresetCount(), 7);
        } else {
            // The data sets are read when the shared data and the editor load; here, that
            // the app data defaults hold one block of the store's tag for their kind.
            CResourceReader reader;
            ASSERT_EQ(messageOf(reader.openEmbedded(resource)), "");
            std::int64_t size = 0;
            ASSERT_EQ(messageOf(reader.getSize(&size)), "");
            EXPECT_GT(size, 0);
            if (!startsWith(name, "AppData"))
                continue;
            const std::uint32_t tag = name.find("presets") != std::string::npos ? kAppDataList
                                      : name == "AppDataLocal_uicolor-name"  ? kAppDataString
                                                                              : kAppDataRaw;
            CByteBuffer block;
            EXPECT_EQ(messageOf(reader.readCompressedData(block, tag, kMaxStreamBlock)), "");
            EXPECT_GT(block.getSize(), 0u);
        }
    }
}
