#include "UI/Views/DialogPlacement.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace zel {

namespace {

// Between a dialog and a window it is placed beside.
constexpr double kDialogGap = 8.0;

// What a place of a dialog covers: of each window it keeps clear of, the share of that window
// it hides, added up, then of the button that opened it. Every window weighs alike whatever its
// size: a sliver of the editor weighs less than most of a dialog, and a small dialog hidden whole
// as much as the editor hidden whole.
struct CCover {
    double shares = 0.0;
    double button = 0.0;

    bool operator<(const CCover& other) const noexcept
    {
        // Places that hide equal shares add them up in different orders.
        constexpr double kSameShares = 1e-9;
        if (std::abs(shares - other.shares) > kSameShares)
            return shares < other.shares;
        return button < other.button;
    }
    bool isNone() const noexcept { return shares <= 0.0 && button <= 0.0; }
};

// The places along one axis of the screen where a dialog of `size` may cover least.
struct CEdgePlaces {
    static constexpr std::size_t kMax = 6 * (CDialogSurroundings::kMaxWindows + 1) + 2;

    // Its edges on the edges of a span from `start`, `length` long, and a gap beside it.
    void addBeside(double start, double length, double size) noexcept
    {
        for (const double at : { start - kDialogGap - size, start - size, start, start + length - size,
                                 start + length, start + length + kDialogGap })
            add(at);
    }
    // Against either end of the screen.
    void addScreen(double start, double length, double size) noexcept
    {
        add(start);
        add(start + length - size);
    }
    void add(double at) noexcept
    {
        if (count < kMax)
            places[count++] = at;
    }

    std::array<double, kMax> places {};
    std::size_t count = 0;
};

} // namespace

double coveredArea(const CScreenRect& a, const CScreenRect& b)
{
    const double across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return across > 0.0 && down > 0.0 ? across * down : 0.0;
}

void clampInto(double& x, double& y, double width, double height, const CScreenRect& screen)
{
    x = std::max(std::min(x, screen.x + screen.width - width), screen.x);
    y = std::max(std::min(y, screen.y + screen.height - height), screen.y);
}

void placeDialogFrame(const CDialogSurroundings& around, double width, double height, double& x, double& y)
{
    const auto covered = [&](double atX, double atY) {
        const CScreenRect place { atX, atY, width, height };
        CCover cover;
        for (std::size_t i = 0; i < around.windowCount; ++i) {
            const CScreenRect& window = around.windows[i];
            if (const double area = window.width * window.height; area > 0.0)
                cover.shares += coveredArea(place, window) / area;
        }
        cover.button = around.hasButton ? coveredArea(place, around.button) : 0.0;
        return cover;
    };
    CCover least = covered(x, y);
    if (least.isNone())
        return;
    const auto take = [&](double atX, double atY) {
        clampInto(atX, atY, width, height, around.screen);
        const CCover cover = covered(atX, atY);
        if (!(cover < least))
            return false;
        x = atX;
        y = atY;
        least = cover;
        return least.isNone();
    };
    // Beside a window: below or above it (centred on it, then at either side), right or left of
    // it (level with its top, then with its bottom). True once a place covers nothing.
    const auto placeBeside = [&](const CScreenRect& r) {
        const double centred = r.x + (r.width - width) * 0.5;
        const double below = r.y + r.height + kDialogGap;
        const double above = r.y - kDialogGap - height;
        const double right = r.x + r.width + kDialogGap;
        const double left = r.x - kDialogGap - width;
        const double bottomLevel = r.y + r.height - height;
        const std::pair<double, double> beside[] = {
            { centred, below },   { centred, above },           { right, r.y },
            { left, r.y },        { r.x, below },               { r.x + r.width - width, below },
            { r.x, above },       { r.x + r.width - width, above }, { right, bottomLevel },
            { left, bottomLevel },
        };
        return std::any_of(std::begin(beside), std::end(beside), [&](const auto& at) { return take(at.first, at.second); });
    };
    // Beside the opener, then beside each window further up, then the editor, then the other
    // dialogs of the editor.
    const std::size_t firstOther = std::min(around.windowCount, 1 + around.openers);
    for (std::size_t i = 1; i < firstOther; ++i) {
        if (placeBeside(around.windows[i]))
            return;
    }
    if (around.windowCount > 0 && placeBeside(around.windows[0]))
        return;
    for (std::size_t i = firstOther; i < around.windowCount; ++i) {
        if (placeBeside(around.windows[i]))
            return;
    }
    // No place beside them covers nothing: the place on the screen that covers least. What a
    // place covers changes by straight lines between the places where one of its edges meets
    // an edge of a window (or keeps the gap beside it) or of the screen, so the least is at one
    // of those.
    CEdgePlaces across;
    CEdgePlaces down;
    const auto addEdges = [&](const CScreenRect& r) {
        across.addBeside(r.x, r.width, width);
        down.addBeside(r.y, r.height, height);
    };
    for (std::size_t i = 0; i < around.windowCount; ++i)
        addEdges(around.windows[i]);
    if (around.hasButton)
        addEdges(around.button);
    across.addScreen(around.screen.x, around.screen.width, width);
    down.addScreen(around.screen.y, around.screen.height, height);
    for (std::size_t i = 0; i < across.count; ++i) {
        for (std::size_t j = 0; j < down.count; ++j) {
            if (take(across.places[i], down.places[j]))
                return;
        }
    }
}

} // namespace zel
