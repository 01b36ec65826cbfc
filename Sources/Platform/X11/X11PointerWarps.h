#pragma once

#include "Platform/PlatformTypes.h"

namespace zel {

// Where the program sees the pointer after it warped it. A relative device (a mouse) moves on
// from the warp's target; an absolute one (a tablet, a remote desktop's viewer) puts the
// pointer back where the device is, and that jump is no movement of the user's. The first
// motion after a warp tells them apart: one that lands nearer where the pointer was than
// where it was warped to comes from a device that undid the warp. For the rest of that drag
// its positions are seen shifted by the warp, so the drag goes on from the target by what the
// device itself moved, and further warps only shift them again (the device would undo them).
// Points are root coordinates.
class CX11PointerWarps {
public:
    // A warp from the device's position to `target`, as the program sees it. False when the
    // server's pointer stays where it is: the drag's device undoes warps.
    bool warp(CPlatformPoint device, CPlatformPoint target) noexcept;
    // The device's position of a pointer event as the program sees it. A motion with a button
    // held (`dragging`) may be the device undoing the last warp.
    CPlatformPoint follow(CPlatformPoint device, bool dragging) noexcept;
    // The same without an event: what a poll of the pointer answers.
    CPlatformPoint seen(CPlatformPoint device) const noexcept;
    // Every button is up: the drag is over, and positions are the device's again.
    void endDrag() noexcept;

private:
    CPlatformPoint from;  // where the device was at the last warp
    CPlatformPoint to;    // where it was warped to
    CPlatformPoint shift; // added to the device's positions
    bool pending = false; // no motion has told yet whether the device followed the warp
    bool undoing = false; // the drag's device puts the pointer back
};

} // namespace zel
