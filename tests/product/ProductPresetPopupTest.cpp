// The top bar's preset menu: a click on its button opens the banks (the session, the factory
// bank and the shared banks), a bank opens its presets beside it, and a pick makes that preset
// the processor's current one and closes the menu. A bank's arrow keeps a gap after its name
// and the colour of its row's text; a name too long for the screen ends with "...". Pictures
// of the open menu are left for a look.

#include "UI/Presets/PresetTestSupport.h"

#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowSharedData.h"

namespace zel::test {

namespace {

constexpr const char* kMenuButton = "ui.main-window.button-popup-presets-quick";

class ProductPresetPopupTest : public CPresetWindowTest {
protected:
    void SetUp() override
    {
        CPresetWindowTest::SetUp();
        // The product's own entry of shared banks, emptied again at the end.
        storeName = "shared-banks";
        fillBank(mine, "Mine", { 5, 6 });
        storeBanks({ &mine });
    }
    void TearDown() override
    {
        storeBanks({});
        CPresetWindowTest::TearDown();
    }

    // The list of the popup that the view opened last, laid out.
    static CTextView* openedList(CView& opener)
    {
        for (std::int32_t i = opener.getChildCount() - 1; i >= 0; --i)
            if (auto* popup = dynamic_cast<CWinDrag*>(opener.getChild(i))) {
                EXPECT_EQ(messageOf(popup->updateViewArea()), "");
                return dynamic_cast<CTextView*>(popup->findObjectByPath(CString(".list")));
            }
        return nullptr;
    }

    CTextView* openMenu()
    {
        auto* button = editor->find<CButton>(kMenuButton);
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        CAttrMap press;
        EXPECT_EQ(messageOf(button->runEvent(CString("mouse-press"), press)), "");
        settle();
        return openedList(*button);
    }

    // A click on a row of a popup's list, as the pointer makes it.
    void click(CTextView& list, std::int32_t row)
    {
        const CTextParagraph& paragraph = list.getWrapper().getParagraph(row);
        for (const char* event : { "mouse-move", "mouse-press", "mouse-release" }) {
            CAttrMap at;
            at.getOrAdd("x").setDouble(8.0);
            at.getOrAdd("y").setDouble(paragraph.y + paragraph.height / 2);
            EXPECT_EQ(messageOf(list.runEvent(CString(event), at)), "") << event;
        }
        settle();
    }

    std::string presetName() { return instance.product.texts("preset-name").at(0); }

    // Paints the view and the views under it that its window shows, inside `clip` of the
    // sector: the popups opened from them are windows of their own.
    static void paintWindow(CPaintedSector& sector, CView& view, const CPixelRect& clip)
    {
        // Hidden views and everything under them stay out of the window.
        if (view.area && !view.area->isEffectivelyVisible())
            return;
        sector.context.clip = clip;
        view.prepare();
        static_cast<CWindowSharedData*>(view.findObjectByPath(CString("ui.window-shared-data")))->prepareLayers(0);
        view.renderView(sector.context);
        for (std::int32_t i = 0; i < view.getChildCount(); ++i)
            if (auto* child = dynamic_cast<CView*>(view.getChild(i)); child && !child->getAttrBool("is-root-view"))
                paintWindow(sector, *child, clip);
    }

    // Paints a popup's window over what is painted, where it stands from the main window,
    // which the sector shows at its origin.
    static void paintPopup(CPaintedSector& sector, CView& list, CView& mainWindow)
    {
        CView* popup = list.getRootViewOfTree();
        const CPlatformRect at = popup->getWindow()->getWindowRect();
        const CPlatformRect origin = mainWindow.getWindow()->getWindowRect();
        const std::int32_t x = std::int32_t(at.x - origin.x);
        const std::int32_t y = std::int32_t(at.y - origin.y);
        sector.context.windowRect.x = -x;
        sector.context.windowRect.y = -y;
        paintWindow(sector, *popup, { x, y, std::int32_t(at.width), std::int32_t(at.height) });
        sector.context.windowRect.x = 0;
        sector.context.windowRect.y = 0;
    }

    CAudioPresetBank mine;
};

} // namespace

TEST_F(ProductPresetPopupTest, TheMenuListsTheBanksAndTheFactoryPrograms)
{
    CTextView* banks = openMenu();
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(rows(*banks), (std::vector<std::string> { "Session Bank", "Factory ROM", "Mine" }));

    click(*banks, 1);
    CTextView* factory = openedList(*banks);
    ASSERT_NE(factory, nullptr);
    const CAudioPresetBank& rom = instance.product.master->getFactoryBank();
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < rom.getPresetCount(); ++i) {
        const std::string stored = str(rom.getPreset(i).name);
        names.push_back(stored.substr(stored.find(':') + 1));
    }
    EXPECT_EQ(rows(*factory), names);
    EXPECT_EQ(editor->find<CButton>(kMenuButton)->getAttrInt("is-active"), 1) << "pushed while its menu is open";

