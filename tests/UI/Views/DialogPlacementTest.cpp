// Where a dialog opens among the windows on the screen, chosen as a pure function of their
// frames: where it is when it covers nothing there; else beside its openers, the editor or the
// other dialogs where that covers nothing; else, wholly on the screen, where it covers least of
// the editor, then of the windows in all, then of the button that opened it. Each case's place
// is held against every other place on the screen, so a better one anywhere fails it.

#include "UI/Views/DialogPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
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
};

// What a place covers, as the user weighs it: of the editor, of the windows in all, of the button.
using CCover = std::tuple<double, double, double>;

CCover coverAt(const CPlacementCase& c, double x, double y)
{
    const CScreenRect place { x, y, c.width, c.height };
    double all = coveredArea(place, c.editor);
    for (const std::vector<CScreenRect>* windows : { &c.openers, &c.others })
        for (const CScreenRect& window : *windows)
            all += coveredArea(place, window);
    return { coveredArea(place, c.editor), all, c.button ? coveredArea(place, *c.button) : 0.0 };
}

std::string coverText(const CCover& cover)
{
    return std::to_string(std::lround(std::get<0>(cover))) + " of the editor, " + std::to_string(std::lround(std::get<1>(cover)))
        + " in all, " + std::to_string(std::lround(std::get<2>(cover))) + " of the button";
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
    // the editor with the preset manager against the screen's foot, went to +320+430 over 96 % of
    // the preset manager (494,634 px² in all) to keep clear of the Edit button; at +320+290, clear
    // of the editor too, it covers 409,864 px² in all.
    { "where it covers less in all, over the button that opened it", { 0, 0, 1280, 900 }, { 40, 2, 720, 288 },
      { { 0, 298, 810, 489 } }, { { 320, 540, 924, 360 } }, CScreenRect { 370, 406, 72, 24 }, 960, 456, 0, 314.5,
      320, 290 },
    // At 1024 x 600, framed by a window manager: the preset manager, too tall for above or
    // below the editor, covers 68 of its rows at the top of the screen and 67 at the foot.
    { "where it covers fewer rows of the editor", { 0, 0, 1024, 600 }, { 271, 193, 482, 213 }, {}, {},
      CScreenRect { 613, 218, 16, 16 }, 618, 261, 203, 169, 0, 339 },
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
        EXPECT_EQ(x, c.expectedX) << "at " << x << "," << y << " it covers " << coverText(at);
        EXPECT_EQ(y, c.expectedY) << "at " << x << "," << y << " it covers " << coverText(at);
        if (x == c.startX && y == c.startY)
            continue;
        EXPECT_TRUE(x >= c.screen.x && y >= c.screen.y && x + c.width <= c.screen.x + c.screen.width
                    && y + c.height <= c.screen.y + c.screen.height)
            << "not wholly on the screen";
        if (at == CCover {})
            continue; // no place covers less than nothing
        for (double atY = c.screen.y; atY + c.height <= c.screen.y + c.screen.height; ++atY) {
            for (double atX = c.screen.x; atX + c.width <= c.screen.x + c.screen.width; ++atX) {
                if (const CCover cover = coverAt(c, atX, atY); cover < at) {
                    ADD_FAILURE() << "at " << x << "," << y << " it covers " << coverText(at) << "; at " << atX << ","
                                  << atY << " it would cover " << coverText(cover);
                    atY = c.screen.y + c.screen.height; // one is enough
                    break;
                }
            }
        }
    }
}

} // namespace
} // namespace zel
