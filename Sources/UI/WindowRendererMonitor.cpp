/*
 * Finds the display that holds a point given in pointer space and returns that display's visible
 * area in the same space; it returns false, with the rectangle untouched, when no display holds
 * the point.
 */
#include "UI/WindowRenderer.h"

#include "Platform/Platform.h"

namespace zel {

bool CWindowRenderer::getMonitorRect(CPlatformPoint point, CPlatformRect& rect) const
{
    // Screens are given bottom-up from the main screen; the pointer space runs top-down.
    const CPlatform& platform = CPlatform::get();
    const double mainHeight = platform.mainDisplayBounds().height;
    for (std::int32_t i = 0; i < platform.screenCount(); ++i) {
        const CPlatformScreen screen = platform.screen(i);
        // Main height 900, a screen at y 900 and 1080 high: its top is 900 - 1980 = -1080, above
        // the main screen.
        const CPlatformRect frame { screen.frame.x, mainHeight - (screen.frame.y + screen.frame.height),
                                    screen.frame.width, screen.frame.height };
        if (!frame.contains(point))
            continue;
        const CPlatformRect& visible = screen.visibleFrame;
        rect = { visible.x, mainHeight - (visible.y + visible.height), visible.width, visible.height };
        return true;
    }
    return false;
}

} // namespace zel
