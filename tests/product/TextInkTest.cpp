// The text of every window the editor opens, at 80 %, 100 % and 150 %: each caption's and text
// view's ink, as the view draws it alone onto black and unclipped, lies inside the box it is
// drawn in: the part of the view that the window shows, less a scroller drawn over the side of
// a text view, and on a framed button its face inside the border. A scrolling list is looked at
// page by page; what runs on below or above the page it shows is its scroller's to reach. A
// view that shortens its text on purpose ends it in an ellipsis, which stays inside. Captions
// on one line keep a space between them. Windows are found as a user finds them: the main
// window, then whatever its popup commands open, and what those open in turn, with the edit
// boxes of their readouts and the on-screen keyboards that these open; views are found by
// walking each window's tree, so a view added to the description is checked by itself. Every
// hint reads whole at every scale the settings offer, in the one line of the status line that
// shows it (the window's own, else that of the window it was opened from): a hint longer than
// the line slides on until its end shows. Each window's picture is written to the tests'
// folder.

#include "ProductWindowTour.h"

#include "Core/AppData.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Controls/Pictures/CStatusLineHint.h"
#include "UI/Raster/LayerDraw.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

struct CInkBox {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive

    bool isEmpty() const { return right <= left || bottom <= top; }
    bool sharesRowsWith(const CInkBox& o) const { return top < o.bottom && o.top < bottom; }
    // Pixels between the two boxes side by side; negative when they overlap.
    std::int32_t gapTo(const CInkBox& o) const { return std::max(o.left - right, left - o.right); }
    std::string text() const
    {
        return "(" + std::to_string(left) + "," + std::to_string(top) + ")-(" + std::to_string(right) + ","
            + std::to_string(bottom) + ")";
    }
};

struct CTextInk {
    std::string path;
    std::string text; // the caption's title, or the text view's lines that leave the box
    bool isCaption = false;
    bool scrolls = false; // a page of a scrolling list: lines cut at its top and foot are the scroller's
    CInkBox ink;
    CInkBox box;

    bool inside() const
    {
        return ink.left >= box.left && ink.right <= box.right
            && (scrolls || (ink.top >= box.top && ink.bottom <= box.bottom));
    }
};

// The pixels that a view's clip covers, as the renderer rounds it.
CInkBox visiblePixels(const CView& view)
{
    const auto& clip = view.getLastClip();
    return { std::int32_t(std::floor(clip.x + 1e-6)), std::int32_t(std::floor(clip.y + 1e-6)),
             std::int32_t(std::ceil(clip.x + clip.width - 1e-6)),
             std::int32_t(std::ceil(clip.y + clip.height - 1e-6)) };
}

CInkBox intersection(const CInkBox& a, const CInkBox& b)
{
    return { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom) };
}

