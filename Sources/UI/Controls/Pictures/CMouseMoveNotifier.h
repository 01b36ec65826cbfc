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

    [[nodiscard]] CError* init() override;

    // Only while it relays a click: over a readout it passes presses on to the readout.
    bool takesPresses() const override;
    [[nodiscard]] CError* onMouseCancel() override;
    [[nodiscard]] CError* onMouseCancelR() override;
    [[nodiscard]] CError* onMouseEnter() override;
    [[nodiscard]] CError* onMouseEnterTop() override;
    [[nodiscard]] CError* onMouseExit() override;
    [[nodiscard]] CError* onMouseExitTop() override;
    [[nodiscard]] CError* onMouseTopExit() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& params) override;
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMousePressR(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseReleaseR(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseWheel(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseXbuttonPress(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseXbuttonRelease(CAttrMap& params) override;

private:
    enum Relay {
        kCancel, kCancelR, kEnter, kEnterTop, kExit, kExitTop, kMove, kPress, kPressR, kRelease, kReleaseR,
        kTopExit, kWheel, kXbuttonPress, kXbuttonRelease, kRelayCount
    };

    // Raises the event on the parent, then its configured name on the target; the first error
    // stops. Events without parameters pass null.
    [[nodiscard]] CError* relay(Relay which, CAttrMap* params);

    CString eventNames[kRelayCount];
    CView* sendTo = nullptr;
    CTarget<CView*> targetView;
};

} // namespace zel
