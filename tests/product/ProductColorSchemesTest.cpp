// The user's colour schemes against a product instance: an edited scheme written to a file
// comes back whole, and one stored in the colour presets window (the preset manager that the
// colour editor opens) stays among the chooser's schemes, so a bundled pick does not lose it;
// and every text of the bundled schemes stands out from what it is drawn on.

#include "ProductWindowTour.h"

#include "Core/AppData.h"
#include "Core/ResourceReader.h"
#include "Other/Color.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Controls/ReadOuts/CReadOut.h"
#include "UI/Controls/Windows/CPresetManager.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Text/CTextView.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewBaseState.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"

#include "support/LogCapture.h"
#include "support/ScriptedFilePanel.h"
#include "support/TestFolder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(uiScale()), nullptr);
        appDataGlobal.writeData(CString("uicolor-presets"), bundledSchemes(), nullptr, kAppDataList);
        // No stored schemes of the user's: a list of no banks.
        CByteBuffer noBanks;
        const std::uint8_t zero[4] = {};
        noBanks.assign(zero, 4);
        appDataGlobal.writeData(CString("uicolor-presets-user"), noBanks, nullptr, kAppDataList);
        flushAppData();
        CProductEditorTest::SetUp();
        CFileDialogRegistry::get().setPanel(&panel);
        ASSERT_NE(openSettings(), nullptr);
        chooser = editor->find<CQuickPresetSelector>(kSchemeChooser);
        ASSERT_NE(chooser, nullptr);
    }
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        CFileDialogRegistry::get().setPanel(nullptr);
    }

    // The editor's scale as the user's setting holds it when the editor opens.
    virtual const char* uiScale() const { return "1.0"; }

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
    CQuickPresetSelector* chooser = nullptr;
    const CTestFolder schemes { "zel-schemes" };
    const std::filesystem::path folder = schemes.path();
};