    editor->layOut();
    CPaintedSector sector(0, 0, 480, 192);
    CView& mainWindow = *editor->find<CView>("ui.main-window");
    paintWindow(sector, mainWindow, sector.bitmap.getBounds());
    paintPopup(sector, *banks, mainWindow);
    paintPopup(sector, *factory, mainWindow);
    sector.save("preset-popup.png");
}

TEST_F(ProductPresetPopupTest, APickMakesThatPresetTheProcessorsCurrentOne)
{
    struct Case {
        std::int32_t bank;
        std::int32_t row;
    } cases[] = { { 1, 3 }, { 0, 2 }, { 2, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bank " << c.bank << ", row " << c.row);
        CTextView* banks = openMenu();
        ASSERT_NE(banks, nullptr);
        click(*banks, c.bank);
        CTextView* presets = openedList(*banks);
        ASSERT_NE(presets, nullptr);
        const std::string picked = rows(*presets).at(std::size_t(c.row));
        ASSERT_NE(presetName(), picked) << "a pick that changes something";

        click(*presets, c.row);
        EXPECT_EQ(presetName(), picked);
        if (c.bank == 0) {
            EXPECT_EQ(instance.product.master->getCurrentProgram(), c.row);
        }
        auto* button = editor->find<CButton>(kMenuButton);
        EXPECT_EQ(openedList(*button), nullptr) << "the pick closes the menu";
        EXPECT_EQ(button->getAttrInt("is-active"), 0);
    }
}

TEST_F(ProductPresetPopupTest, ABanksArrowKeepsAGapAfterItsNameAndTheColourOfItsText)
{
    CTextView* banks = openMenu();
    ASSERT_NE(banks, nullptr);
    click(*banks, 0); // selected: the row in the selection's colours
    editor->layOut();
    ASSERT_TRUE(banks->prepare());
    const double s = banks->getWindow()->getRootViewOfWindow()->area->getScale().totalScale;
    std::int32_t arrows = 0;
    for (const CTextView::CLineRecord& row : banks->getPreparedLines()) {
        if (!row.showsArrow || row.glyphs.empty())
            continue;
        ++arrows;
        ASSERT_NE(row.arrowImage, nullptr);
        EXPECT_EQ(row.arrowImage->requestedColor, row.glyphs.back().images[0]->requestedColor)
            << "the arrow takes its row's text colour";
        // The arrow's ink starts a quarter of its 8-unit box in.
        EXPECT_GE(row.arrowX + 2.0 * s - row.glyphs.back().right, 4.0 * s) << "a gap before the arrow";
    }
    EXPECT_EQ(arrows, 3) << "each bank opens its presets";
}

// A name longer than the screen is wide ends with "..." in a list as wide as the screen allows,
// and the list stays on the screen.
TEST_F(ProductPresetPopupTest, ANameTooLongForTheScreenEndsWithAnEllipsis)
{
    mine.getPreset(0).name = CString(("ZPLK:" + std::string(200, 'W')).c_str());
    storeBanks({ &mine });
    settle();
    CTextView* banks = openMenu();
    ASSERT_NE(banks, nullptr);
    click(*banks, 2);
    CTextView* presets = openedList(*banks);
    ASSERT_NE(presets, nullptr);
    editor->layOut();

    CWindowRenderer* window = presets->getWindow();
    CScreenRect screen;
    window->getMainScreenRect(screen);
    const CPlatformRect frame = window->getWindowRect();
    EXPECT_GE(frame.x, screen.x);
    EXPECT_LE(frame.x + frame.width, screen.x + screen.width);
    EXPECT_GT(frame.width, screen.width / 2) << "as wide as the screen lets it";

    CTextWrapper& wrapper = presets->getWrapper();
    wrapper.updateLayout();
    const auto& runs = wrapper.getParagraph(0).lines.at(0)->runs;
    ASSERT_GE(runs.size(), 4u);
    for (std::size_t k = runs.size() - 3; k < runs.size(); ++k)
        EXPECT_EQ(runs[k].image, runs.back().image) << "three dots at the end";
    EXPECT_NE(runs.front().image, runs.back().image);
    EXPECT_LE(wrapper.getParagraph(0).lines.at(0)->x + wrapper.getParagraph(0).lines.at(0)->width,
              presets->getLastTotal().width);
    EXPECT_EQ(rows(*presets).at(1), "+8dB Soft-Clip") << "a short name stays whole";

    CPaintedSector sector(0, 0, std::int32_t(frame.width), std::int32_t(frame.height));
    paintWindow(sector, *presets->getRootViewOfTree(), sector.bitmap.getBounds());
    sector.save("preset-popup-long-name.png");
}

} // namespace zel::test
