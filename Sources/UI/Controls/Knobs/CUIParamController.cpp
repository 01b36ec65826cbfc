/*
 * Turns the gestures of a parameter control into normalised writes on one proxy's elements.
 * beginEdit resolves the referenced objects, records each element's start value, the scaling
 * centre and the drag factor. applyDrag and setAllValues then either write at once through
 * openChangeGroup and writeValue, or park values in pendingValues for the refresh timer's tick.
 * endEdit flushes those values, closes the change group and commits the undo group. The wheel,
 * scale and reset gestures stand alone and open and close their own change.
 */
#include "UI/Controls/Knobs/CUIParamController.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamInfo.h"
#include "Core/ObjectLookup.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Knobs/CControlSurfaceExtern.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/UIEventParams.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// A reference of the description to a part that is not there.
constexpr const char* kPartMissing = "A control refers to a part of the editor that does not exist; it works without it.";

} // namespace

// The base class registers first; then "update-fps" and every gesture event are routed to the
// handlers below.
void CUIParamController::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "update-fps", CUIParamController, attrUpdateFps);
    ZEL_EVENT_HANDLER_PARAMS(info, "start-scale", CUIParamController, onStartScale);
    ZEL_EVENT_HANDLER_PARAMS(info, "advance-scale", CUIParamController, onAdvanceScale);
    ZEL_EVENT_HANDLER(info, "finish-scale", CUIParamController, onFinishScale);
    ZEL_EVENT_HANDLER_PARAMS(info, "start-shift", CUIParamController, onStartShift);
    ZEL_EVENT_HANDLER_PARAMS(info, "advance-shift", CUIParamController, onAdvanceShift);
    ZEL_EVENT_HANDLER(info, "finish-shift", CUIParamController, onFinishShift);
    ZEL_EVENT_HANDLER_PARAMS(info, "scale", CUIParamController, onScale);
    ZEL_EVENT_HANDLER(info, "update-timer", CUIParamController, onUpdateTimer);
}

// "ui.global-settings" is the only required reference; the forced master and the interface client
// stay optional.
CError* CUIParamController::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    isVertical = getAttrBool("is-vertical");
    isAxisZero = getAttrBool("is-axis-zero");
    isParamMinMaxEnabled = getAttrBool("is-param-min-max-enabled");
    useFirstElementReset = getAttrBool("use-first-element-reset");
    sensitivity = getAttrDouble("sensitivity");
    forcedMaster.init(this, CString(), CString(), nullptr, CString("forced-master-controller"));
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.isRequired = true;
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    // Without a client the controller still edits, each write as the proxy's own entry.
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) {
        undoGroup.init(client);
        hasUndoGroup = true;
    }
    return nullptr;
}

// The flag is cleared with the detach, so later edits no longer add proxies to the detached group.
void CUIParamController::detachListeners()
{
    undoGroup.detach();
    hasUndoGroup = false;
    CView::detachListeners();
}

// The flag is set before the lookup, so a missing readout is reported once and not on every drag
// step.
void CUIParamController::resolveScaleReadout()
{
    if (scaleReadoutLooked)
        return;
    scaleReadoutLooked = true;
    if (!getAttrString("scale-readout").isEmpty())
        showErrorMessage(kPartMissing, findObjectByAttr(scaleReadout, CString("scale-readout"), false));
}

CGlobalSettings* CUIParamController::settings() { return globalSettings.resolve(); }

CUIParam* CUIParamController::getParam()
{
    resolveReferences();
    return param;
}

// Each reference is looked up only while it is still null, so a missing one is tried again on
// every later gesture. Every gesture returns early when this gives false.
bool CUIParamController::resolveReferences()
{
    auto lookUp = [this](auto*& out, const char* attr) {
        if (!out && !getAttrString(attr).isEmpty())
            showErrorMessage(kPartMissing, findObjectByAttr(out, CString(attr), true));
    };
    if (!controlSurface) {
        lookUp(controlSurface, "control-surface");
        // The surface paces the writes from now on; the own "update-fps" no longer counts.
        if (controlSurface)
            showErrorMessage("A control could not take the refresh rate of the editor; it keeps its own.",
                             setRefreshRate(controlSurface->getAttrInt("update-fps")));
    }
    if (!param) {
        lookUp(param, "ui-param");
        // A proxy with two values per element edits its second value (index 1); one with one or
        // three values edits index 0.
        if (param)
            valueIndex = param->getValueCount() == 2 ? 1 : 0;
    }
    lookUp(countParam, "ui-param-count");
    return param != nullptr;
}

