#pragma once

#include <array>
#include <cstddef>

namespace zel {

// A rectangle of the global point space (top-left of the main display, y down).
struct CScreenRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The area that two rectangles share.
double coveredArea(const CScreenRect& a, const CScreenRect& b);

// Moves the top-left corner (x, y) of a rectangle of that size onto the screen area, the
// top-left first where the area is too small.
void clampInto(double& x, double& y, double width, double height, const CScreenRect& screen);

// What a dialog's place is chosen among: the screen area that holds it whole, the open windows
// it keeps clear of, each with the frame a window manager put around it, and the button that
// opened it (which closes it again). In place, without memory of its own: a window opens also
// when memory runs short.
struct CDialogSurroundings {
    static constexpr std::size_t kMaxWindows = 16;

    // In this order: the editor, the openers from the dialog's own up (each counted in
    // `openers`), then the editor's other dialogs. Past kMaxWindows, windows are left out.
    void add(const CScreenRect& window) noexcept
    {
        if (windowCount < kMaxWindows)
            windows[windowCount++] = window;
    }

    CScreenRect screen;
    std::array<CScreenRect, kMaxWindows> windows {};
    std::size_t windowCount = 0;
    std::size_t openers = 0;
    CScreenRect button;
    bool hasButton = false;
};

// The top-left corner of a dialog's frame (`width` x `height`) where it opens: where it is,
// (x, y), when it covers none of the windows nor the button there; else the first place beside
// its openers, the editor or the other dialogs (in that order) that covers none of them; else
// the place that hides the least of the windows, each counted by the share of it hidden (the
// editor as any dialog), and of those the one that covers least of the button. Every place but
// the first is wholly on the screen.
void placeDialogFrame(const CDialogSurroundings& around, double width, double height, double& x, double& y);

} // namespace zel
