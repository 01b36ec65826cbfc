// The user's colour schemes against a product instance: an edited scheme written to a file
// comes back whole, and one stored in the colour presets window (the preset manager that the
// colour editor opens) stays among the chooser's schemes, so a bundled pick does not lose it;
// and every text of the bundled schemes stands out from what it is drawn on.

#include "ProductEditorFixture.h"

#include "Core/AppData.h"
#include "Core/ResourceReader.h"
#include "Other/Color.h"
#include "UI/Controls/Windows/CPresetManager.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewBaseState.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Windows/WindowSharedData.h"

#include "support/ScriptedFilePanel.h"

#include <array>
#include <cmath>
#include <filesystem>

using namespace zel;
using namespace zel::test;

namespace {

constexpr const char* kSchemeChooser = "ui.main-window.settings.uicolor-selector";
constexpr const char* kEditedColour = "ui.palette.Panel";

// The product's bundled schemes, each with its palette, as the store's default holds them.
CByteBuffer bundledSchemes()
{
    CResourceReader reader;
    CByteBuffer block;
    EXPECT_EQ(messageOf(reader.openEmbedded(CString("AppDataGlobal_uicolor-presets"))), "");
    EXPECT_EQ(messageOf(reader.readCompressedData(block, kAppDataList, CAudioPresetBank::kMaxListBlockSize)), "");
    return block;
}

class ProductColorSchemesTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        appDataGlobal.writeData(CString("uicolor-presets"), bundledSchemes(), nullptr, kAppDataList);
        // No stored schemes of the user's: a list of no banks.
        CByteBuffer noBanks;
        const std::uint8_t zero[4] = {};
        noBanks.assign(zero, 4);
        appDataGlobal.writeData(CString("uicolor-presets-user"), noBanks, nullptr, kAppDataList);
        flushAppData();
        CProductEditorTest::SetUp();
        CFileDialogRegistry::get().setPanel(&panel);
        shared = editor->find<CWindowSharedData>("ui.window-shared-data");
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(messageOf(shared->openWindow(CString("ui.main-window"), CString("ui:win-settings"),
                                               CString("settings"), CAttrMap(), CString(), false)),
                  "");
        settle();
        chooser = editor->find<CQuickPresetSelector>(kSchemeChooser);
        ASSERT_NE(chooser, nullptr);
    }
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        CFileDialogRegistry::get().setPanel(nullptr);
        std::filesystem::remove_all(folder);
    }

    // A button's click as its commands see it; answers the window it opened, if any.
    CView* click(CObject& scope, const char* path)
    {
        auto* button = dynamic_cast<CViewBaseState*>(scope.findObjectByPath(CString(path)));
        EXPECT_NE(button, nullptr) << path;
        if (!button)
            return nullptr;
        EXPECT_EQ(messageOf(button->runCommand(CString("mouse-release"), nullptr)), "");
        settle();
        for (std::int32_t i = button->getChildCount() - 1; i >= 0; --i) {
            auto* window = dynamic_cast<CView*>(button->getChild(i));
            if (window && window->getAttrBool("is-root-view"))
                return window;
        }
        return nullptr;
    }

    // The user edits a colour in the colour editor: the palette writes itself to its parameter.
    void editColour(const char* tone)
    {
        CObject* colour = find(kEditedColour);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(messageOf(colour->setAttrString(CString("tone"), CString(tone), true)), "");
        settle();
    }
    std::string colourTone() { return str(find(kEditedColour)->getAttrString("tone")); }
    std::string scheme() { return instance.product.texts("uicolor-params.mode-name").at(0); }

    // Picks a row of the chooser's list as the popup list reports it.
    void pick(std::int32_t row)
    {
        CAttrMap choice;
        EXPECT_EQ(messageOf(chooser->getItemParams(0, row, choice)), "");
        EXPECT_EQ(messageOf(chooser->runEvent(CString("popup-result"), choice)), "");
        settle();
    }

    CScriptedFilePanel panel;
    CWindowSharedData* shared = nullptr;
    CQuickPresetSelector* chooser = nullptr;
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("zel-schemes-" + std::to_string(getpid()));
};

