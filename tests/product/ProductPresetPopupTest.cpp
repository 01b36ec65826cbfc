// The top bar's preset menu: a click on its button opens the banks (the session, the factory
// bank and the shared banks), a bank opens its presets beside it, and a pick makes that preset
// the processor's current one and closes the menu. A bank's arrow keeps a gap after its name
// and the colour of its row's text; a name too long for the screen ends with "...". What
// another process stored reaches the menu and the preset name's list as the pointer comes back
// to the editor. Pictures of the open menu are left for a look.

#include "UI/Presets/PresetTestSupport.h"

#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Presets/peer/PeerProcess.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowSharedData.h"

#include <cstdlib>
#include <filesystem>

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

    // The list that a press on the view opens (a second press closes it).
    CTextView* pressToOpen(const char* path)
    {
        auto* view = editor->find<CView>(path);
        EXPECT_NE(view, nullptr) << path;
        if (!view)
            return nullptr;
        CAttrMap press;
        EXPECT_EQ(messageOf(view->runEvent(CString("mouse-press"), press)), "");
        settle();
        return openedList(*view);
    }
    CTextView* openMenu() { return pressToOpen(kMenuButton); }

    // The pointer moves over the middle of the main window's view, as the window hears it; null
    // takes it out of the editor.
    void movePointerTo(const char* path)
    {
        auto* mainWindow = editor->find<CView>("ui.main-window");
        ASSERT_NE(mainWindow, nullptr);
        CWindowRenderer& window = *mainWindow->getWindow();
        CAttrMap params;
        if (!path) {
            ASSERT_EQ(messageOf(window.runEvent(CString("mouse-exit"), params)), "");
            settle();
            return;
        }
        auto* view = editor->find<CView>(path);
        ASSERT_NE(view, nullptr) << path;
        const CLayoutRect& box = view->getLastTotal();
        const CPlatformRect at = window.getWindowRect();
        const double toPoints = 1.0 / window.getPixelScale();
        params.getOrAdd("x").setDouble(at.x + (box.x + box.width / 2) * toPoints);
        params.getOrAdd("y").setDouble(at.y + (box.y + box.height / 2) * toPoints);
        ASSERT_EQ(messageOf(window.runEvent(CString("mouse-move"), params)), "");
        settle();
    }

    // Nothing stored under the shared banks: no file, and the store as one that found none.
    void storeNoBanks()
    {
        appDataLocal.writeData(CString(storeName.c_str()), CByteBuffer(), nullptr, kAppDataList);
        appDataLocal.flush();
        std::filesystem::remove(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zelmora/Audio Plug-Ins/Plinkar/"
                                + storeName);
    }

    std::string shownName(const CAudioPreset& preset) const
    {
        const std::string stored = str(preset.name);
        return stored.substr(stored.find(':') + 1);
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

// Another process (a second host) adds a bank and presets while the editor is open. The top
// bar's menu and the preset name's list show them once the pointer comes to them, from outside
// the editor or from within: also when the preset manager read them first, and when nothing was
// stored as the editor opened, so that the list offered nothing and, disabled, heard no pointer.
TEST_F(ProductPresetPopupTest, TheMenusShowWhatAnotherProcessStoredAsThePointerComes)
{
    constexpr const char* kSelector = "ui.main-window.preset-selector";
    const std::string mineShown[] = { shownName(mine.getPreset(0)), shownName(mine.getPreset(1)) };
    const struct {
        const char* what;
        bool nothingStored;
        bool managerFirst;
        const char* restsOn; // where the pointer waits meanwhile; null: in the other host's window
    } cases[] = {
        { "banks stored as the editor opened", false, false, nullptr },
        { "the pointer waits over the editor", false, false, "ui.main-window.product-name" },
        { "the preset manager read them first", false, true, "ui.main-window.product-name" },
        { "nothing stored as the editor opened", true, false, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.nothingStored)
            storeNoBanks();
        else
            storeBanks({ &mine });
        appDataLocal.flush(); // where the other process reads it
        editor.reset();
        editor = std::make_unique<CProductEditorTree>(&instance.product.root, &instance);
        editor->layOut();
        movePointerTo(kSelector);
        if (c.nothingStored) {
            EXPECT_TRUE(editor->find<CView>(kSelector)->isViewDisabled()) << "nothing to pick";
        }
        movePointerTo(c.restsOn);

        const char* first = c.nothingStored ? "Theirs" : "Mine";
        CPeerProcess peer(storeName, { "read", "add-bank", "Theirs", "read", "put-preset", first, "Added",
                                       "put-preset", "Theirs", "Inside" });
        ASSERT_TRUE(peer.started()) << "the peer program " << ZEL_SHARED_BANKS_PEER << " starts";
        ASSERT_TRUE(peer.succeeded());
        if (c.managerFirst) {
            auto* opener = editor->find<CView>("ui.main-window.preset-manager-button");
            ASSERT_NE(opener, nullptr);
            CAttrMap release;
            EXPECT_EQ(messageOf(opener->runEvent(CString("mouse-release"), release)), "");
            settle();
            CPresetManager* manager = nullptr;
            for (std::int32_t i = 0; i < opener->getChildCount() && !manager; ++i)
                manager = dynamic_cast<CPresetManager*>(opener->getChild(i));
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(rowsOf(*manager, true), (std::vector<std::string> { "Session Bank", "Factory ROM", "Mine", "Theirs" }));
        }

        // "Theirs" is the first bank where nothing was stored.
        std::vector<std::string> banks = { "Session Bank", "Factory ROM", "Theirs" };
        std::vector<std::string> theirs = { "Added", "Inside" };
        std::vector<std::string> firstBank = theirs;
        if (!c.nothingStored) {
            banks.insert(banks.begin() + 2, "Mine");
            theirs = { "Inside" };
            firstBank = { mineShown[0], mineShown[1], "Added" };
        }
        movePointerTo(kSelector);
        EXPECT_FALSE(editor->find<CView>(kSelector)->isViewDisabled()) << "a preset to pick";
        CTextView* list = pressToOpen(kSelector);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(rows(*list), firstBank);
        pressToOpen(kSelector);

        movePointerTo(kMenuButton);
        CTextView* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(rows(*menu), banks);
        if (rows(*menu) == banks) {
            click(*menu, std::int32_t(banks.size()) - 1);
            CTextView* presets = openedList(*menu);
            ASSERT_NE(presets, nullptr);
            EXPECT_EQ(rows(*presets), theirs);
        }
        openMenu();
    }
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
