// Where a dialog opens among the windows on the screen, chosen as a pure function of their
// frames: where it is when it covers nothing there; else beside its openers, the editor or the
// other dialogs where that covers nothing; else, wholly on the screen, where it hides the least
// of the windows, each counted by the share of it hidden, then the least of the button that
// opened it. Each case's place is held against every other place on the screen, so a better one
// anywhere fails it.

#include "UI/Views/DialogPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zel {
namespace {

struct CPlacementCase {
    const char* name;
    CScreenRect screen;
    CScreenRect editor;
    std::vector<CScreenRect> openers; // from the dialog's own up
    std::vector<CScreenRect> others;  // the editor's other dialogs
    std::optional<CScreenRect> button;
    double width, height;             // of the dialog's frame
    double startX, startY;            // where it would open
    double expectedX, expectedY;
    std::vector<CScreenRect> inView {}; // controls of the other windows it must leave in view
};

// What a place covers, as the user weighs it: the shares of the windows it hides, added up, then
// of the button. Shares equal but for rounding are equal.
struct CCover {
    double shares = 0.0;
    double button = 0.0;

    bool operator<(const CCover& other) const
    {
        if (std::fabs(shares - other.shares) > 1e-9)
            return shares < other.shares;
        return button < other.button;
    }
};

// Each of the windows the case keeps clear of, the editor's first.
template <typename Visit>
void forEachWindow(const CPlacementCase& c, Visit&& visit)
{
    visit(c.editor);
    for (const std::vector<CScreenRect>* windows : { &c.openers, &c.others })
        for (const CScreenRect& window : *windows)
            visit(window);
}

double shareHidden(const CScreenRect& place, const CScreenRect& window)
{
    return coveredArea(place, window) / (window.width * window.height);
}

CCover coverAt(const CPlacementCase& c, double x, double y)
{
    const CScreenRect place { x, y, c.width, c.height };
    CCover cover;
    forEachWindow(c, [&](const CScreenRect& window) { cover.shares += shareHidden(place, window); });
    cover.button = c.button ? coveredArea(place, *c.button) : 0.0;
    return cover;
}

// "at 0,360 it hides 17 %, 0 % of the windows and 0 px² of the button"
std::string coverText(const CPlacementCase& c, double x, double y)
{
    const CScreenRect place { x, y, c.width, c.height };
    std::string text = "at " + std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y)) + " it hides ";
    forEachWindow(c, [&](const CScreenRect& window) {
        text += std::to_string(std::lround(shareHidden(place, window) * 100.0)) + " %, ";
    });
    text.resize(text.size() - 2);
    return text + " of the windows and " + std::to_string(std::lround(coverAt(c, x, y).button)) + " px² of the button";
}

