/*
 * Relays a view's mouse events to its parent view and to a target view. init caches the parent,
 * when relaying to it is asked for and it is a view, and caches the target's event name for each
 * event. Each mouse handler maps to one Relay index, and relay raises the event on both receivers.
 * kRelayNames and the Relay enum are indexed alike, so their orders must stay matched.
 */
#include "UI/Controls/Pictures/CMouseMoveNotifier.h"

namespace zel {

namespace {

// The view's own event and the attribute that names its relay, in the order of Relay.
struct CRelayName {
    // The name raised on the parent view.
    const char* event;
    // The attribute that init reads for the name raised on the target view.
    const char* attr;
};

// Entry i serves Relay value i, with kRelayCount entries in all; an entry out of place would raise
// or configure the wrong event.
constexpr CRelayName kRelayNames[] = {
    { "mouse-cancel", "mouse-cancel-event" },
    { "mouse-cancel-r", "mouse-cancel-r-event" },
    { "mouse-enter", "mouse-enter-event" },
    { "mouse-enter-top", "mouse-enter-top-event" },
    { "mouse-exit", "mouse-exit-event" },
    { "mouse-exit-top", "mouse-exit-top-event" },
    { "mouse-move", "mouse-move-event" },
    { "mouse-press", "mouse-press-event" },
    { "mouse-press-r", "mouse-press-r-event" },
    { "mouse-release", "mouse-release-event" },
    { "mouse-release-r", "mouse-release-r-event" },
    { "mouse-top-exit", "mouse-top-exit-event" },
    { "mouse-wheel", "mouse-wheel-event" },
    { "mouse-xbutton-press", "mouse-xbutton-press-event" },
    { "mouse-xbutton-release", "mouse-xbutton-release-event" },
};

// Null params raise the parameterless form of the event.
[[nodiscard]] CError* raise(CObject& receiver, const CString& name, CAttrMap* params)
{
    return params ? receiver.runEvent(name, *params) : receiver.runEvent(name);
}

} // namespace

CError* CMouseMoveNotifier::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    // The dynamic_cast yields null when the parent is not a view, and that turns the parent relay
    // off.
    sendTo = getAttrBool("is-send-to-parent") ? dynamic_cast<CView*>(getParent()) : nullptr;
    for (std::int32_t i = 0; i < kRelayCount; ++i)
        eventNames[i] = getAttrString(kRelayNames[i].attr);
    // The target is kept as the "target-view" path and resolved only when an event is relayed.
    targetView.init(this, CString(), CString(), nullptr, CString("target-view"));
    return nullptr;
}

// Moves, wheels and enter or exit relays alone never claim presses. A target path with one of the
// four click events named does, as do a parent relay and the base view.
bool CMouseMoveNotifier::takesPresses() const
{
    if (sendTo || CView::takesPresses())
        return true;
    if (targetView.getPath().isEmpty())
        return false;
    for (const Relay click : { kPress, kPressR, kRelease, kReleaseR }) {
        if (!eventNames[click].isEmpty())
            return true;
    }
    return false;
}

// The parent is raised first, and an error there returns before the target sees the event.
CError* CMouseMoveNotifier::relay(Relay which, CAttrMap* params)
{
    if (sendTo) {
        if (CError* error = raise(*sendTo, CString(kRelayNames[which].event), params))
            return addError(error, ZEL_HERE, getFullName());
    }
    const CString& name = eventNames[which];
    // With no configured name or no target path, only the parent relay happens.
    if (name.isEmpty() || targetView.getPath().isEmpty())
        return nullptr;
    // A path that does not resolve relays nothing and is no error.
    if (CView* target = targetView.resolve()) {
        if (CError* error = raise(*target, name, params))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// Parameterless events pass null down to raise.
CError* CMouseMoveNotifier::onMouseCancel() { return relay(kCancel, nullptr); }
CError* CMouseMoveNotifier::onMouseCancelR() { return relay(kCancelR, nullptr); }
CError* CMouseMoveNotifier::onMouseEnter() { return relay(kEnter, nullptr); }
CError* CMouseMoveNotifier::onMouseEnterTop() { return relay(kEnterTop, nullptr); }
CError* CMouseMoveNotifier::onMouseExit() { return relay(kExit, nullptr); }
CError* CMouseMoveNotifier::onMouseExitTop() { return relay(kExitTop, nullptr); }
CError* CMouseMoveNotifier::onMouseTopExit() { return relay(kTopExit, nullptr); }
CError* CMouseMoveNotifier::onMouseMove(CAttrMap& params) { return relay(kMove, &params); }
CError* CMouseMoveNotifier::onMousePress(CAttrMap& params) { return relay(kPress, &params); }
CError* CMouseMoveNotifier::onMousePressR(CAttrMap& params) { return relay(kPressR, &params); }
CError* CMouseMoveNotifier::onMouseRelease(CAttrMap& params) { return relay(kRelease, &params); }
CError* CMouseMoveNotifier::onMouseReleaseR(CAttrMap& params) { return relay(kReleaseR, &params); }
CError* CMouseMoveNotifier::onMouseWheel(CAttrMap& params) { return relay(kWheel, &params); }
CError* CMouseMoveNotifier::onMouseXbuttonPress(CAttrMap& params) { return relay(kXbuttonPress, &params); }
CError* CMouseMoveNotifier::onMouseXbuttonRelease(CAttrMap& params) { return relay(kXbuttonRelease, &params); }

} // namespace zel
