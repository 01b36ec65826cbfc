#pragma once

#include "Core/Object.h"

namespace zel {

class CViewBaseState;

// "ui:view-command": an action bound to an event of its parent view ("on-event"): raise an
// event on targets, set, unset or toggle states, set or toggle an attribute, or reset a
// shared attribute, optionally only in a given state. Its attributes are read when it runs,
// except "on-event", read at init and at detach.
class CViewCommand : public CObject {
public:
    static CObject* create() { return new CViewCommand(); }

    [[nodiscard]] CError* init() override;
    void detachFromParent() override;

    // One run for the view's event; params are the triggering event's, or null.
    [[nodiscard]] CError* run(CViewBaseState& view, const CString& eventName, CAttrMap* params);

private:
    [[nodiscard]] CError* raiseEvent(CViewBaseState& view, const CString& eventName, CAttrMap* params);
    [[nodiscard]] CError* buildParams(CViewBaseState& view, CAttrMap& out);
    [[nodiscard]] CError* changeAttributes(CViewBaseState& view);

    CViewBaseState* view = nullptr;
};

} // namespace zel