const CPlacementCase kCases[] = {
    { "where it opens, when that covers nothing", { 0, 0, 1920, 1080 }, { 600, 300, 480, 192 }, {}, {}, {},
      540, 326, 600, 520, 600, 520 },
    { "below the editor, centred, rather than over it", { 0, 0, 1920, 1080 }, { 600, 100, 480, 192 }, {}, {},
      CScreenRect { 941, 105, 16, 16 }, 540, 326, 570, 33, 570, 300 },
    { "above the editor at the screen's foot", { 0, 0, 1920, 1080 }, { 600, 800, 480, 192 }, {}, {}, {},
      540, 326, 570, 733, 570, 466 },
    { "right of the editor where neither above nor below has room", { 0, 0, 1920, 600 }, { 100, 200, 480, 192 },
      {}, {}, {}, 540, 326, 70, 133, 588, 200 },
    { "below its opener before the editor", { 0, 0, 1920, 1080 }, { 100, 100, 480, 192 },
      { { 100, 300, 540, 326 } }, {}, CScreenRect { 300, 358, 40, 16 }, 640, 304, 50, 311, 50, 634 },
    { "clear of the editor's other dialogs", { 0, 0, 1920, 1080 }, { 600, 100, 480, 192 }, {},
      { { 570, 300, 616, 240 } }, CScreenRect { 960, 105, 16, 16 }, 540, 326, 570, 33, 608, 548 },
    // At 175 % on a screen too small for the three: over the settings window, not the editor.
    { "over another dialog rather than the editor", { 0, 0, 1280, 900 }, { 20, 20, 840, 336 }, {},
      { { 335, 330, 945, 570 } }, CScreenRect { 617, 29, 28, 28 }, 1078, 420, 0, 0, 0, 364 },
    // At 150 % with no window manager: the colour editor, opened from the settings window below
    // the editor with the preset manager against the screen's foot, went to +320+290, clear of
    // the editor but over more than half of both dialogs; at +320+84 it hides 44 % of the editor
    // and 30 % of the settings window.
    { "where it hides least, over the button that opened it", { 0, 0, 1280, 900 }, { 40, 2, 720, 288 },
      { { 0, 298, 810, 489 } }, { { 320, 540, 924, 360 } }, CScreenRect { 370, 406, 72, 24 }, 960, 456, 0, 314.5,
      320, 84 },
    // At 1024 x 600, framed by a window manager: the preset manager, too tall for above or
    // below the editor, covers 68 of its rows at the top of the screen and 67 at the foot.
    { "where it covers fewer rows of the editor", { 0, 0, 1024, 600 }, { 271, 193, 482, 213 }, {}, {},
      CScreenRect { 613, 218, 16, 16 }, 618, 261, 203, 169, 0, 339 },
    // The preset manager opened after the settings window, with room beside neither. At 1024 x
    // 600 with no window manager, the host's window at (272,213) with the editor 2 px inside it
    // and the settings window at the top-left corner: the preset manager went exactly over the
    // settings window, hiding 129,600 px² of it to spare 100 px² of the editor.
    { "clear of the settings window rather than over it for a sliver of the editor", { 0, 0, 1024, 600 },
      { 274, 215, 480, 192 }, {}, { { 0, 0, 540, 326 } }, CScreenRect { 700, 221, 22, 16 }, 616, 240, 0, 0, 0, 360 },
    // The same under a window manager, its frames around the windows.
    { "clear of the framed settings window rather than over it", { 0, 0, 1024, 600 }, { 272, 213, 482, 217 }, {},
      { { 0, 0, 542, 347 } }, CScreenRect { 699, 239, 22, 16 }, 618, 261, 0, 0, 406, 339 },
    // At 1280 x 900 and 150 %, framed, the host's window where the window manager put it and the
    // settings window below it: the preset manager went over the settings window's "Edit..."
    // button to spare one row of the editor, and the colour editor could not be opened.
    { "clear of the settings window's controls rather than over them for a row of the editor",
      { 0, 0, 1280, 900 }, { 279, 293, 722, 313 }, {}, { { 0, 390, 812, 510 } }, CScreenRect { 919, 322, 33, 24 },
      926, 381, 354, 519, 0, 0, { { 370, 518, 75, 24 } } },
};

TEST(DialogPlacement, EachDialogOpensWhereItCoversLeast)
{
    for (const CPlacementCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CDialogSurroundings around;
        around.screen = c.screen;
        around.add(c.editor);
        for (const CScreenRect& opener : c.openers) {
            around.add(opener);
            ++around.openers;
        }
        for (const CScreenRect& other : c.others)
            around.add(other);
        around.hasButton = c.button.has_value();
        if (c.button)
            around.button = *c.button;
        double x = c.startX;
        double y = c.startY;
        placeDialogFrame(around, c.width, c.height, x, y);
        const CCover at = coverAt(c, x, y);
        EXPECT_EQ(x, c.expectedX) << coverText(c, x, y);
        EXPECT_EQ(y, c.expectedY) << coverText(c, x, y);
        for (const CScreenRect& control : c.inView)
            EXPECT_EQ(coveredArea({ x, y, c.width, c.height }, control), 0.0) << "it covers a control of another window";
        if (x == c.startX && y == c.startY)
            continue;
        EXPECT_TRUE(x >= c.screen.x && y >= c.screen.y && x + c.width <= c.screen.x + c.screen.width
                    && y + c.height <= c.screen.y + c.screen.height)
            << "not wholly on the screen";
        if (at.shares == 0.0 && at.button == 0.0)
            continue; // no place covers less than nothing
        for (double atY = c.screen.y; atY + c.height <= c.screen.y + c.screen.height; ++atY) {
            for (double atX = c.screen.x; atX + c.width <= c.screen.x + c.screen.width; ++atX) {
                if (coverAt(c, atX, atY) < at) {
                    ADD_FAILURE() << coverText(c, x, y) << "; " << coverText(c, atX, atY);
                    atY = c.screen.y + c.screen.height; // one is enough
                    break;
                }
            }
        }
    }
}

} // namespace
} // namespace zel