// The count proxy's first value is rounded, so 3.6 gives 4 elements. Without a count proxy, param
// must already be resolved.
std::int32_t CUIParamController::defaultCount()
{
    if (countParam)
        return std::int32_t(std::round(countParam->getValue(0)[0]));
    return param->getElementCount();
}

// The range is kept only when both parts are explicit. The events pass -1, which cast to uint32
// equals kNone, so they edit elements 0 to defaultCount()-1.
void CUIParamController::settleRange(std::uint32_t& first, std::int32_t& count)
{
    if (first != kNone && count != -1)
        return;
    first = 0;
    count = defaultCount();
}

double CUIParamController::scaleCentre()
{
    const CAttrValue* own = param->getAttrs().get("is-axis-zero");
    if (own ? own->getBool() : isAxisZero) {
        CParamBridge* bridge = param->getBridge();
        return bridge ? bridge->displayToNorm(param->getValueCount() >= 2 ? 1 : 0, 0.0) : 0.5;
    }
    const std::int32_t n = defaultCount();
    if (n < 1)
        return 0.5;
    double lo = 1.0;
    double hi = 0.0;
    for (std::int32_t e = 0; e < n; ++e) {
        const double v = param->getNormValue(e)[valueIndex];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return (lo + hi) / 2.0;
}

void CUIParamController::beginEdit(std::uint32_t newMode, std::uint32_t first, std::int32_t count,
                                   CUIParamController* newMaster, bool useAxis, std::uint8_t axis)
{
    if (!resolveReferences())
        return;
    mode = newMode;
    settleRange(first, count);
    firstElement = first;
    elementCount = count;
    // Without memory for the start values the edit moves no element.
    if (!startValues.setCount(std::max(count, 0)))
        elementCount = 0;
    for (std::int32_t i = 0; i < elementCount; ++i)
        startValues[i] = param->getNormValue(std::int32_t(first) + i)[valueIndex];
    centre = scaleCentre();
    // Only the scale and shift modes keep the cursor in place; absolute edits leave it alone.
    cursorHandling = mode != kAbsolute;
    master = newMaster ? newMaster : forcedMaster.resolve();
    dragAxis = useAxis ? axis : (isVertical ? 1 : 0);
    auto* control = dynamic_cast<CView*>(getParent());
    // A drag that follows a master's leaves the cursor to it: ending it early (a linked knob
    // let go mid-drag) must not put the cursor back under the master's drag.
    const bool ownsCursor = cursorHandling && !master;
    showErrorMessage("A drag could not be set up whole; it goes on without keeping the pointer in place.",
                     dragInfo.beginDrag(control, master ? &master->dragInfo : nullptr, dragAxis == 1, ownsCursor,
                                        ownsCursor));
    editing = true;
    changeGroupOpen = false;
    CGlobalSettings* global = settings();
    const double backing = getSystemScale() > 0.0 ? getSystemScale() : 1.0;
    // A global drag factor of 0.005 at system scale 2 with sensitivity 1 gives 0.0025 per pixel. A
    // follower takes its master's sensitivity, and missing settings give 0, so the drag moves
    // nothing.
    dragFactor = (global ? global->getDragFactor() : 0.0) / backing * (master ? master->sensitivity : sensitivity);
}

// The offset d is the drag target's position on the edit axis times dragFactor. Its sign is
// flipped once for a horizontal control and once more when invert is set.
void CUIParamController::applyDrag(bool fine, bool invert, bool limit)
{
    if (!editing || mode == kAbsolute || !resolveReferences())
        return;
    dragInfo.updateDrag(fine, false);
    if (cursorHandling && !master)
        dragInfo.wrapCursor();
    const CDragTarget& moved = dragInfo.getTarget(0);
    double d = dragFactor * (dragAxis == 1 ? moved.positionY : moved.positionX);
    if (!isVertical)
        d = -d;
    if (invert)
        d = -d;
    // The drag is still tracked above when no element is edited.
    if (elementCount < 1)
        return;
    // The readout shows the scale factor as a percentage: d = 0.25 gives 75%.
    const auto percent = std::int32_t(std::round(100.0 * (1.0 - d)));
    if (mode == kScale)
        resolveScaleReadout();
    for (std::int32_t i = 0; i < elementCount; ++i) {
        const std::int32_t e = std::int32_t(firstElement) + i;
        double v;
        if (mode == kScale) {
            if (controlSurface && !controlSurface->takesPartInScale(*param, e))
                continue;
            // With start 0.8, centre 0.5 and d 0.2, the value becomes 0.3 × 0.8 + 0.5 = 0.74.
            v = (startValues[i] - centre) * (1.0 - d) + centre;
            if (scaleReadout)
                showErrorMessage("The readout of a scaling drag could not be updated; it shows the last percentage.",
                                 scaleReadout->setAttrString(CString("title"), CString::fromInt(percent) + "%", true));
        } else {
            // With start 0.4 and d 0.1, the value becomes 0.3.
            v = startValues[i] - d;
        }
        // Stop the offset from growing past the range, so the way back acts at once.
        if (limit && (v < -0.0001 || v > 1.0001))
            dragInfo.resetAxis();
        // Later steps overwrite an element's pending value, so a tick writes only the newest one.
        if (refreshTimer) {
            pendingValues[e] = v;
            continue;
        }
        openChangeGroup();
        writeValue(e, adjustDragged(v));
    }
}

// This is false for an inactive proxy or one without a bridge or parameter info; only converter 0
// is asked.
bool CUIParamController::isDiscrete()
{
    CParamBridge* bridge = param->getBridge();
    if (!param->isActive() || !bridge || !bridge->getParamInfo())
        return false;
    const CAudioParamConverter* converter = bridge->getParamInfo()->getConverter(0);
    return converter && converter->isDiscrete();
}

// A discrete value goes to plain units, is rounded (2.6 to 3) and goes back to normalised. The
// min/max clamp uses the bounds converted to normalised when a bridge exists, else the plain
// bounds as they are.
double CUIParamController::adjustDragged(double v)
{
    CParamBridge* bridge = param->getBridge();
    if (isDiscrete())
        v = bridge->realToNorm(valueIndex, std::round(bridge->normToReal(valueIndex, v)));
    if (isParamMinMaxEnabled) {
        const std::int32_t k = param->getValueCount() >= 2 && isVertical ? 1 : 0;
        double lo = param->getRealMin(k);
        double hi = param->getRealMax(k);
        if (bridge) {
            lo = bridge->realToNorm(k, lo);
            hi = bridge->realToNorm(k, hi);
        }
        v = std::min(hi, std::max(lo, v));
    }
    return v;
}

// Only the edited slot of the element's value tuple changes. Each other active group gets the same
// difference: 0.4 to 0.5 here moves 0.7 there to 0.8.
void CUIParamController::writeValue(std::int32_t element, double v)
{
    CUIParamValues values = param->getNormValue(element);
    const double old = values[valueIndex];
    values[valueIndex] = v;
    param->setNormValue(element, -1, values);
    for (std::int32_t i = 0; i < activeGroups.count(); ++i) {
        const std::int32_t g = activeGroups[i];
        if (g == param->getGroup())
            continue;
        CUIParamValues other = param->getNormValue(element, g);
        other[valueIndex] += v - old;
        param->setNormValue(element, g, other);
    }
}

// Each title of the list is split on ';'. An entry of two parts names a 1-based group, so "x;3"
// adds group 2. Other entries are skipped.
void CUIParamController::collectActiveGroups()
{
    activeGroups.clear();
    if (!isMultiGroupEnabled || getAttrString("active-audio-groups").isEmpty())
        return;
    CValueList* list = nullptr;
    if (CError* error = findObjectByAttr(list, CString("active-audio-groups"), true)) {
        showErrorMessage(kPartMissing, error);
        return;
    }
    CStringArray parts;
    for (const CString& item : list->getTitles()) {
        item.split(parts, ';', false, true);
        if (parts.count() == 2 && !activeGroups.add(parts[1].toInt() - 1))
            return; // without memory the later groups are left out
    }
}

// One change is opened per edit, at its first write, so edits that write nothing open none.
void CUIParamController::openChangeGroup()
{
    if (changeGroupOpen)
        return;
    collectActiveGroups();
    // If there are no active groups and the master drives the same bridge, no change is opened.
    // The flag stays false, so this check runs again on each write.
    if (activeGroups.isEmpty() && master && master->param && master->param->getBridge() == param->getBridge())
        return;
    // The proxy joins the undo group before its change begins.
    if (hasUndoGroup)
        undoGroup.addParam(param);
    param->beginChange(false, -1, &activeGroups, hasUndoGroup);
    changeGroupOpen = true;
}

// This applies only during an absolute-mode edit. The given value is written as it is, without the
// snapping or clamping of adjustDragged.
void CUIParamController::setAllValues(double value)
{
    if (!editing || mode != kAbsolute || elementCount < 1)
        return;
    for (std::int32_t i = 0; i < elementCount; ++i) {
        const std::int32_t e = std::int32_t(firstElement) + i;
        if (refreshTimer) {
            pendingValues[e] = value;
            continue;
        }
        openChangeGroup();
        writeValue(e, value);
    }
}

// The map yields elements in ascending order; the first write opens the change if needed.
void CUIParamController::flushPending()
{
    for (const auto& [element, value] : pendingValues) {
        openChangeGroup();
        writeValue(element, value);
    }
    pendingValues.clear();
}

// Pending values are flushed first, so they land inside the change that is closed next.
void CUIParamController::endEdit()
{
    if (refreshTimer && param)
        flushPending();
    if (changeGroupOpen) {
        // With an undo group the whole drag is its one entry; without, the proxy's own.
        param->endChange(hasUndoGroup);
        if (hasUndoGroup)
            undoGroup.commit(CString());
        changeGroupOpen = false;
    }
    // endDrag runs only after a beginEdit that got past resolveReferences, since endEdit may be
    // called without one.
    if (editing)
        dragInfo.endDrag();
    elementCount = 0;
    editing = false;
    master = nullptr;
}

// The wheel is refused while a drag's change is open.
void CUIParamController::applyWheel(std::uint32_t first, std::int32_t count, bool fine, double delta)
{
    if (changeGroupOpen || !resolveReferences())
        return;
    double step;
    if (isDiscrete()) {
        CParamBridge* bridge = param->getBridge();
        // The step is one plain unit in normalised terms: up when delta is above 0.01, otherwise
        // down.
        step = bridge->realToNorm(valueIndex, delta > 0.01 ? 1.0 : -1.0) - bridge->realToNorm(valueIndex, 0.0);
    } else {
        CGlobalSettings* global = settings();
        // Delta 1, wheel factor 0.01 and a fine shift factor of 0.1 give a step of 0.001.
        step = delta * (global ? global->getWheelFactor() : 0.0) * (fine && global ? global->getShiftFactor() : 1.0);
    }
    collectActiveGroups();
    // A single element passes its index to the change; several pass -1.
    param->beginChange(false, count == 1 ? std::int32_t(first) : -1, &activeGroups, false);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t e = std::int32_t(first) + i;
        writeValue(e, std::clamp(param->getNormValue(e)[valueIndex] + step, 0.0, 1.0));
    }
    param->endChange(false);
    // During a drag, the start values of the wheeled elements move by the same step, so the drag
    // goes on from the new value.
    if (!editing)
        return;
    for (std::int32_t i = 0; i < elementCount; ++i) {
        const std::uint32_t e = firstElement + std::uint32_t(i);
        if (e >= first && e < first + std::uint32_t(std::max(count, 0)))
            startValues[i] += step;
    }
}

