// The text of every window the editor opens, at 80 %, 100 % and 150 %: each caption's and text
// view's ink, as the view draws it alone onto black, lies inside the part of the view that the
// window shows (text longer than a scrolling view may run on below it while the view shows its
// scroller), and captions on one line keep a space between them. Windows are found as a user
// finds them: the main window, then whatever its popup commands open, and what those open in
// turn; views are found by walking each window's tree, so a view added to the description is
// checked by itself. Every hint reads whole at every scale the settings offer, in the one line
// of the status line that shows it (the window's own, else that of the window it was opened
// from): a hint longer than the line slides on until its end shows. Each window's picture is
// written to the tests' folder.

#include "ProductWindowTour.h"

#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Controls/Pictures/CStatusLineHint.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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
    std::string title;
    bool isCaption = false;
    bool scrollsDown = false; // a scrolling view whose text is taller than it, scroller shown
    CInkBox ink;
    CInkBox visible;
};

// The pixels that a view's clip covers, as the renderer rounds it.
CInkBox visiblePixels(const CView& view)
{
    const auto& clip = view.getLastClip();
    return { std::int32_t(std::floor(clip.x + 1e-6)), std::int32_t(std::floor(clip.y + 1e-6)),
             std::int32_t(std::ceil(clip.x + clip.width - 1e-6)),
             std::int32_t(std::ceil(clip.y + clip.height - 1e-6)) };
}

// The bounding box of every pixel the view draws onto black.
CInkBox inkOf(CView& view, std::int32_t width, std::int32_t height)
{
    CPaintedSector sector(0, 0, width, height);
    sector.paint(view);
    CInkBox box { width, height, 0, 0 };
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = sector.bitmap.pixelAt(x, y);
            if (p[0] | p[1] | p[2]) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box;
}

class TextInkTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        ensureProduct();
        CProductEditorTest::SetUp();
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

    // The text views of one window, in tree order, with their ink.
    std::vector<CTextInk> textOf(CView& window)
    {
        EXPECT_EQ(messageOf(window.updateViewArea()), "");
        const CLayoutRect& size = window.getLastTotal();
        const auto width = std::int32_t(std::ceil(size.width)), height = std::int32_t(std::ceil(size.height));
        std::vector<CTextInk> found;
        walk(window, window, width, height, found);
        return found;
    }
    void walk(CView& window, CView& view, std::int32_t width, std::int32_t height, std::vector<CTextInk>& found)
    {
        if (&view != &window && view.getRootViewOfTree() != &window)
            return;
        if (view.area && !view.area->isEffectivelyVisible())
            return;
        const bool isCaption = dynamic_cast<CCaption*>(&view) != nullptr;
        if ((isCaption || dynamic_cast<CTextView*>(&view)) && !view.getLastClip().isEmpty()) {
            CTextInk text { str(view.getFullName()), str(view.getAttrString("title")), isCaption,
                            scrollsDown(view), inkOf(view, width, height), visiblePixels(view) };
            if (!text.ink.isEmpty())
                found.push_back(text);
        }
        for (std::int32_t i = 0; i < view.getChildCount(); ++i)
            if (auto* child = dynamic_cast<CView*>(view.getChild(i)))
                walk(window, *child, width, height, found);
    }

    // A scrolling text view whose text is taller than the view, and whose scroller is there to
    // reach the rest.
    static bool scrollsDown(CView& view)
    {
        auto* scroller = dynamic_cast<CView*>(view.findObjectByPath(CString(".scroller-v")));
        return view.getAttrBool("is-scrollable") && view.getAttrDouble("ratio-y") < 1.0 && scroller
            && scroller->area && scroller->area->isEffectivelyVisible() && scroller->getLastClip().width >= 1.0;
    }

    void checkWindow(CView& window, const std::string& where)
    {
        SCOPED_TRACE(where + " " + str(window.getFullName()));
        ++checkedWindows;
        checkHints(window);
        if (hintsOnly)
            return;
        const std::vector<CTextInk> texts = textOf(window);
        for (const CTextInk& t : texts) {
            const bool inside = t.ink.left >= t.visible.left && t.ink.top >= t.visible.top
                && t.ink.right <= t.visible.right && (t.ink.bottom <= t.visible.bottom || t.scrollsDown);
            EXPECT_TRUE(inside) << t.path << " \"" << t.title << "\": ink " << t.ink.text() << " outside "
                                << t.visible.text();
        }
        // Neighbouring captions read as one word when less than a narrow space lies between them.
        const auto space = std::int32_t(std::ceil(3.0 * scale));
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                if (texts[i].isCaption && texts[j].isCaption && texts[i].ink.sharesRowsWith(texts[j].ink)) {
                    EXPECT_GE(texts[i].ink.gapTo(texts[j].ink), space)
                        << texts[i].path << " \"" << texts[i].title << "\" " << texts[i].ink.text() << " and "
                        << texts[j].path << " \"" << texts[j].title << "\" " << texts[j].ink.text();
                }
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

    // "text-<percent>-<n>-<window title or name>.png"
    void savePicture(CView& window)
    {
        const CLayoutRect& size = window.getLastTotal();
        CPaintedSector sector(0, 0, std::int32_t(std::ceil(size.width)), std::int32_t(std::ceil(size.height)));
        sector.paintTree(window);
        std::string title = str(window.getAttrString("title"));
        if (title.empty())
            title = str(window.getShortName());
        std::replace_if(title.begin(), title.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
        const std::string name = "text-" + std::to_string(std::lround(scale * 100)) + "-" + std::to_string(checkedWindows)
            + "-" + title + ".png";
        sector.save(name.c_str());
    }

    // Every window the main window leads to, and the error window, at the scale.
    void checkEveryWindowAt(int percent)
    {
        scale = percent / 100.0;
        reopenAt(scale);
        checkedWindows = 0;
        auto* main = editor->find<CView>("ui.main-window");
        ASSERT_NE(main, nullptr);
        const std::string where = std::to_string(percent);
        CProductWindowTour tour(*editor, [this] { settle(); },
                                [this](CView& window, const std::string& from) { checkWindow(window, from); });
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