TEST_F(ProductColorSchemesTest, AnEditedSchemeSavedToAFileComesBackWhole)
{
    std::filesystem::create_directories(folder);
    editColour("123456");
    ASSERT_EQ(colourTone(), "123456");
    EXPECT_EQ(scheme(), "User") << "an edited scheme is the user's";

    CView* colourEditor = click(*chooser->getParent(), ".uicolor-editor-button");
    ASSERT_NE(colourEditor, nullptr);
    // The file dialog's answer waits for the click that opens it.
    panel.answers.push_back({ (folder / "mine").string() });
    click(*colourEditor, ".scheme-buttons.save");
    ASSERT_TRUE(std::filesystem::exists(folder / "mine.ccf"));

    pick(0);
    EXPECT_NE(colourTone(), "123456") << "a bundled scheme brings its own colours";
    EXPECT_NE(scheme(), "User");

    panel.answers.push_back({ (folder / "mine.ccf").string() });
    click(*colourEditor, ".scheme-buttons.load");
    EXPECT_EQ(colourTone(), "123456");
    EXPECT_EQ(scheme(), "User");
}

TEST_F(ProductColorSchemesTest, ASchemeStoredInTheColourPresetsStaysBesideTheBundledOnes)
{
    editColour("654321");
    CView* colourEditor = click(*chooser->getParent(), ".uicolor-editor-button");
    ASSERT_NE(colourEditor, nullptr);
    auto* presets = dynamic_cast<CPresetManager*>(click(*colourEditor, ".scheme-buttons.presets"));
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(str(presets->getAttrString("title")), "UI Color Presets");
    EXPECT_EQ(str(presets->getAttrString("store-name")), "uicolor-presets-user");
    EXPECT_TRUE(presets->getAttrBool("is-global-data"));
    auto* setDefault = dynamic_cast<CView*>(presets->findObjectByPath(CString(".c.presets.buttons.set-default")));
    ASSERT_NE(setDefault, nullptr);
    EXPECT_TRUE(setDefault->getAttrBool("is-hidden")) << "no default preset of the colour registry is ever read";

    // A new bank, and the current scheme stored in it.
    EXPECT_EQ(messageOf(presets->runEvent(CString("bank-add"))), "");
    settle();
    CAttrMap add;
    EXPECT_EQ(messageOf(presets->runEvent(CString("preset-add"), add)), "");
    settle();
    CByteBuffer stored;
    appDataGlobal.readData(CString("uicolor-presets-user"), stored, kAppDataList, CAudioPresetBank::kMaxListBlockSize, true);
    EXPECT_GT(stored.getSize(), 4u) << "the user's schemes in the global store";

    CStringArray items;
    chooser->getItems(0, items);
    ASSERT_GE(items.count(), 3);
    EXPECT_EQ(str(items[items.count() - 2]), "[IMG=is.button#HR:Action]");
    EXPECT_EQ(str(items[items.count() - 1]), "User");

    pick(0);
    EXPECT_NE(colourTone(), "654321");
    pick(items.count() - 1);
    EXPECT_EQ(colourTone(), "654321") << "the stored scheme brings the user's colours back";
}

