// The knob's mouse: linear and radial drags, double-click resets, wheel turns, linked knobs
// and the multi-group edit (Alt or Ctrl+Shift).
#include "UI/Controls/Knobs/CKnob.h"

#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/UIParam.h"
#include "UI/Controls/Knobs/CMultiChangeDisplay.h"
#include "UI/Controls/Knobs/CUIParamController.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/UIEventParams.h"

#include <cmath>
#include <numbers>

namespace zel {

bool CKnob::isEnabledForInput() const { return !isDisabledInTree(); }

// Maps the pointer's angle around the knob centre to a value in 0..1 along the arc from zoneStart
// to zoneEnd, which wraps past t = 1. A point in the gap between zoneEnd and zoneStart snaps to
// the nearer end.
double CKnob::valueAtPoint(double x, double y) const
{
    // 0 at the left, 0.25 up, 0.5 right and 0.75 down.
    const double t = std::atan2(y - centre[1], x - centre[0]) / (2.0 * std::numbers::pi) + 0.5;
    const double s = zoneStart;
    const double e = zoneEnd;
    // The gap is where t lies below zoneStart but above zoneEnd, and its upper half is nearer the
    // start, so it gives 0. With zoneStart 0.875 and zoneEnd 0.625, t = 0.8 gives 0 and t = 0.7
    // gives 1.
    if (s > t && t > e)
        return t > (s + e) / 2.0 ? 0.0 : 1.0;
    // The arc is e + 1 - s long. A t below zoneEnd has wrapped, so one turn is added: with the
    // numbers above, t = 0.25 (straight up) gives 0.375 / 0.75 = 0.5.
    if (t < e)
        return (t + 1.0 - s) / (e + 1.0 - s);
    // A t at or past zoneStart has not wrapped: t = 0.9 gives 0.025 / 0.75, about 0.033.
    return (t - s) / (e + 1.0 - s);
}

void CKnob::buildLinkedKnobs()
{
    // The flag is set before the parent check, so the list is built at most once, even when it
    // stays empty for want of a parent.
    if (linkedKnobsBuilt)
        return;
    linkedKnobsBuilt = true;
    CObject* parent = getParent();
    if (!parent)
        return;
    CStringArray parts;
    getAttrString("linked-knob").split(parts, ' ', true, true);
    for (const CString& part : parts) {
        // Each space-separated entry names a knob relative to the parent, completed with
        // ".knob-base". An empty result, or a path back to this knob, is skipped.
        const CString path = parent->getAbsolutePath(part + ".knob-base");
        if (path.isEmpty() || path == getFullName())
            continue;
        auto target = std::make_unique<CTarget<CKnob*>>();
        target->init(this, path, CString(), nullptr, CString());
        target->isRequired = true;
        linkedKnobs.push_back(std::move(target));
    }
}

template <typename Visit>
void CKnob::forEachLinkedKnob(Visit&& visit)
{
    for (const auto& target : linkedKnobs) {
        // Targets that do not resolve are skipped, so a missing linked knob moves nothing.
        if (CKnob* knob = target->resolve())
            visit(*knob);
    }
}

// --- Adjust records

bool CKnob::showsAllChannels()
{
    CParamBridge* bridge = showAllChannelsBridge.resolve();
    CUIParamValues values;
    // Only the bridge's first value counts: 0.5 or more means every channel is shown.
    return bridge && bridge->getValues(0, 0, values) > 0 && values[0] >= 0.5;
}

void CKnob::takeRecord(CAdjustRecord& record, bool onlyCurrent)
{
    // The record is cleared first. With no param, a negative element or no group selector it stays
    // empty, so applyDisplayDelta changes nothing and recordedCurrentValue yields NaN.
    record.groups.clear();
    record.entryGroups.clear();
    record.displayValues.clear();
    CParamGroupSelector* selector = groupSelector.resolve();
    if (!param || element < 0 || !selector)
        return;
    // Groups and display values are read by the same index: without memory for both, neither.
    auto addEntry = [&](std::int32_t group) {
        if (record.entryGroups.add(group)
            && !record.displayValues.add(param->toDisplayValue(0, param->getNormValue(element, group)[0])))
            record.entryGroups.truncate(record.entryGroups.count() - 1);
    };
    // All active groups go in only when every channel is shown and the caller wants more than the
    // current group; groups then lists them for the change gesture. Otherwise only the selected
    // group is recorded and groups stays empty.
    if (!onlyCurrent && showsAllChannels()) {
        CCountedArray<std::int32_t> active;
        selector->getActiveGroups(active);
        for (std::int32_t i = 0; i < active.count(); ++i) {
            addEntry(active[i]);
            (void)record.groups.add(active[i]); // without memory the gesture leaves the group out
        }
        return;
    }
    addEntry(selector->getGroup());
}

void CKnob::applyDisplayDelta(const CAdjustRecord& record, double delta)
{
    if (!param)
        return;
    // Each entry is set from its recorded display value plus delta, not from its present value.
    // Repeated calls during a drag therefore do not add up: delta is the whole change since the
    // record was taken.
    for (std::int32_t i = 0; i < record.entryGroups.count(); ++i) {
        CUIParamValues values;
        values[0] = param->fromDisplayValue(0, record.displayValues[i] + delta);
        param->setNormValue(element, record.entryGroups[i], values);
    }
}

// Reads the element in the param's current group; callers check param first.
double CKnob::currentDisplayValue() { return param->toDisplayValue(0, param->getNormValue(element)[0]); }

double CKnob::recordedCurrentValue(const CAdjustRecord& record)
{
    for (std::int32_t i = 0; i < record.entryGroups.count(); ++i) {
        if (record.entryGroups[i] == param->getGroup())
            return record.displayValues[i];
    }
    // NaN when the current group was not recorded; onMouseMove then keeps its delta at 0.
    return std::nan("");
}

// --- Edits

void CKnob::startEdit(bool forceLinear, bool doubleClick, bool alt, CKnob* leading, bool useAxis, bool axis,
                      double x, double y)
{
    // A knob driven by a leading knob starts even when disabled, so it still follows its link.
    if ((!leading && !isEnabledForInput()) || element < 0 || !controller)
        return;
    // A double-click resets the element and starts no edit, so editMode stays idle and no link
    // follows.
    if (doubleClick) {
        controller->resetElements(std::uint32_t(element), 1);
        return;
    }
    // With alt the record covers every shown group. These display values are the base that every
    // later delta is added to.
    takeRecord(pressRecord, !alt);
    // The view's position at the press, so that endEdit can shift the drag start by however far
    // the knob moved.
    pressViewPos[0] = getLastTotal().x;
    pressViewPos[1] = getLastTotal().y;
    CGlobalSettings* settings = globalSettings.resolve();
    // Radial is chosen only when the caller allows it and the global setting asks for it; the
    // value jumps at once to the pointer's angle.
    if (!forceLinear && settings && settings->getRadialKnobMode()) {
        editMode = kRadial;
        controller->beginEdit(CUIParamController::kAbsolute, std::uint32_t(element), 1, nullptr, useAxis, axis);
        controller->setAllValues(valueAtPoint(x, y));
    } else {
        // A linked knob's linear edit is given the leading knob's controller.
        editMode = kLinear;
        controller->beginEdit(CUIParamController::kShift, std::uint32_t(element), 1,
                              leading ? leading->controller : nullptr, useAxis, axis);
    }
    linkedDrag = false;
    lastDragInversion = false;
    buildLinkedKnobs();
}

void CKnob::endEdit()
{
    editMode = kIdle;
    if (controller) {
        // The cursor comes back where it was pressed, also on a knob that moved meanwhile.
        const CLayoutRect& total = getLastTotal();
        controller->getDragInfo().shiftStart(total.x - pressViewPos[0], total.y - pressViewPos[1]);
        controller->endEdit();
    }
    // The readout is refreshed once the edit closes; an error is shown as a message instead of
    // being returned.
    showErrorMessage("A knob could not show its value after a drag; it shows it at its next change.",
                     onUIParamValues(param, 0, 0));
    // Only a knob running a linked drag closes linked edits. A linked knob's own linkedDrag was
    // cleared in startEdit, so its endEdit goes no further.
    if (linkedDrag) {
        forEachLinkedKnob([](CKnob& knob) { knob.endEdit(); });
        linkedDrag = false;
        lastDragInversion = false;
    }
}

void CKnob::setLinkedDrag(bool ctrl, bool alt, double x, double y)
{
    // On the rising edge the record is taken again, so the linked knobs move by the change from
    // this moment on, not from the press.
    if (ctrl && !linkedDrag) {
        linkedDrag = true;
        takeRecord(pressRecord, !alt);
        const bool linear = editMode == kLinear;
        // The linked knobs start with this knob as leader. They are forced linear when this edit
        // is linear, and otherwise go radial if the setting asks for it.
        forEachLinkedKnob([&](CKnob& knob) { knob.startEdit(linear, false, alt, this, false, false, x, y); });
    } else if (!ctrl && linkedDrag) {
        forEachLinkedKnob([](CKnob& knob) { knob.endEdit(); });
        linkedDrag = false;
    }
}

// --- Multi-change display

CError* CKnob::showMultiChange(bool alt)
{
    CMultiChangeDisplay* display = multiChangeDisplay.resolve();
    if (!display)
        return nullptr;
    CError* error = nullptr;
    // The offset is set only when showing, and its value depends on whether knob labels are shown.
    if (alt) {
        CGlobalSettings* settings = globalSettings.resolve();
        error = display->setAttrDouble(CString("offset-y"), settings && settings->getShowKnobLabels() ? -62.0 : -50.0,
                                       true);
    }
    if (!error)
        error = display->setShown(alt);
    if (!error)
        error = display->updateItems();
    return error;
}

CError* CKnob::updateMultiChangeItems()
{
    if (CMultiChangeDisplay* display = multiChangeDisplay.resolve())
        return display->updateItems();
    return nullptr;
}

// --- Mouse

CError* CKnob::pressAt(CAttrMap& params, bool rightButton)
{
    if (!isEnabledForInput())
        return nullptr;
    const double x = getEventParamDouble(params, "x");
    const double y = getEventParamDouble(params, "y");
    const bool doubleClick = getEventParamBool(params, "is-double-click");
    const bool fromMeter = getEventParamBool(params, "is-from-level-meter");
    const EEveryGroupKeys groupKeys = everyGroupKeys(params);
    // With Ctrl+Shift, Ctrl asks for every group rather than for a link, so it does not count as
    // Ctrl at the press.
    ctrlShiftAllGroups = groupKeys == EEveryGroupKeys::kCtrlShift;
    ctrlAtPress = getEventParamBool(params, "is-ctrl") && !ctrlShiftAllGroups;
    bool alt = groupKeys != EEveryGroupKeys::kNone;
    // Every group moves only where the parameter has groups.
    if (param && param->isActive() && param->getBridge() && param->getBridge()->isSingleGroup())
        alt = false;
    const double distance = std::hypot(x - centre[0], y - centre[1]);
    // Inside the inner radius, or coming from a level meter, the drag is forced linear, and a
    // meter also passes its axis. Between the inner and outer radius a radial drag is allowed;
    // beyond the outer radius nothing starts.
    if (distance < innerRadius || fromMeter)
        startEdit(true, doubleClick, alt, nullptr, fromMeter, getEventParamBool(params, "is-level-meter-vertical"), x, y);
    else if (distance < outerRadius)
        startEdit(false, doubleClick, alt, nullptr, false, false, x, y);
    // Links follow only an edit that started: a reset or a miss moves nothing along.
    if (editMode != kIdle)
        setLinkedDrag(rightButton || ctrlAtPress, alt, x, y);
    // The multi-change display shows only for an every-group edit that actually started, and is
    // hidden otherwise.
    if (CError* error = showMultiChange(alt && editMode != kIdle))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::onMousePress(CAttrMap& params) { return pressAt(params, false); }

CError* CKnob::onMousePressR(CAttrMap& params) { return pressAt(params, true); }

CError* CKnob::onMouseMove(CAttrMap& params)
{
    if (!isEnabledForInput())
        return nullptr;
    const double x = getEventParamDouble(params, "x");
    const double y = getEventParamDouble(params, "y");
    const bool fromMeter = getEventParamBool(params, "is-from-level-meter");
    const bool inside = std::hypot(x - centre[0], y - centre[1]) < outerRadius;
    // Hover stays on during an edit, even after the pointer leaves the knob, so the glow holds for
    // the whole drag.
    if (CError* error = setHover(inside || fromMeter || editMode != kIdle))
        return addError(error, ZEL_HERE, getFullName());
    if (editMode == kIdle)
        return nullptr;

    const std::int32_t button = getEventParamInt(params, "button", 0);
    // The button is given as a character code.
    const bool rightDrag = button == 'R';
    const bool shift = getEventParamBool(params, "is-shift") && !ctrlShiftAllGroups;
    const bool ctrl = getEventParamBool(params, "is-ctrl") && !ctrlShiftAllGroups;
    // Fine steps come with Shift, or with both buttons held.
    const bool fine = shift || (button == 'L' && getEventParamBool(params, "is-button-r"))
                      || (rightDrag && getEventParamBool(params, "is-button-l"));
    const bool linkWanted = rightDrag || ctrl;
    // A right drag moves linked knobs the opposite way when "is-link-inversed" and Ctrl at the
    // press differ, so Ctrl at the press flips the configured direction.
    const bool linkInversion = rightDrag && isLinkInversed != ctrlAtPress;
    bool dragInversion = false;
    // From a level meter, a vertical meter inverts the drag when the meter is inverse, and a
    // horizontal one when it is not.
    if (fromMeter) {
        const bool inverse = getEventParamBool(params, "is-level-meter-inverse");
        dragInversion = getEventParamBool(params, "is-level-meter-vertical") ? inverse : !inverse;
    }
    const bool multiGroup = controller->isMultiGroupEnabled;
    // When the inversion changes, the linked edits are closed and started again, which also
    // retakes the record. The call after this block ends them again if no link is wanted.
    if (dragInversion != lastDragInversion) {
        // The linked knobs start again from where they stand, in the new direction.
        if (linkedDrag)
            forEachLinkedKnob([](CKnob& knob) { knob.endEdit(); });
        linkedDrag = false;
        setLinkedDrag(true, multiGroup, x, y);
        lastDragInversion = dragInversion;
    }
    // multiGroup takes the place of alt, so with a multi-group controller the record covers every
    // shown group.
    setLinkedDrag(linkWanted, multiGroup, x, y);

    if (CMultiChangeDisplay* own = multiChangeDisplay.resolve()) {
        // A linked knob's display shows only while this one shows and the link is active.
        const bool showLinked = own->isShownNow() && linkedDrag;
        CError* error = nullptr;
        forEachLinkedKnob([&](CKnob& knob) {
            if (CMultiChangeDisplay* display = knob.multiChangeDisplay.resolve(); display && !error)
                error = display->setShown(showLinked);
        });
        if (error)
            return addError(error, ZEL_HERE, getFullName());
    }

    if (editMode == kRadial)
        controller->setAllValues(valueAtPoint(x, y));
    else
        controller->applyDrag(fine, dragInversion, !linkedDrag);

    double delta = 0.0;
    if (param) {
        // delta is the change in the current group's display value since the record: recorded 2
        // and now 5 give 3.
        const double recorded = recordedCurrentValue(pressRecord);
        if (!std::isnan(recorded))
            delta = currentDisplayValue() - recorded;
    }
    // With a multi-group controller, every recorded group gets the same display change.
    if (multiGroup)
        applyDisplayDelta(pressRecord, delta);
    if (linkedDrag) {
        // A linked knob moves by the same display change from its own record: with delta 3, a
        // recorded 5 goes to 8, or to 2 when inverted.
        const double linkedDelta = linkInversion ? -delta : delta;
        forEachLinkedKnob([&](CKnob& knob) {
            // Each linked param is handed to this knob's controller before the linked knob is set.
            if (knob.param)
                controller->addLinkedParam(knob.param);
            knob.applyDisplayDelta(knob.pressRecord, linkedDelta);
        });
    }

    // The first error stops the remaining display updates.
    CError* error = updateMultiChangeItems();
    forEachLinkedKnob([&](CKnob& knob) {
        if (!error)
            error = knob.updateMultiChangeItems();
    });
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::onMouseRelease(CAttrMap&)
{
    // An edit that runs is always closed, even on a knob disabled meanwhile: its change
    // gesture and undo entry must not stay open.
    if (editMode == kIdle && !isEnabledForInput())
        return nullptr;
    if (editMode != kIdle)
        endEdit();
    CError* error = nullptr;
    // Every display shown during the drag, this knob's own and the linked ones, is hidden; the
    // first error stops the rest.
    if (CMultiChangeDisplay* display = multiChangeDisplay.resolve())
        error = display->setShown(false);
    forEachLinkedKnob([&](CKnob& knob) {
        if (CMultiChangeDisplay* display = knob.multiChangeDisplay.resolve(); display && !error)
            error = display->setShown(false);
    });
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::onMouseReleaseR(CAttrMap& params) { return onMouseRelease(params); }

CError* CKnob::onMouseWheel(CAttrMap& params)
{
    if (!isEnabledForInput() || element < 0 || !controller)
        return nullptr;
    const bool fine = getEventParamBool(params, "is-shift");
    const double delta = getEventParamDouble(params, "delta");
    controller->applyWheel(std::uint32_t(element), 1, fine, delta);
    // Built here too, since a wheel turn can come before any press or hover.
    buildLinkedKnobs();
    // Linked knobs turn the same way, whatever the link's direction.
    if (getEventParamBool(params, "is-ctrl")) {
        forEachLinkedKnob([&](CKnob& knob) {
            if (knob.controller)
                knob.controller->applyWheel(std::uint32_t(element), 1, fine, delta);
        });
    }
    return nullptr;
}

CError* CKnob::onMouseEnter()
{
    if (CError* error = CView::onMouseEnter())
        return addError(error, ZEL_HERE, getFullName());
    // An enabled knob builds its link list on entering; a disabled one drops its hover.
    if (isEnabledForInput()) {
        buildLinkedKnobs();
        return nullptr;
    }
    if (CError* error = setHover(false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::onMouseExit()
{
    if (CError* error = CView::onMouseExit())
        return addError(error, ZEL_HERE, getFullName());
    CError* error = setHover(false);
    // The labels are updated after the hover is cleared, so they follow the new hover state.
    if (!error)
        error = updateLabels();
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    if (isEnabledForInput())
        buildLinkedKnobs();
    return nullptr;
}

CError* CKnob::onAdjustValue(CAttrMap& params)
{
    if (!isEnabledForInput() || !param || !param->isActive())
        return nullptr;
    const CAttrValue* text = params.get("delta");
    bool ok = false;
    // The delta arrives as text. Text that does not parse, or a zero delta, changes nothing.
    const double delta = text ? text->getString().toDouble(&ok) : 0.0;
    if (!ok || delta == 0.0)
        return nullptr;
    CAdjustRecord record;
    // The record covers every group when all channels are shown, and its groups are the ones
    // handed to the change gesture.
    takeRecord(record, false);
    param->beginChange(false, -1, &record.groups, false);
    // The sign is flipped: a "delta" of 2 lowers the display value by 2.
    applyDisplayDelta(record, -delta);
    param->endChange(false);
    return nullptr;
}

} // namespace zel