// The bounding box, in window pixels, of every pixel painted in the sector.
CInkBox inkIn(const CPaintedSector& sector)
{
    const CLinearBitmap& bitmap = sector.bitmap;
    CInkBox box { bitmap.getWidth(), bitmap.getHeight(), 0, 0 };
    for (std::int32_t y = 0; y < bitmap.getHeight(); ++y) {
        for (std::int32_t x = 0; x < bitmap.getWidth(); ++x) {
            const std::uint8_t* p = bitmap.pixelAt(x, y);
            if (p[0] | p[1] | p[2]) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    const std::int32_t dx = sector.context.windowRect.x, dy = sector.context.windowRect.y;
    return { box.left + dx, box.top + dy, box.right + dx, box.bottom + dy };
}

// The view's ink as the window shows it, inside its clip: painted alone onto black.
CInkBox inkOf(CView& view, std::int32_t width, std::int32_t height)
{
    CPaintedSector sector(0, 0, width, height);
    sector.paint(view);
    return inkIn(sector);
}

// All of the view's ink, as if nothing clipped it: painted alone onto black in the band of the
// window around the view, as tall again above and below it for ink that runs out there.
CInkBox allInkOf(CView& view, std::int32_t width, std::int32_t height)
{
    const CLayoutRect& total = view.getLastTotal();
    const auto margin = std::int32_t(std::ceil(total.height));
    const std::int32_t top = std::max(0, std::int32_t(std::floor(total.y)) - margin);
    const std::int32_t bottom = std::min(height, std::int32_t(std::ceil(total.y + total.height)) + margin);
    CPaintedSector sector(0, top, width, std::max(1, bottom - top));
    view.prepare();
    static_cast<CWindowSharedData*>(view.getRoot()->findObjectByPath(CString("ui.window-shared-data")))->prepareLayers(0);
    sector.context.clip = sector.bitmap.getBounds();
    view.renderView(sector.context);
    return inkIn(sector);
}

// A text view's scroller, where it shows: drawn over the view's side.
CView* shownScroller(CView& view)
{
    auto* scroller = dynamic_cast<CView*>(view.findObjectByPath(CString(".scroller-v")));
    return scroller && scroller->area && scroller->area->isEffectivelyVisible() && scroller->getLastClip().width >= 1.0
        ? scroller
        : nullptr;
}

// The box a view's text is drawn in: the part of the view the window shows, less the scroller
// over a text view's side; on a framed button, its face inside the border, a unit wide.
CInkBox boxOf(CView& view, double scale)
{
    CInkBox box = visiblePixels(view);
    if (CView* scroller = shownScroller(view))
        box.right = std::min(box.right, visiblePixels(*scroller).left);
    for (CView* outer = view.getParentViewOfTree(); outer; outer = outer->getParentViewOfTree()) {
        if (auto* button = dynamic_cast<CButton*>(outer)) {
            if (button->getAttrBool("has-borders")) {
                const auto border = std::max<std::int32_t>(1, std::int32_t(std::lround(scale)));
                const CInkBox face = visiblePixels(*button);
                box = intersection(box, { face.left + border, face.top + border, face.right - border, face.bottom - border });
            }
            break;
        }
    }
    return box;
}

// The text of a text view's lines, as it prepared them, whose glyphs' pictures reach out of
// the box sideways; all of its text when none does.
std::string textAside(CTextView& view, const CInkBox& box)
{
    const CTextWrapper& wrapper = view.getWrapper();
    const auto& index = wrapper.getLineIndex();
    std::set<std::uint32_t> paragraphs;
    for (const CTextView::CLineRecord& line : view.getPreparedLines()) {
        const auto aside = [&](const CTextView::CGlyphRecord& glyph) {
            for (std::int32_t k = 0; k < glyph.layerCount; ++k) {
                const CLayerDrawInfo* image = glyph.images[k] ? &glyph.images[k]->draw : nullptr;
                if (image && image->width > 0
                    && (glyph.x + image->x < box.left || glyph.x + image->x + image->width > box.right))
                    return true;
            }
            return false;
        };
        const auto entry = std::find_if(index.begin(), index.end(), [&](const auto& e) { return e.first == line.indexKey; });
        if (entry != index.end() && std::any_of(line.glyphs.begin(), line.glyphs.end(), aside))
            paragraphs.insert(entry->second->paragraph);
    }
    if (paragraphs.empty()) {
        for (std::int32_t i = 0; i < wrapper.getParagraphCount(); ++i)
            paragraphs.insert(std::uint32_t(i));
    }
    std::string text;
    for (const std::uint32_t paragraph : paragraphs)
        text += (text.empty() ? "\"" : ", \"") + str(wrapper.getParagraph(std::int32_t(paragraph)).displayText) + "\"";
    return text;
}

class TextInkTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        // The edit boxes open their keyboards.
        writeAppDataString(appDataGlobal, CString("show-virtual-keyboard"), CString("true"), nullptr);
        flushAppData();
        ensureProduct();
        CProductEditorTest::SetUp();
    }
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        writeAppDataString(appDataGlobal, CString("show-virtual-keyboard"), CString("false"), nullptr);
        flushAppData();
    }

    // The clock moves on as the editor settles: the windows' timers run.
    void settle() { editor->settle(0.25); }

    void reopenAt(double scale)
    {
        editor.reset();
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(std::to_string(scale).c_str()), nullptr);
        editor = std::make_unique<CProductEditorTree>(&instance.product.root, &instance);
        editor->layOut();
        settle();
    }

    // The texts of the window's views from `from` down, in tree order, with their ink.
    std::vector<CTextInk> textOf(CView& window, CView& from)
    {
        EXPECT_EQ(messageOf(window.updateViewArea()), "");
        const CLayoutRect& size = window.getLastTotal();
        const auto width = std::int32_t(std::ceil(size.width)), height = std::int32_t(std::ceil(size.height));
        std::vector<CTextInk> found;
        walk(window, from, width, height, found);
        return found;
    }
    void walk(CView& window, CView& view, std::int32_t width, std::int32_t height, std::vector<CTextInk>& found)
    {
        if (&view != &window && view.getRootViewOfTree() != &window)
            return;
        if (view.area && !view.area->isEffectivelyVisible())
            return;
        auto* caption = dynamic_cast<CCaption*>(&view);
        auto* textView = dynamic_cast<CTextView*>(&view);
        if ((caption || textView) && !view.getLastClip().isEmpty()) {
            if (textView && scrolls(*textView)) {
                inkOfPages(window, *textView, width, height, found);
            } else {
                const CInkBox box = boxOf(view, scale);
                CTextInk text { str(view.getFullName()), "", caption != nullptr, false, allInkOf(view, width, height), box };
                text.text = caption ? "\"" + str(view.getAttrString("title")) + "\"" : textAside(*textView, box);
                if (!text.ink.isEmpty())
                    found.push_back(text);
            }
        }
        for (std::int32_t i = 0; i < view.getChildCount(); ++i)
            if (auto* child = dynamic_cast<CView*>(view.getChild(i)))
                walk(window, *child, width, height, found);
    }

    // A scrolling text view whose text is taller than the view, and whose scroller is there to
    // reach the rest.
    static bool scrolls(CView& view)
    {
        return view.getAttrBool("is-scrollable") && view.getAttrDouble("ratio-y") < 1.0 && shownScroller(view);
    }

    // The ink of each page of a scrolling list, as its scroller shows them one after another
    // from the top, to the last; the list scrolls back where it was.
    void inkOfPages(CView& window, CTextView& view, std::int32_t width, std::int32_t height, std::vector<CTextInk>& found)
    {
        const double start = view.getAttrDouble("offset-y");
        const double page = view.getAttrDouble("ratio-y");
        const auto showAt = [&](double offset) {
            EXPECT_EQ(messageOf(view.setAttrDouble(CString("offset-y"), offset, true)), "");
            EXPECT_EQ(messageOf(window.updateViewArea()), "");
        };
        int shown = 1;
        for (double offset = 0.0;; offset = std::min(offset + page, 1.0 - page), ++shown) {
            showAt(offset);
            const CInkBox box = boxOf(view, scale);
            // The ink first: drawing prepares the lines that the text is named by.
            CTextInk text { str(view.getFullName()), "", false, true, allInkOf(view, width, height), box };
            text.text = textAside(view, box);
            if (!text.ink.isEmpty())
                found.push_back(text);
            // The first page shows in the window's own picture.
            if (shown > 1)
                savePicture(window, "-" + str(view.getShortName()) + "-page" + std::to_string(shown));
            if (offset >= 1.0 - page)
                break;
        }
        showAt(start);
    }

    void checkWindow(CView& window, const std::string& where) { checkTexts(window, window, where); }

    // The texts of the window from `from` down; the window's hints and picture with the window.
    void checkTexts(CView& window, CView& from, const std::string& where)
    {
        const std::string title = windowName(window);
        SCOPED_TRACE(where + " " + str(window.getFullName()) + " \"" + title + "\"");
        if (&from == &window) {
            ++checkedWindows;
            checkHints(window);
        }
        if (hintsOnly)
            return;
        const std::vector<CTextInk> texts = textOf(window, from);
        for (const CTextInk& t : texts) {
            EXPECT_TRUE(t.inside()) << "in \"" << title << "\", " << t.path << " " << t.text << ": ink "
                                    << t.ink.text() << " outside " << t.box.text();
        }
        // Neighbouring captions read as one word when less than a narrow space lies between them.
        const auto space = std::int32_t(std::ceil(3.0 * scale));
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                if (texts[i].isCaption && texts[j].isCaption && texts[i].ink.sharesRowsWith(texts[j].ink)) {
                    EXPECT_GE(texts[i].ink.gapTo(texts[j].ink), space)
                        << texts[i].path << " " << texts[i].text << " " << texts[i].ink.text() << " and "
                        << texts[j].path << " " << texts[j].text << " " << texts[j].ink.text();
                }
        if (&from == &window)
            savePicture(window);
    }

    // Every hint of the window, shown as the pointer over its view shows it, in its status
    // line's one line (the window's own, else its opener's), which stays inside its window: the
    // hint's ink starts inside the line, and a hint that the line cannot hold slides on until
    // its end shows inside the line too.
    void checkHints(CView& window)
    {
        auto* shared = editor->find<CWindowSharedData>("ui.window-shared-data");
        ASSERT_NE(shared, nullptr);
        CObject* line = nullptr;
        ASSERT_EQ(messageOf(shared->findStatusLine(window.getViewWindow(), line)), "");
        auto* status = dynamic_cast<CStatusLineHint*>(line);
        ASSERT_NE(status, nullptr) << "no status line shows the window's hints";
        CView& statusWindow = *status->getRootViewOfTree();
        const CLayoutRect& inside = statusWindow.getLastTotal();
        const auto width = std::int32_t(std::ceil(inside.width)), height = std::int32_t(std::ceil(inside.height));
        std::vector<CView*> hinted;
        collectHinted(window, window, hinted);
        for (CView* view : hinted) {
            // From a place without a hint, as the pointer comes, at a frame's time.
            ASSERT_EQ(messageOf(shared->setHintSource(nullptr, nullptr)), "");
            shared->updateFrameTime();
            ASSERT_EQ(messageOf(shared->setHintSource(view, nullptr)), "");
            EXPECT_EQ(messageOf(statusWindow.updateViewArea()), "");
            const std::string hint = str(status->getAttrString("title"));
            SCOPED_TRACE(hint);
            EXPECT_FALSE(hint.empty()) << str(view->getFullName());
            const CLayoutRect& shown = status->getLastClip();
            EXPECT_LT(shown.height, 2.0 * status->getWrapper().getAscent()) << "the line grew";
            EXPECT_TRUE(shown.y >= inside.y && shown.y + shown.height <= inside.y + inside.height)
                << "the line leaves its window";
            const CInkBox visible = visiblePixels(*status);
            const auto inLine = [&](const CInkBox& ink) {
                return ink.left >= visible.left && ink.top >= visible.top && ink.right <= visible.right
                    && ink.bottom <= visible.bottom;
            };
            const CInkBox start = inkOf(*status, width, height);
            EXPECT_TRUE(inLine(start)) << "ink " << start.text() << " outside " << visible.text();
            // Where the hint's last glyph ends as drawn: a hint that fits stays, one that does
            // not slides there after its rest at the start.
            ASSERT_FALSE(status->getWrapper().getParagraph(0).lines.empty());
            const CTextLine& text = *status->getWrapper().getParagraph(0).lines.front();
            double pen = status->getLastTotal().x + text.x;
            for (const CTextRun& run : text.runs)
                pen += run.advance;
            const double lineEnd = shown.x + shown.width;
            if (pen <= lineEnd) {
                EXPECT_EQ(status->getTravel(), 0.0) << "a hint that fits slides";
                continue;
            }
            ASSERT_GT(status->getTravel(), 0.0) << "the hint is cut and does not slide";
            editor->clock.advance(CStatusLineHint::kRestAtStart + status->getTravel() / (CStatusLineHint::kPace * scale) + 0.01);
            shared->updateFrameTime();
            const CInkBox end = inkOf(*status, width, height);
            EXPECT_TRUE(inLine(end)) << "ink " << end.text() << " outside " << visible.text();
            const auto& drawn = status->getPreparedLines();
            ASSERT_FALSE(drawn.empty() || drawn.front().glyphs.empty());
            EXPECT_EQ(drawn.front().glyphs.back().right, pen - status->getShift()) << "the hint's last glyph is not drawn";
            EXPECT_LE(pen - status->getShift(), lineEnd) << "the hint's end is cut";
        }
        EXPECT_EQ(messageOf(shared->setHintSource(nullptr, nullptr)), "");
        EXPECT_EQ(messageOf(statusWindow.updateViewArea()), "");
    }
    static void collectHinted(CView& window, CView& view, std::vector<CView*>& hinted)
    {
        if (&view != &window && view.getRootViewOfTree() != &window)
            return;
        if (!view.getAttrString("hint").isEmpty())
            hinted.push_back(&view);
        for (std::int32_t i = 0; i < view.getChildCount(); ++i)
            if (auto* child = dynamic_cast<CView*>(view.getChild(i)))
                collectHinted(window, *child, hinted);
    }

    // The window's title; else the kind of window it is (the template it was made from).
    std::string windowName(const CView& window) const
    {
        if (const std::string title = str(window.getAttrString("title")); !title.empty())
            return title;
        const auto kind = templateNames.find(window.getTemplate());
        return kind != templateNames.end() ? kind->second : str(window.getShortName());
    }

    // "text-<percent>-<n>-<window name><suffix>.png"
    void savePicture(CView& window, const std::string& suffix = "")
    {
        const CLayoutRect& size = window.getLastTotal();
        CPaintedSector sector(0, 0, std::int32_t(std::ceil(size.width)), std::int32_t(std::ceil(size.height)));
        sector.paintTree(window);
        std::string title = windowName(window);
        std::replace_if(title.begin(), title.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
        const std::string name = "text-" + std::to_string(std::lround(scale * 100)) + "-" + std::to_string(checkedWindows)
            + "-" + title + suffix + ".png";
        sector.save(name.c_str());
    }

    // Every window the main window leads to, and the error window, at the scale.
    void checkEveryWindowAt(int percent)
    {
        scale = percent / 100.0;
        reopenAt(scale);
        templateNames = runTimeTemplateNames(*editor->root);
        checkedWindows = 0;
        auto* main = editor->find<CView>("ui.main-window");
        ASSERT_NE(main, nullptr);
        const std::string where = std::to_string(percent);
        std::set<const CObject*> keyboards;
        CProductWindowTour tour(*editor, [this] { settle(); }, [&](CView& window, const std::string& from) {
            checkWindow(window, from);
            if (hintsOnly)
                return;
            // Each edit box as it opens, and each kind of keyboard once.
            forEachEditBox(*editor, window, [this] { settle(); }, [&](CReadOut& readout, CView& box, CTextView& field) {
                const std::string opened = from + " > " + str(readout.getShortName());
                checkTexts(window, box, opened + "'s edit box");
                CView* keyboard = keyboardOf(field);
                if (keyboard && keyboards.insert(keyboard->getTemplate()).second)
                    checkWindow(*keyboard, opened + "'s keyboard");
            });
        });
        tour.run(*main, where, 3);
        EXPECT_GE(checkedWindows, 6) << "the main window, settings, preset manager, What's New, colour editor, lists";

        main->showErrorPopup(CString("The file \"Somewhere/Preset.ccf\" cannot be read: it is not a preset of this "
                                     "product, or it is damaged."),
                             CString("Error"), true);
        settle();
        for (CView* window : tour.openWindows())
            if (window != main)
                checkWindow(*window, where + " error window");
    }

    std::map<const CObject*, std::string> templateNames;
    int checkedWindows = 0;
    double scale = 1.0;
    bool hintsOnly = false;
};

TEST_F(TextInkTest, EveryWindowsTextLiesInsideItsViewAndCaptionsStayApart)
{
    for (const int percent : { 80, 100, 150 })
        checkEveryWindowAt(percent);
}

// The hints at the other scales that the settings offer.
TEST_F(TextInkTest, EveryHintReadsWholeAtEveryScale)
{
    hintsOnly = true;
    for (const int percent : { 90, 110, 125, 175 })
        checkEveryWindowAt(percent);
}

} // namespace