TEST_F(ProductColorSchemesTest, AnEditedSchemeSavedToAFileComesBackWhole)
{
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

// The relative luminance of an sRGB colour, as WCAG defines it (0 to 1).
double luminance(const std::array<double, 3>& rgb)
{
    const double weights[3] = { 0.2126, 0.7152, 0.0722 };
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[std::size_t(i)] / 255.0;
        sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

// The WCAG contrast ratio of two sRGB colours (1 to 21).
double contrastRatio(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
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

// The window's views over the sector in the order its renderer paints them: by z-index (a
// button's shadow lies under the button, though it is its child), then in tree order. Hidden
// views and what lies under them, and the windows a view opened (root views of their own),
// are not in it.
void collectPainted(const CPaintedSector& sector, CView& view, std::vector<CView*>& views, bool isWindow = true)
{
    if ((view.area && !view.area->isEffectivelyVisible()) || (!isWindow && view.getAttrBool("is-root-view")))
        return;
    const CLayoutRect& clip = view.getLastClip();
    const CPixelRect& rect = sector.context.windowRect;
    if (clip.x < rect.x + rect.width && clip.x + clip.width > rect.x && clip.y < rect.y + rect.height
        && clip.y + clip.height > rect.y && view.effectiveOpacity >= 0.005)
        views.push_back(&view);
    for (std::int32_t i = 0; i < view.getChildCount(); ++i)
        if (auto* child = dynamic_cast<CView*>(view.getChild(i)))
            collectPainted(sector, *child, views, false);
}

bool isWithin(const CObject* object, const CView* ancestor)
{
    for (; object; object = object->getParent())
        if (object == ancestor)
            return true;
    return false;
}

// The window's views over the sector painted as the renderer paints them, each that `paints`
// lets through (it runs just before the view's turn). Views in a disabled subtree draw their
// disabled look, as the window's renderer has them.
void paintWindow(CPaintedSector& sector, CView& window, const std::function<bool(CView&)>& paints)
{
    std::vector<CView*> views;
    collectPainted(sector, window, views);
    std::stable_sort(views.begin(), views.end(), [](const CView* a, const CView* b) { return a->zIndex < b->zIndex; });
    for (CView* view : views)
        if (paints(*view)) {
            view->drawDisabled = view->isDisabledInTree();
            sector.paint(*view);
        }
}

// Everything of the window but the view and what lies under it (or, with `subtreeToo` false,
// the view alone).
void paintAllBut(CPaintedSector& sector, CView& window, const CView* left, bool subtreeToo = true)
{
    paintWindow(sector, window, [&](CView& view) { return &view != left && !(subtreeToo && isWithin(&view, left)); });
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
        { "status line", &main, ".status-strip.status-line.hint", "text-color", nullptr },
        { "status line, offline notice", &main, ".status-strip.status-line.frame.title", "text-color", nullptr },
        { "status line, latency notice", &main, ".status-strip.status-line.frame-latency-view.frame-latency.title", "text-color",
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

// --- Every text as the window paints it

using CRgb = std::array<double, 3>;

// A line of a text view as the window paints it: its ink that stands out most, and the ground
// around it.
struct CPaintedLine {
    std::int32_t top = 0; // in window pixels
    CRgb ink {}, ground {};
    double ratio = 1.0;
};

double distance(const CRgb& a, const CRgb& b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

std::string rgbText(const CRgb& rgb)
{
    return std::to_string(std::lround(rgb[0])) + "," + std::to_string(std::lround(rgb[1])) + ","
        + std::to_string(std::lround(rgb[2]));
}

// The pixels of the window that a view's visible box covers, as the renderer rounds it.
CPixelRect shownBox(CView& window, CView& view)
{
    const CLayoutRect& clip = view.getLastClip();
    const CLayoutRect& total = window.getLastTotal();
    const auto x = std::max(0, std::int32_t(std::floor(clip.x + 1e-6)));
    const auto y = std::max(0, std::int32_t(std::floor(clip.y + 1e-6)));
    const std::int32_t right = std::min(std::int32_t(std::ceil(total.width)), std::int32_t(std::ceil(clip.x + clip.width - 1e-6)));
    const std::int32_t bottom = std::min(std::int32_t(std::ceil(total.height)), std::int32_t(std::ceil(clip.y + clip.height - 1e-6)));
    return { x, y, std::max(0, right - x), std::max(0, bottom - y) };
}

// The lines of a text view as the window paints them. The window is painted over the view's
// visible box twice, with the view and without it (everything else, the views inside it too,
// stays in both), and the pixels that differ are the view's own drawing: its text, and any fill
// it lays under the text (a selection). Rows with such pixels, next to each other, make a line.
// Its ground is the median, by luminance, of the pixels beside the ink that the view left as
// they were, or, where the view fills the line's box nearly whole, of the box. Its ink is the
// view's pixel that stands out most from the ground, the text's own colour where a glyph covers
// a pixel whole; only pixels over the plain ground count, not those over what else lies there
// (a frame's rim that an inverting selection turns light). A few stray pixels are no line.
std::vector<CPaintedLine> paintedLines(CView& window, CView& text)
{
    const CPixelRect box = shownBox(window, text);
    if (box.isEmpty())
        return {};
    const auto [x, y, width, height] = box;
    CPaintedSector with(x, y, width, height), without(x, y, width, height);
    paintAllBut(with, window, nullptr);
    paintAllBut(without, window, &text, false);
    const auto colour = [](const CPaintedSector& sector, std::int32_t px, std::int32_t py) {
        const std::uint8_t* p = sector.bitmap.pixelAt(px, py);
        return CRgb { double(p[0]), double(p[1]), double(p[2]) };
    };
    const auto drawn = [&](std::int32_t px, std::int32_t py) {
        const std::uint8_t* a = with.bitmap.pixelAt(px, py);
        const std::uint8_t* b = without.bitmap.pixelAt(px, py);
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12;
    };
    const auto rowDrawn = [&](std::int32_t py) {
        for (std::int32_t px = 0; px < width; ++px)
            if (drawn(px, py))
                return true;
        return false;
    };
    // Drawn across half the box or more, nearly without a gap.
    const auto rowFilled = [&](std::int32_t py) {
        std::int32_t left = width, right = 0, count = 0;
        for (std::int32_t px = 0; px < width; ++px)
            if (drawn(px, py)) {
                left = std::min(left, px);
                right = px + 1;
                ++count;
            }
        return right - left >= width / 2 && count * 10 >= (right - left) * 9;
    };
    std::vector<CPaintedLine> lines;
    for (std::int32_t end = 0; end < height;) {
        std::int32_t first = end;
        while (first < height && !rowDrawn(first))
            ++first;
        // A fill under a row of the list (a selection) is a line of its own, apart from the
        // rows of plain text beside it.
        end = first;
        while (end < height && rowDrawn(end) && rowFilled(end) == rowFilled(first))
            ++end;
        std::int32_t left = width, right = 0, count = 0;
        for (std::int32_t py = first; py < end; ++py)
            for (std::int32_t px = 0; px < width; ++px)
                if (drawn(px, py)) {
                    left = std::min(left, px);
                    right = std::max(right, px + 1);
                    ++count;
                }
        if (count < 6)
            continue;
        // The median colour of the pixels around the line that pass the test, painted with the
        // view or without it.
        const auto median = [&](const CPaintedSector& sector, const auto& counts) {
            std::vector<CRgb> around;
            for (std::int32_t py = std::max(0, first - 2); py < std::min(height, end + 2); ++py)
                for (std::int32_t px = std::max(0, left - 2); px < std::min(width, right + 2); ++px)
                    if (counts(px, py))
                        around.push_back(colour(sector, px, py));
            if (around.empty())
                return std::make_pair(CRgb {}, std::size_t(0));
            const auto middle = around.begin() + std::ptrdiff_t(around.size() / 2);
            std::nth_element(around.begin(), middle, around.end(),
                             [](const CRgb& a, const CRgb& b) { return luminance(a) < luminance(b); });
            return std::make_pair(*middle, around.size());
        };
        const auto any = [](std::int32_t, std::int32_t) { return true; };
        // A view that fills under its text covers the line's box whole: its fill is the ground.
        const bool fills = right - left >= 4 && end - first >= 4 && count * 10 >= (right - left) * (end - first) * 9;
        // A line drawn in one flat colour is a fill whose text another view covers (a rename
        // box over the selected row): no text of its own; glyphs have softened edges.
        const CRgb flat = colour(with, left, first);
        std::int32_t flatCount = 0;
        for (std::int32_t py = first; py < end; ++py)
            for (std::int32_t px = left; px < right; ++px)
                flatCount += drawn(px, py) && distance(colour(with, px, py), flat) <= 6.0;
        if (!fills && flatCount * 10 >= count * 8)
            continue;
        if (!fills) {
            // Else each ground the text lies on is measured by itself (a band across its top
            // half, a panel's edge under its left half): its ink pixels grouped by the colour
            // under them, each group of a tenth of the ink or more; the line reads as its worst.
            struct CGround {
                CRgb colour {}, ink {};
                std::int32_t pixels = 0;
                double ratio = 1.0;
            };
            std::vector<CGround> grounds;
            for (std::int32_t py = first; py < end; ++py)
                for (std::int32_t px = left; px < right; ++px) {
                    if (!drawn(px, py))
                        continue;
                    const CRgb under = colour(without, px, py);
                    auto ground = std::find_if(grounds.begin(), grounds.end(),
                                               [&](const CGround& g) { return distance(g.colour, under) <= 24.0; });
                    if (ground == grounds.end())
                        ground = grounds.insert(grounds.end(), CGround { under, {}, 0, 1.0 });
                    ++ground->pixels;
                    if (const CRgb ink = colour(with, px, py); contrastRatio(ink, ground->colour) > ground->ratio) {
                        ground->ink = ink;
                        ground->ratio = contrastRatio(ink, ground->colour);
                    }
                }
            const CGround* worst = nullptr;
            for (const CGround& ground : grounds)
                if (ground.pixels >= 6 && ground.pixels * 10 >= count && (!worst || ground.ratio < worst->ratio))
                    worst = &ground;
            if (worst)
                lines.push_back(CPaintedLine { y + first, worst->ink, worst->colour, worst->ratio });
            continue;
        }
        CPaintedLine line { y + first, {}, median(with, any).first, 1.0 };
        const CRgb under = median(without, any).first;
        bool overGround = false;
        for (std::int32_t py = first; py < end; ++py)
            for (std::int32_t px = left; px < right; ++px)
                if (drawn(px, py) && distance(colour(without, px, py), under) <= 24.0) {
                    overGround = true;
                    if (const CRgb ink = colour(with, px, py); contrastRatio(ink, line.ground) > line.ratio) {
                        line.ink = ink;
                        line.ratio = contrastRatio(ink, line.ground);
                    }
                }
        if (overGround)
            lines.push_back(line);
    }
    return lines;
}

// A caption or text view that holds a text to show: a character other than blanks.
bool holdsText(CView& view)
{
    const auto hasInk = [](const CString& text) {
        const std::string utf8 = str(text);
        return utf8.find_first_not_of(" \t\n") != std::string::npos;
    };
    if (auto* caption = dynamic_cast<CCaption*>(&view))
        return hasInk(caption->getRenderer().text);
    if (auto* list = dynamic_cast<CTextView*>(&view)) {
        for (std::int32_t i = 0; i < list->getWrapper().getParagraphCount(); ++i)
            if (hasInk(list->getWrapper().getParagraph(i).displayText))
                return true;
    }
    return false;
}

// The window painted as its renderer paints it, with the view's drawing area filled with the
// grey `level` before the view would be drawn, and the view drawn on it or left out.
void paintOverHole(CPaintedSector& sector, CView& window, CView& view, std::uint8_t level, bool withView)
{
    paintWindow(sector, window, [&](CView& painted) {
        if (&painted != &view)
            return true;
        const CDrawingArea* drawing = view.getArea(1);
        const CPixelRect& shown = sector.context.windowRect;
        const CPixelRect hole = drawing ? drawing->current.intersect(shown) : CPixelRect {};
        for (std::int32_t y = hole.y; y < hole.y + hole.height; ++y)
            for (std::int32_t x = hole.x; x < hole.x + hole.width; ++x) {
                std::uint8_t* p = sector.bitmap.pixelAt(x - shown.x, y - shown.y);
                p[0] = p[1] = p[2] = level;
                p[3] = 255;
            }
        return withView;
    });
}

// How many pixels of the window show the view's own drawing: the view drawn on black and on
// white where it lies, everything else as the window paints it, against the same without the
// view. What lies over the view hides it in both alike; a text in the colour of its ground
// shows on one of the two.
std::int32_t shownInkOf(CView& window, CView& view)
{
    const CPixelRect box = shownBox(window, view);
    if (box.isEmpty())
        return 0;
    // On black, then on white: with the view, and without it (in place: each draws into itself).
    std::deque<CPaintedSector> sectors;
    for (const std::uint8_t level : { std::uint8_t(0), std::uint8_t(255) })
        for (const bool withView : { true, false }) {
            paintOverHole(sectors.emplace_back(box.x, box.y, box.width, box.height), window, view, level, withView);
        }
    const auto differs = [&](const CPaintedSector& a, const CPaintedSector& b, std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = a.bitmap.pixelAt(x, y);
        const std::uint8_t* q = b.bitmap.pixelAt(x, y);
        return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 12;
    };
    std::int32_t shown = 0;
    for (std::int32_t y = 0; y < box.height; ++y)
        for (std::int32_t x = 0; x < box.width; ++x)
            shown += differs(sectors[0], sectors[1], x, y) || differs(sectors[2], sectors[3], x, y);
    return shown;
}

// The measures paint the window view by view; the window they measure must be the one its
// renderer shows, or a fill that strays from its view (or one left out) would hide a fault
// or make one up. A few pixels may differ: what moves from frame to frame (a caret).
void expectPaintedAsShown(CView& window, const CPaintedSector& picture, const std::string& where)
{
    CPlatformView* content = window.getWindow() ? window.getWindow()->getContentView() : nullptr;
    ASSERT_NE(content, nullptr) << where;
    auto& platform = static_cast<CHeadlessPlatform&>(CPlatform::get());
    platform.displayIfNeeded();
    const CHeadlessFramebuffer* shown = platform.framebuffer(*content);
    ASSERT_NE(shown, nullptr) << where;
    const std::int32_t width = std::min(shown->width, picture.bitmap.getWidth());
    const std::int32_t height = std::min(shown->height, picture.bitmap.getHeight());
    std::int32_t differing = 0;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* a = shown->pixel(x, y);
            const std::uint8_t* b = picture.bitmap.pixelAt(x, y);
            differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
        }
    EXPECT_LE(differing, width * height / 200) << where << ": the measured painting is not the window shown";
}

// The views, of the text or above it, that are disabled themselves.
std::vector<CView*> disabledOwners(CView& text)
{
    std::vector<CView*> owners;
    for (CObject* object = &text; object; object = object->getParent())
        if (auto* view = dynamic_cast<CView*>(object); view && view->isViewDisabled())
            owners.push_back(view);
    return owners;
}

// Every text of every window the editor leads to (its lists, dialogs, the values' label
// windows, the error windows, the settings and what they open), in every bundled scheme,
// measured in the window's painted pixels (see paintedLines()): each line of ink stands out from the ground it
// lies on by a contrast ratio of at least 3 (4.5 in the high-contrast scheme), and a disabled
// text is visibly apart from the same text enabled. The measure for that is the ratio of the
// two contrasts: the contrast ratio is the measure of legibility, and a step of 1.5 is the step
// between the legibility levels that the guideline itself names (3 and 4.5); less reads as the
// same control. A text that the window shows must be found in its painting: one drawn in the
// colour of what lies under it fails. The states that the windows do not show by themselves
// are brought about: a bank of no presets ("<no items>" in the colour presets window), every
// readout's edit box with its text selected, a disabled control, each window's longest hint
// showing. The main window and the colour editor are written to the tests' folder for each
// scheme.
TEST_F(ProductColorSchemesTest, EveryPaintedTextStandsOutFromWhatLiesUnderIt)
{
    describeHostParams();
    hostSets("host-offline", 1.0);
    hostSets("host-latency-change", 1.0);
    CView& main = *editor->find<CView>("ui.main-window");
    CStringArray items;
    chooser->getItems(0, items);
    std::string scheme;
    double least = 3.0;

    // Each line of the text stands out from its ground, and a text that the window shows (or
    // that must show) is found in its painting: one in the colour of its ground too.
    const auto expectLegible = [&](CView& window, CView& text, const std::string& where, bool mustShow = false) {
        const std::string named
            = where + ": " + str(text.getFullName()) + " \"" + str(text.getAttrString("title")).substr(0, 40) + "\"";
        const std::vector<CPaintedLine> lines = paintedLines(window, text);
        if (lines.empty() && (mustShow || (holdsText(text) && shownInkOf(window, text) >= 6)))
            ADD_FAILURE() << named << " shows, but no line of it stands out from what lies under it";
        for (const CPaintedLine& line : lines) {
            EXPECT_GE(line.ratio, least)
                << named << " at y " << line.top << ": " << rgbText(line.ink) << " on " << rgbText(line.ground);
        }
    };
    // The window's longest hint, shown as the pointer over its view shows it, measured in the
    // view that shows it, wherever that is (the status line of the window or of its opener).
    const auto checkHint = [&](CView& window, const std::string& where) {
        CView* hinted = nullptr;
        std::function<void(CView&)> findLongest = [&](CView& view) {
            if ((&view != &window && view.getRootViewOfTree() != &window) || (view.area && !view.area->isEffectivelyVisible())
                || view.isDisabledInTree())
                return;
            if (view.getAttrString("hint").length() > (hinted ? hinted->getAttrString("hint").length() : 0))
                hinted = &view;
            for (std::int32_t i = 0; i < view.getChildCount(); ++i)
                if (auto* child = dynamic_cast<CView*>(view.getChild(i)))
                    findLongest(*child);
        };
        findLongest(window);
        if (!hinted)
            return;
        auto* shared = editor->find<CWindowSharedData>("ui.window-shared-data");
        ASSERT_NE(shared, nullptr);
        ASSERT_EQ(messageOf(shared->setHintSource(hinted, nullptr)), "");
        editor->clock.advance(0.1);
        settle();
        const CString hint = hinted->getAttrString("hint");
        std::vector<CView*> roots;
        collectWindowRoots(*editor->root, roots);
        CView* shower = nullptr;
        std::function<void(CView&)> findShower = [&](CView& view) {
            if (view.area && !view.area->isEffectivelyVisible())
                return;
            if ((dynamic_cast<CCaption*>(&view) || dynamic_cast<CTextView*>(&view)) && view.getAttrString("title") == hint)
                shower = &view;
            for (std::int32_t i = 0; i < view.getChildCount() && !shower; ++i)
                if (auto* child = dynamic_cast<CView*>(view.getChild(i)); child && !child->getAttrBool("is-root-view"))
                    findShower(*child);
        };
        for (CView* root : roots)
            if (!shower)
                findShower(*root);
        ASSERT_NE(shower, nullptr) << where << ": no view shows the hint \"" << str(hint) << "\"";
        CView& shown = *shower->getRootViewOfTree();
        ASSERT_EQ(messageOf(shown.updateViewArea()), "");
        expectLegible(shown, *shower, where + ", hint of " + str(hinted->getFullName()), true);
        if (&window == &main) {
            const CLayoutRect& size = shown.getLastTotal();
            CPaintedSector picture(0, 0, std::int32_t(size.width), std::int32_t(size.height));
            paintAllBut(picture, shown, nullptr);
            picture.save(("contrast-" + scheme + "-hint.png").c_str());
        }
        ASSERT_EQ(messageOf(shared->setHintSource(nullptr, nullptr)), "");
        settle();
        ASSERT_EQ(messageOf(shown.updateViewArea()), "");
    };
    // A disabled text, measured again with its control enabled: the strongest line of each.
    const auto expectDisabledApart = [&](CView& window, CView& text, const std::vector<CView*>& owners,
                                         const std::string& where) {
        const auto strongest = [&] {
            double most = 1.0;
            for (const CPaintedLine& line : paintedLines(window, text))
                most = std::max(most, line.ratio);
            return most;
        };
        const double disabled = strongest();
        if (disabled == 1.0)
            return; // nothing drawn
        for (CView* owner : owners)
            ASSERT_EQ(messageOf(owner->setDisabled(false)), "");
        const double enabled = strongest();
        for (CView* owner : owners)
            ASSERT_EQ(messageOf(owner->setDisabled(true)), "");
        EXPECT_GE(enabled / disabled, 1.5) << where << ": " << str(text.getFullName()) << " \""
                                           << str(text.getAttrString("title")) << "\" disabled " << disabled
                                           << ":1, enabled " << enabled << ":1";
    };
    std::function<void(CView&, CView&, const std::string&)> checkTexts = [&](CView& window, CView& view,
                                                                             const std::string& where) {
        if ((&view != &window && view.getRootViewOfTree() != &window) || (view.area && !view.area->isEffectivelyVisible()))
            return;
        if (dynamic_cast<CCaption*>(&view) || dynamic_cast<CTextView*>(&view)) {
            expectLegible(window, view, where);
            // An empty list's "<no items>" is drawn dim whether or not the list is disabled.
            auto* list = dynamic_cast<CTextView*>(&view);
            const bool placeholder = list && list->getWrapper().getParagraphCount() == 1
                && list->getWrapper().getParagraph(0).sourceText == view.getAttrString("no-items-title");
            if (const std::vector<CView*> owners = disabledOwners(view); !owners.empty() && !placeholder)
                expectDisabledApart(window, view, owners, where);
        }
        for (std::int32_t i = 0; i < view.getChildCount(); ++i)
            if (auto* child = dynamic_cast<CView*>(view.getChild(i)))
                checkTexts(window, *child, where);
    };
    for (const char* name : { "Gray", "Midnight", "Light", "High contrast", "Warm" }) {
        scheme = name;
        SCOPED_TRACE(scheme);
        least = scheme == "High contrast" ? 4.5 : 3.0;
        std::int32_t row = 0;
        while (row < items.count() && str(items[row]) != scheme)
            ++row;
        ASSERT_LT(row, items.count()) << "the chooser offers it";
        CView* settings = editor->find<CView>("ui.main-window.settings");
        if (!settings) {
            settings = openSettings();
            chooser = editor->find<CQuickPresetSelector>(kSchemeChooser);
            ASSERT_TRUE(settings && chooser);
        }
        pick(row);
        EXPECT_EQ(messageOf(settings->runEvent(CString("close-window"))), "");
        settle();

        CProductWindowTour tour(
            *editor, [this] { settle(); },
            [&](CView& window, const std::string& where) {
                // The looks of the views' states take their first frame.
                editor->clock.advance(0.1);
                settle();
                ASSERT_EQ(messageOf(window.updateViewArea()), "");
                checkTexts(window, window, where);
                checkHint(window, where);
                // A bank of no presets: the colour presets window shows "<no items>" where the
                // user has stored no schemes, and as the presets of a new bank.
                if (auto* presets = dynamic_cast<CPresetManager*>(&window);
                    presets && presets->getAttrString("store-name") == "uicolor-presets-user") {
                    ASSERT_EQ(messageOf(presets->runEvent(CString("bank-add"))), "");
                    settle();
                    ASSERT_EQ(messageOf(window.updateViewArea()), "");
                    checkTexts(window, window, where + ", a new bank");
                }
                forEachEditBox(*editor, window, [this] { settle(); },
                               [&](CReadOut& readout, CView& box, CTextView&) {
                                   checkTexts(window, box, where + " > " + str(readout.getShortName()) + "'s edit box");
                               });
                // The main window, the settings, the preset manager and the colour editor, to be
                // looked at.
                if (const std::string title = str(window.getAttrString("title"));
                    &window == &main || title == "Settings" || title == "Preset Manager" || title == "UI Color Editor") {
                    const CLayoutRect& size = window.getLastTotal();
                    CPaintedSector picture(0, 0, std::int32_t(size.width), std::int32_t(size.height));
                    paintAllBut(picture, window, nullptr);
                    picture.save(("contrast-" + scheme + (&window == &main ? "" : "-" + title) + ".png").c_str());
                    expectPaintedAsShown(window, picture, where);
                }
            });
        tour.run(main, scheme, 4);
        EXPECT_GE(tour.visited(), 25) << "the main window, its lists, dialogs, label and error windows, settings, colour editor";
    }
}


// The on-screen keyboards as the user sees them, in each bundled scheme at 100 % and 150 %: no
// key lacks a colour of its image set (its rim takes the popup's rim colour), each key's label
// stands out from its face, and the pictures go to the tests' folder to be looked at.
class ProductKeyboardsTest : public ProductColorSchemesTest, public ::testing::WithParamInterface<const char*> {
protected:
    const char* uiScale() const override { return GetParam(); }
};

TEST_P(ProductKeyboardsTest, EachKeyShowsItsRimAndItsLabelInEveryScheme)
{
    CStringArray items;
    chooser->getItems(0, items);
    auto* field = editor->find<CView>("ui.main-window.clipper-panel.hardness-readout");
    ASSERT_NE(field, nullptr);
    const std::string percent = std::to_string(std::lround(std::stod(GetParam()) * 100.0));
    for (const char* name : { "Gray", "Midnight", "Light", "High contrast", "Warm" }) {
        const std::string scheme = name;
        SCOPED_TRACE(scheme);
        const double least = scheme == "High contrast" ? 4.5 : 3.0;
        std::int32_t row = 0;
        while (row < items.count() && str(items[row]) != scheme)
            ++row;
        ASSERT_LT(row, items.count()) << "the chooser offers it";
        pick(row);
        for (const char* tag : { "ui:virtual-keyboard-numeric", "ui:virtual-keyboard" }) {
            SCOPED_TRACE(tag);
            CAttrMap open;
            open.getOrAdd("popup-tag").setString(CString(tag));
            open.getOrAdd("is-popup-toggle-always-create").setInt(1);
            ASSERT_EQ(messageOf(field->runEvent(CString("popup-toggle"), open)), "");
            settle();
            CView* keyboard = nullptr;
            for (std::int32_t i = field->getChildCount() - 1; i >= 0 && !keyboard; --i)
                if (auto* window = dynamic_cast<CView*>(field->getChild(i)); window && window->getAttrBool("is-root-view"))
                    keyboard = window;
            ASSERT_NE(keyboard, nullptr) << "the keyboard did not open";
            ASSERT_EQ(messageOf(keyboard->updateViewArea()), "");
            CLogCapture painting;
            const CLayoutRect& size = keyboard->getLastTotal();
            CPaintedSector picture(0, 0, std::int32_t(size.width), std::int32_t(size.height));
            paintAllBut(picture, *keyboard, nullptr);
            picture.save(("keyboard-" + scheme + "-" + std::string(tag).substr(3) + "-" + percent + ".png").c_str());
            for (const std::string& line : painting.lines())
                EXPECT_EQ(line.find("lies outside the colour table"), std::string::npos) << line;
            std::function<void(CView&)> checkLabels = [&](CView& view) {
                if (auto* label = dynamic_cast<CCaption*>(&view); label && holdsText(*label)) {
                    const std::vector<CPaintedLine> lines = paintedLines(*keyboard, *label);
                    EXPECT_FALSE(lines.empty()) << str(label->getFullName()) << " shows no label";
                    for (const CPaintedLine& line : lines)
                        EXPECT_GE(line.ratio, least) << str(label->getFullName()) << ": " << rgbText(line.ink) << " on "
                                                     << rgbText(line.ground);
                }
                for (std::int32_t i = 0; i < view.getChildCount(); ++i)
                    if (auto* child = dynamic_cast<CView*>(view.getChild(i)))
                        checkLabels(*child);
            };
            checkLabels(*keyboard);
            ASSERT_EQ(messageOf(keyboard->runEvent(CString("close-window"))), "");
            settle();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ProductKeyboardsTest, ::testing::Values("1.0", "1.5"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(std::string(info.param) == "1.0" ? "At100" : "At150");
                         });

} // namespace
