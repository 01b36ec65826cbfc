/*
 * Maps device positions to the ones the program sees after it warps the pointer: warp records a
 * warp, follow judges the first motion off the target, and seen adds the shift that endDrag
 * clears.
 */
#include "Platform/X11/X11PointerWarps.h"

namespace zel {

namespace {

double squaredDistance(CPlatformPoint a, CPlatformPoint b) noexcept
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

} // namespace

bool CX11PointerWarps::warp(CPlatformPoint device, CPlatformPoint target) noexcept
{
    if (undoing) {
        shift = { target.x - device.x, target.y - device.y };
        return false;
    }
    from = device;
    to = target;
    pending = true;
    return true;
}

CPlatformPoint CX11PointerWarps::follow(CPlatformPoint device, bool dragging) noexcept
{
    // The warp's own motion lands on its target and tells nothing yet.
    if (pending && (device.x != to.x || device.y != to.y)) {
        pending = false;
        // If the warp went from (100,100) to (500,100), a drag motion at (110,100) is 10 from
        // `from` and 390 from `to`, so shift becomes (400,0) and the motion is seen at (510,100).
        if (dragging && squaredDistance(device, from) < squaredDistance(device, to)) {
            undoing = true;
            shift = { to.x - from.x, to.y - from.y };
        }
    }
    return seen(device);
}

CPlatformPoint CX11PointerWarps::seen(CPlatformPoint device) const noexcept
{
    return { device.x + shift.x, device.y + shift.y };
}

void CX11PointerWarps::endDrag() noexcept
{
    shift = {};
    undoing = false;
}

} // namespace zel