// The WCAG contrast ratio of two sRGB colours (1 to 21).
double contrastRatio(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    auto luminance = [](const std::array<double, 3>& rgb) {
        const double weights[3] = { 0.2126, 0.7152, 0.0722 };
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double c = rgb[std::size_t(i)] / 255.0;
            sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour's full shade laid over a ground at the colour's opacity, times the view's own.
std::array<double, 3> over(const CColor& colour, const std::array<double, 3>& ground, double dimmed = 1.0)
{
    std::array<double, 3> out {};
    const std::uint8_t* full = colour.getEntry(CColor::kLevels - 1);
    const double opacity = colour.getOpacity() * dimmed;
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = full[i] * opacity + ground[i] * (1.0 - opacity);
    return out;
}

// Everything of the window but the view and what lies under it; the windows it opened (root
// views of their own) are not in it.
void paintAllBut(CPaintedSector& sector, CView& view, const CView* left, bool isWindow = true)
{
    if (&view == left || (view.area && !view.area->isEffectivelyVisible())
        || (!isWindow && view.getAttrBool("is-root-view")))
        return;
    sector.paint(view);
    for (std::int32_t i = 0; i < view.getChildCount(); ++i)
        if (auto* child = dynamic_cast<CView*>(view.getChild(i)))
            paintAllBut(sector, *child, left, false);
}

bool drawsDisabled(const CObject* object)
{
    for (; object; object = object->getParent())
        if (auto* view = dynamic_cast<const CView*>(object); view && view->isViewDisabled())
            return true;
    return false;
}

// The palette colour that a view's colour attribute names, as its colour table resolves it:
// "/Name" is the palette's, any other name follows the view's base colour name.
CColor* namedColour(CView& view, const char* attribute)
{
    CViewColorTable& table = *view.getColorTable();
    table.update();
    const std::string name = str(view.getAttrString(attribute));
    const std::string full = name.starts_with('/') ? name.substr(1) : str(table.getBaseName()) + name;
    return table.getPalette()->getColor(CString(full.c_str()), 0.0);
}

// Every text of every bundled scheme stands out from what it is drawn on: a contrast ratio of
// at least 3 (4.5 in the high-contrast scheme). The colours are the views' own, as the
// description names them and the scheme sets them; the ground is the window painted without
// the text, in the middle of the text's visible part (a list scrolls far beyond its window),
// with the list's fill laid over it where a row is selected or hovered.
TEST_F(ProductColorSchemesTest, EveryTextOfTheBundledSchemesStandsOutFromItsGround)
{
    // The status line's notices show while the host renders offline and the latency changed.
    describeHostParams();
    hostSets("host-offline", 1.0);
    hostSets("host-latency-change", 1.0);
    CView& main = *editor->find<CView>("ui.main-window");
    CView& settings = *editor->find<CView>("ui.main-window.settings");
    auto* sizes = dynamic_cast<CViewBaseState*>(settings.findObjectByPath(CString(".ui-scale-selector2.button")));
    ASSERT_NE(sizes, nullptr);
    CView* colours = click(*chooser->getParent(), ".uicolor-editor-button");
    ASSERT_NE(colours, nullptr);

    const struct {
        const char* what;
        CView* window;         // null: the list of sizes
        const char* text;      // the text's view, below the window
        const char* colour;    // its attribute that names the text's colour
        const char* fill;      // an attribute of it that names a fill under the text, or null
        const char* dimmed = nullptr; // an attribute of it that dims the text, or null
    } pairs[] = {
        { "panel caption", &main, ".clipper-panel.caption-wrapper.caption", "text-color", nullptr },
        { "readout", &main, ".clipper-panel.ingain-readout", "text-color", nullptr },
        { "button", &main, ".out-panel.bypass.label", "text-color", nullptr },
        { "button, disabled", &main, ".history.button-undo.caption", "text-color", nullptr },
        { "A/B, the state shown", &main, ".window-title.ab.labels.a", "text-color", nullptr },
        { "A/B, the other state", &main, ".window-title.ab.labels.b", "text-color", nullptr },
        { "status line", &main, ".status-line.hint", "text-color", nullptr },
        { "status line, offline notice", &main, ".status-line.frame.title", "text-color", nullptr },
        { "status line, latency notice", &main, ".status-line.frame-latency-view.frame-latency.title", "text-color",
          nullptr },
        { "window caption", &settings, ".scale-caption", "text-color", nullptr },
        { "window's hint line", &settings, ".hint-line.hint", "text-color", nullptr },
        { "selector button", &settings, ".fps-selector.button0.caption", "text-color", nullptr },
        { "selector button, active", &settings, ".fps-selector.button2.caption", "text-color", nullptr },
        { "list row", nullptr, ".list", "text-color", nullptr },
        { "list row, selected", nullptr, ".list", "paragraph-select-text-color", "paragraph-select-color" },
        { "list row, hovered", nullptr, ".list", "text-color", "paragraph-hover-color" },
        { "colour list row", colours, ".color-picker.color-selector.list", "text-color", nullptr },
        { "colour list heading", colours, ".color-picker.color-selector.list", "text-color", nullptr,
          "disabled-paragraph-opacity" },
        { "colour list row, hovered", colours, ".color-picker.color-selector.list", "text-color",
          "paragraph-hover-color" },
        { "colour list row, selected", colours, ".color-picker.color-selector.list", "paragraph-select-text-color",
          "paragraph-select-color" },
    };

    CStringArray items;
    chooser->getItems(0, items);
    for (const char* scheme : { "Gray", "Midnight", "Light", "High contrast", "Warm" }) {
        SCOPED_TRACE(scheme);
        std::int32_t row = 0;
        while (row < items.count() && str(items[row]) != scheme)
            ++row;
        ASSERT_LT(row, items.count()) << "the chooser offers it";
        pick(row);
        // The list of sizes, opened anew: a pick closes the popups.
        ASSERT_EQ(messageOf(sizes->runCommand(CString("mouse-press"), nullptr)), "");
        settle();
        CView* popup = nullptr;
        for (std::int32_t i = 0; i < sizes->getChildCount() && !popup; ++i)
            if (auto* view = dynamic_cast<CView*>(sizes->getChild(i)); view && view->getAttrBool("is-root-view"))
                popup = view;
        ASSERT_NE(popup, nullptr) << "the list of sizes";
        // The looks of the views' states take their first frame.
        editor->clock.advance(0.1);
        settle();
        for (CView* window : { &main, &settings, colours, popup })
            ASSERT_EQ(messageOf(window->updateViewArea()), "");
        const double least = std::string(scheme) == "High contrast" ? 4.5 : 3.0;
        for (CView* window : { &main, colours }) {
            const CLayoutRect& size = window->getLastTotal();
            CPaintedSector picture(0, 0, std::int32_t(size.width), std::int32_t(size.height));
            paintAllBut(picture, *window, nullptr);
            picture.save((std::string("scheme-") + scheme + (window == &main ? "" : "-colours") + ".png").c_str());
        }
        for (const auto& pair : pairs) {
            SCOPED_TRACE(pair.what);
            CView& window = pair.window ? *pair.window : *popup;
            auto* text = dynamic_cast<CView*>(window.findObjectByPath(CString(pair.text)));
            ASSERT_NE(text, nullptr) << pair.text;
            const CLayoutRect& box = text->getLastClip();
            CPaintedSector sector(std::int32_t(box.x), std::int32_t(box.y), std::max(1, std::int32_t(box.width)),
                                  std::max(1, std::int32_t(box.height)));
            paintAllBut(sector, window, text);
            const std::uint8_t* middle = sector.bitmap.pixelAt(sector.bitmap.getWidth() / 2, sector.bitmap.getHeight() / 2);
            std::array<double, 3> ground { double(middle[0]), double(middle[1]), double(middle[2]) };
            if (pair.fill) {
                const CColor* fill = namedColour(*text, pair.fill);
                ASSERT_NE(fill, nullptr);
                ground = over(*fill, ground);
            }
            const CColor* colour = drawsDisabled(text) ? text->getColorTable()->getDisabledTextColor()
                                                       : namedColour(*text, pair.colour);
            ASSERT_TRUE(colour && colour->getRamp());
            const double dimmed = pair.dimmed ? text->getAttrDouble(pair.dimmed) : 1.0;
            EXPECT_GE(contrastRatio(over(*colour, ground, dimmed), ground), least);
        }
    }
}

} // namespace
