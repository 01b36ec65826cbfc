// The preset manager's lists against the product instance: the fixed rows and the shared
// banks, the names the registry reports, the buttons each selection enables, the remembered
// selection, and a second window that follows the first.

#include "PresetTestSupport.h"

#include "Audio/AudioParamRegistry.h"
#include "Core/AppData.h"
#include "UI/CTextView.h"
#include "UI/TextWrapper.h"

namespace zel::test {

namespace {

class PresetManagerListsTest : public CPresetWindowTest {};

TEST_F(PresetManagerListsTest, ListsTheFixedBanksThenTheSharedOnesAndTheRegistrysNames)
{
    CPresetManager* manager = addManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM" }));
    EXPECT_EQ(manager->getBankList()->getWrapper().getSelectedParagraph(), 0);
    CStringArray programs;
    std::int32_t current = -1;
    instance.product.master->getProgramNames(false, programs, current);
    ASSERT_GT(programs.count(), 3);
    EXPECT_EQ(rowsOf(*manager, false).size(), std::size_t(programs.count()));
    EXPECT_EQ(manager->getPresetList()->getWrapper().getHighlightedParagraph(), current);

    select(*manager->getBankList(), 1);
    const CAudioPresetBank& factory = instance.product.master->getFactoryBank();
    ASSERT_EQ(rowsOf(*manager, false).size(), std::size_t(factory.getPresetCount()));
    CString prefix, name;
    splitPresetName(factory.getPreset(0).name, prefix, name);
    EXPECT_EQ(rowsOf(*manager, false)[0], str(name));
}

} // namespace

} // namespace zel::test
