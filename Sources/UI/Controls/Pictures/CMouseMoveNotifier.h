#pragma once

#include "Core/Target.h"
#include "UI/Views/View.h"

namespace zel {

// "ui:mouse-move-notifier": an invisible view over another that relays every mouse event it
// receives to its parent view under the event's own name ("is-send-to-parent") and to a target
// view ("target-view") under the name configured for that event (an empty name relays
// nothing). The description uses it to make a label part of a button, or to tell a knob that
// the pointer is over its readout. Its settings are read once, in init. Main thread only.
class CMouseMoveNotifier : public CView {
public:
    static CObject* create() { return new CMouseMoveNotifier(); }

    CError* init() override;

    CError* onMouseCancel() override;
    CError* onMouseCancelR() override;
    CError* onMouseEnter() override;
    CError* onMouseEnterTop() override;
    CError* onMouseExit() override;
    CError* onMouseExitTop() override;
    CError* onMouseTopExit() override;
    CError* onMouseMove(CAttrMap& params) override;
    CError* onMousePress(CAttrMap& params) override;
    CError* onMousePressR(CAttrMap& params) override;
    CError* onMouseRelease(CAttrMap& params) override;
    CError* onMouseReleaseR(CAttrMap& params) override;
    CError* onMouseWheel(CAttrMap& params) override;
    CError* onMouseXbuttonPress(CAttrMap& params) override;
    CError* onMouseXbuttonRelease(CAttrMap& params) override;

private:
    enum Relay {
        kCancel, kCancelR, kEnter, kEnterTop, kExit, kExitTop, kMove, kPress, kPressR, kRelease, kReleaseR,
        kTopExit, kWheel, kXbuttonPress, kXbuttonRelease, kRelayCount
    };

    // Raises the event on the parent, then its configured name on the target; the first error
    // stops. Events without parameters pass null.
    CError* relay(Relay which, CAttrMap* params);

    CString eventNames[kRelayCount];
    CView* sendTo = nullptr;
    CTarget<CView*> targetView;
};

} // namespace zel