void CUIParamController::scaleElements(std::uint32_t first, std::int32_t count, double factor)
{
    if (!resolveReferences())
        return;
    const double around = scaleCentre();
    settleRange(first, count);
    collectActiveGroups();
    param->beginChange(false, -1, &activeGroups, false);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t e = std::int32_t(first) + i;
        writeValue(e, (param->getNormValue(e)[valueIndex] - around) * factor + around);
    }
    param->endChange(false);
}

// Resets each element in every group held in activeGroups, or in the current group when that list
// is empty. This method does not collect the groups itself.
void CUIParamController::resetElements(std::uint32_t first, std::int32_t count)
{
    if (!resolveReferences())
        return;
    settleRange(first, count);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t e = std::int32_t(first) + i;
        if (activeGroups.isEmpty()) {
            param->resetToDefault(e, true, useFirstElementReset);
            continue;
        }
        for (std::int32_t g = 0; g < activeGroups.count(); ++g)
            param->resetToDefault(e, true, useFirstElementReset, activeGroups[g]);
    }
}

// A linked proxy joins only while this controller's change is open with an undo group.
void CUIParamController::addLinkedParam(CUIParam* linked)
{
    if (changeGroupOpen && hasUndoGroup)
        undoGroup.addParam(linked);
}

// A rate below 1 stops listening to the timer and releases it, so later writes go out at once. An
// existing timer only has its "fps" changed.
CError* CUIParamController::setRefreshRate(std::int32_t fps)
{
    if (fps < 1) {
        if (refreshTimer) {
            unlistenObject(refreshTimer->getFullName(), CString("tick"));
            refreshTimer->release();
            refreshTimer = nullptr;
        }
        return nullptr;
    }
    if (refreshTimer) {
        if (CError* error = refreshTimer->setAttrInt(CString("fps"), fps, true))
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    CAttrMap params;
    params.getOrAdd("fps").setInt(fps);
    // The timer child is tagged from "timer-tag", and its "tick" is routed to the "update-timer"
    // handler.
    if (CError* error = createChild(refreshTimer, getAttrString("timer-tag"), CString("update-timer"), true, &params))
        return addError(error, ZEL_HERE, getFullName());
    listenObject(refreshTimer->getFullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

// Once a control surface is resolved, it sets the rate and this attribute is ignored.
CError* CUIParamController::attrUpdateFps(CAttrValue& value)
{
    return controlSurface ? nullptr : setRefreshRate(value.getInt());
}

CError* CUIParamController::onUpdateTimer()
{
    if (param)
        flushPending();
    return nullptr;
}

// The readout shows "100%" and its holder is made visible before the edit begins.
CError* CUIParamController::onStartScale(CAttrMap& params)
{
    resolveScaleReadout();
    if (scaleReadout) {
        if (CError* error = scaleReadout->setAttrString(CString("title"), CString("100%"), true))
            return addError(error, ZEL_HERE, getFullName());
        if (CObject* holder = scaleReadout->getParent())
            if (CError* error = holder->setAttrString(CString("is-hidden"), CString("false"), true))
                return addError(error, ZEL_HERE, getFullName());
    }
    beginEdit(kScale, std::uint32_t(getEventParamInt(params, "element", -1)), getEventParamInt(params, "element-count", -1), nullptr,
              false, 0);
    return nullptr;
}

CError* CUIParamController::onAdvanceScale(CAttrMap& params)
{
    applyDrag(getEventParamBool(params, "is-shift"), false, false);
    return nullptr;
}

// applyDrag picks scaling or shifting from the mode stored at beginEdit.
CError* CUIParamController::onAdvanceShift(CAttrMap& params) { return onAdvanceScale(params); }

// The readout's holder is hidden again after the edit ends.
CError* CUIParamController::onFinishScale()
{
    endEdit();
    if (scaleReadout && scaleReadout->getParent())
        return scaleReadout->getParent()->setAttrString(CString("is-hidden"), CString("true"), true);
    return nullptr;
}

CError* CUIParamController::onStartShift(CAttrMap& params)
{
    beginEdit(kShift, std::uint32_t(getEventParamInt(params, "element", -1)), getEventParamInt(params, "element-count", -1), nullptr,
              false, 0);
    return nullptr;
}

CError* CUIParamController::onFinishShift()
{
    endEdit();
    return nullptr;
}

CError* CUIParamController::onScale(CAttrMap& params)
{
    scaleElements(std::uint32_t(getEventParamInt(params, "element", -1)), getEventParamInt(params, "element-count", -1),
                  getEventParamDouble(params, "scale"));
    return nullptr;
}

} // namespace zel
