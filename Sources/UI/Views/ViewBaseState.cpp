/*
 * Gives a view named states and animates the changes between them. init makes the state table only
 * when the view has a colour state, an image-set range or "has-view-states". Each registered
 * state's state-attrs add base values taken from the view's own attributes. startMorph overlays
 * the active states on those base values: "opacity", "width" and "height" become numeric channels,
 * the colour state and image-set range become a two-step crossfade, and every other value is set
 * at once. While anything moves, the view listens to the window's "render" events as "timer";
 * onTimer steps the morphs and, once all are idle, runs "state-ready" and stops listening.
 */
#include "UI/Views/ViewBaseState.h"

#include "Core/Rounding.h"
#include "Core/StringArray.h"
#include "UI/Views/ViewState.h"

#include <cmath>
#include <numbers>

namespace zel {

namespace {

// The ease-in-out of every morph: 0 at x = 0, 1 at x = 1.
double ease(double x) { return (std::sin(x * std::numbers::pi - std::numbers::pi / 2.0) + 1.0) * 0.5; }

// The share of the way from start to end, clamped to 0..1; for example now 1.5, start 1, end 3
// gives 0.25. Both callers only call it when end lies after start, so the division is never by
// zero.
double progress(double now, double start, double end)
{
    const double x = (now - start) / (end - start);
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// Names that addViewState writes itself, or that describe the state object; listing one of them in
// state-attrs is rejected as an error.
bool isReservedName(const CString& name)
{
    return name == "full-name" || name == "state-attrs" || name == "state-name" || name == "duration"
        || name == "morph-duration";
}

} // namespace

// The table is owned by the view from its first creation in ensureStateTable until here.
CViewBaseState::~CViewBaseState() { delete stateTable; }

void CViewBaseState::initClassInfo(ClassInfo& info)
{
    CViewBasePlacement::initClassInfo(info);
    ZEL_EVENT_HANDLER_PARAMS(info, "set-state", CViewBaseState, onSetState);
    ZEL_EVENT_HANDLER(info, "timer", CViewBaseState, onTimer);
    ZEL_EVENT_HANDLER_PARAMS(info, "unset-state", CViewBaseState, onUnsetState);
}

// Made lazily, so views without states or commands carry only a null pointer.
CViewStateTable& CViewBaseState::ensureStateTable()
{
    if (!stateTable)
        stateTable = new CViewStateTable();
    return *stateTable;
}

CError* CViewBaseState::init()
{
    if (CError* error = CViewBasePlacement::init())
        return addError(error, ZEL_HERE);
    const CString& colorState = getAttrString("color-state");
    const CString& imageSetRange = getAttrString("image-set-range");
    // A view with none of the three gets no table here, and setState, unsetState and startMorph
    // then do nothing for it until a state or command registers.
    if (colorState.isEmpty() && imageSetRange.isEmpty() && !getAttrBool("has-view-states"))
        return nullptr;
    CViewStateTable& table = ensureStateTable();
    table.base.colorState = colorState;
    table.base.imageSetRange = imageSetRange;
    // All four snapshots start equal, so sameLook(current, next) holds and no crossfade runs until
    // a state changes the look.
    table.current = table.base;
    table.next = table.base;
    table.queued = table.base;
    return nullptr;
}

CError* CViewBaseState::initChilds()
{
    if (CError* error = CViewBasePlacement::initChilds())
        return addError(error, ZEL_HERE);
    // Until this point startMorph returns at once, though setState still changes the active set;
    // this first call applies everything set meanwhile, with the states' durations.
    childsReady = true;
    if (CError* error = startMorph(false))
        return addError(error, ZEL_HERE);
    return nullptr;
}

// A missing "state" parameter passes the empty string, which setState ignores.
CError* CViewBaseState::onSetState(CAttrMap& params)
{
    const CAttrValue* state = params.get("state");
    return setState(state ? state->getString() : emptyString, false);
}

CError* CViewBaseState::onUnsetState(CAttrMap& params)
{
    const CAttrValue* state = params.get("state");
    return unsetState(state ? state->getString() : emptyString, false);
}

CError* CViewBaseState::setState(const CString& names, bool immediate)
{
    if (!stateTable || names.isEmpty())
        return nullptr;
    CStringArray list;
    // Each blank-separated name is marked active in the map; if one insertion fails, the names
    // before it stay active and no morph runs.
    names.split(list, ' ', true, true);
    for (std::int32_t i = 0; i < list.count(); ++i)
        if (!stateTable->activeStates.set(list[i], true))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CViewBaseState_setState_OutOfMemory No memory for the state %1.", list[i]);
    if (CError* error = startMorph(immediate))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewBaseState::unsetState(const CString& names, bool immediate)
{
    if (!stateTable || names.isEmpty())
        return nullptr;
    CStringArray list;
    names.split(list, ' ', true, true);
    // The morph runs again even when none of the names was active.
    for (std::int32_t i = 0; i < list.count(); ++i)
        stateTable->activeStates.erase(list[i]);
    if (CError* error = startMorph(immediate))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewBaseState::toggleState(const CString& name, bool immediate)
{
    if (!stateTable || name.isEmpty())
        return nullptr;
    // The whole text is checked as one name, then passed on as a one-name list.
    CError* error = isStateActive(name) ? unsetState(name, immediate) : setState(name, immediate);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

bool CViewBaseState::isStateActive(const CString& name) const
{
    return stateTable && stateTable->activeStates.find(name) != nullptr;
}

// Fills out with "duration" and "morph-duration" as numbers, then each name in state-attrs with
// the state's text for it. For example, "opacity color-state" gives four entries. On an error, out
// may already hold some of them.
CError* CViewBaseState::addViewState(CViewState& state, CAttrMap& out)
{
    out.clear();
    const CString& attrs = state.getAttrString("state-attrs");
    if (attrs.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
                        state.getFullName());
    out.getOrAdd("duration").setDouble(state.getAttrDouble("duration"));
    out.getOrAdd("morph-duration").setDouble(state.getAttrDouble("morph-duration"));
    CStringArray names;
    attrs.split(names, ' ', true, true);
    for (std::int32_t i = 0; i < names.count(); ++i) {
        const CString& name = names[i];
        if (isReservedName(name))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name specified in state-attrs in %1",
                            state.getFullName());
        out.getOrAdd(name).setFromText(state.getAttrString(name));
    }
    return nullptr;
}

CError* CViewBaseState::registerViewState(const CString& stateName, CViewState* state)
{
    CViewStateTable& table = ensureStateTable();
    // A later state under the same name replaces the earlier entry; the entry stays even if
    // addViewState then fails.
    table.stateObjects[stateName] = state;
    CAttrMap values;
    if (CError* error = addViewState(*state, values))
        return addError(error, ZEL_HERE);
    // Records the view's own current text for every attribute the state touches, "duration" and
    // "morph-duration" included, so that unsetting the state restores those values and the view's
    // own durations become the defaults.
    for (auto* node = values.first(); node; node = node->next())
        table.baseValues.getOrAdd(node->key).setFromText(getAttrString(node->key));
    return nullptr;
}

void CViewBaseState::unregisterViewState(const CString& stateName)
{
    if (stateTable)
        stateTable->stateObjects.erase(stateName);
}

CError* CViewBaseState::startMorph(bool immediate)
{
    if (!stateTable || !childsReady)
        return nullptr;
    CViewStateTable& table = *stateTable;
    // A copy, so the base values stay the fallback for states that are no longer active.
    CAttrMap values = table.baseValues;
    double duration = values.getOrAdd("duration").getDouble();
    double morphDuration = values.getOrAdd("morph-duration").getDouble();
    values.erase(CString("duration"));
    values.erase(CString("morph-duration"));
    CString names;
    CAttrMap stateValues;
    // Active states are walked in map order: a later state's values override earlier ones, and the
    // last registered active state's durations win.
    for (auto* active = table.activeStates.first(); active; active = active->next()) {
        if (!names.isEmpty())
            names.appendChar(' ');
        names.append(active->key);
        auto* declared = table.stateObjects.find(active->key);
        // An active name without a registered state still appears in stateNames but adds no
        // values.
        if (!declared)
            continue;
        if (CError* error = addViewState(*declared->value, stateValues))
            return addError(error, ZEL_HERE);
        duration = declared->value->getAttrDouble("duration");
        morphDuration = declared->value->getAttrDouble("morph-duration");
        for (auto* node = stateValues.first(); node; node = node->next()) {
            if (node->key == "duration" || node->key == "morph-duration")
                continue;
            if (node->key == "color-state") {
                const CString& text = node->value.getString();
                CAttrValue& accumulated = values.getOrAdd(node->key);
                // Colour states accumulate by plain concatenation: base "a" with "-hover" gives
                // "a-hover", while a leading "/" replaces the whole value, so "/b" gives "b".
                if (text.charAt(0) == '/')
                    accumulated.setString(text.mid(1));
                else
                    accumulated.setString(CString::concat(accumulated.getString(), text));
                continue;
            }
            values.getOrAdd(node->key) = node->value;
        }
    }
    // Zero durations make the channels land in their first step and the crossfade take its steps
    // at once.
    if (immediate)
        duration = morphDuration = 0.0;

    CViewVisualState target;
    target.stateNames = names;
    // The target starts from the current look, so a colour state or range absent from values keeps
    // its present text.
    target.colorState = table.current.colorState;
    target.imageSetRange = table.current.imageSetRange;
    bool visualChange = false;
    // Every value set runs handlers and linked objects, which may release this view.
    CObjectGuard alive(*this);
    // values holds the base value of every attribute any registered state touches, so the
    // attributes of unset states revert here as well.
    for (auto* node = values.first(); node; node = node->next()) {
        const CString& text = node->value.getString();
        CError* error = nullptr;
        if (node->key == "color-state") {
            target.colorState = text;
            visualChange = true;
        } else if (node->key == "image-set-range") {
            target.imageSetRange = text;
            visualChange = true;
        } else if (node->key == "opacity") {
            error = startMorphChannel(table.channels[CViewStateTable::OpacityChannel], duration, text);
        } else if (node->key == "width") {
            error = startMorphChannel(table.channels[CViewStateTable::WidthChannel], duration, text);
        } else if (node->key == "height") {
            error = startMorphChannel(table.channels[CViewStateTable::HeightChannel], duration, text);
        } else {
            error = setAttrString(node->key, text, true);
        }
        if (error)
            return addError(error, ZEL_HERE);
        if (!alive.isAlive())
            return nullptr;
    }
    if (visualChange) {
        if (CError* error = startColorMorph(target, morphDuration))
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

CError* CViewBaseState::startMorphChannel(CMorphChannel& channel, double duration, const CString& targetText)
{
    // Both the start time and the start value are taken now, so a morph started mid-way eases on
    // from where the attribute currently stands.
    channel.startTime = getFrameTime();
    channel.endTime = channel.startTime + duration;
    CString fromText = getAttrString(channel.name);
    CString toText = targetText;
    channel.fromIsPercent = isPercentText(fromText);
    channel.toIsPercent = isPercentText(toText);
    // Strips the trailing "%" from each side: "50%" to "80%" eases 50 to 80 and writes percent
    // text, while "50%" to "120" is a mixed case and is written at once.
    if (channel.fromIsPercent)
        fromText = fromText.mid(0, std::int32_t(fromText.length()) - 1);
    if (channel.toIsPercent)
        toText = toText.mid(0, std::int32_t(toText.length()) - 1);
    bool fromIsNumber = false;
    bool toIsNumber = false;
    channel.from = fromText.toDouble(&fromIsNumber);
    channel.to = toText.toDouble(&toIsNumber);
    // Keywords ("compact") and mixed units do not ease: the target is written as it stands,
    // rather than easing from or to a meaningless 0.
    CObjectGuard alive(*this);
    if (!fromIsNumber || !toIsNumber || channel.fromIsPercent != channel.toIsPercent) {
        channel.done = true;
        if (CError* error = setAttrString(CString(channel.name), targetText, true))
            return addError(error, ZEL_HERE);
        return alive.isAlive() ? followMorph() : nullptr;
    }
    channel.done = false;
    // Raised so that the first step below runs this channel; stepMorphChannels clears it and
    // raises it again only while some channel is unfinished.
    stateTable->numericMorphActive = true;
    // This immediate first step writes the target value now when the duration is zero.
    if (CError* error = stepMorphChannels())
        return addError(error, ZEL_HERE);
    return alive.isAlive() ? followMorph() : nullptr;
}

CError* CViewBaseState::followMorph()
{
    // With nothing left moving, "state-ready" fires immediately and no listening starts.
    if (!stateTable->isMorphing()) {
        if (CError* error = runCommand(CString("state-ready"), nullptr))
            return addError(error, ZEL_HERE);
        return nullptr;
    }
    if (CObject* window = findWindowObject())
        listenObject(window->getFullName(), CString("render"), CString("timer"));
    return nullptr;
}

CError* CViewBaseState::stepMorphChannels()
{
    // The flag ends true only if some channel below is still in progress.
    stateTable->numericMorphActive = false;
    CObjectGuard alive(*this);
    for (CMorphChannel& channel : stateTable->channels) {
        if (CError* error = stepMorphChannel(channel))
            return addError(error, ZEL_HERE);
        if (!alive.isAlive())
            return nullptr;
    }
    return nullptr;
}

// From 0 to 100 over 2 s, at 1 s the progress is 0.5 and ease(0.5) is (sin 0 + 1) / 2 = 0.5, so 50
// is written.
CError* CViewBaseState::stepMorphChannel(CMorphChannel& channel)
{
    if (channel.done)
        return nullptr;
    const double now = getFrameTime();
    const double span = channel.endTime - channel.startTime;
    double value = channel.to;
    if (span > 0.0)
        value = ease(progress(now, channel.startTime, channel.endTime)) * (channel.to - channel.from) + channel.from;
    // Capped from above only: a morph towards a smaller value lands at once.
    if (value > channel.to)
        value = channel.to;
    // A channel is done only once the time is strictly past its end, so a zero-length channel
    // still takes one more frame to clear the flag.
    if (now > channel.endTime) {
        value = channel.to;
        channel.done = true;
    } else {
        stateTable->numericMorphActive = true;
    }
    channel.value = value;
    CError* error = nullptr;
    // Percent channels are written as text with four decimals kept (the value is scaled by 10000
    // and rounded); fromIsPercent equals toIsPercent here, because mixed cases never reach this
    // point.
    if (channel.fromIsPercent) {
        CString text = CString::fromFixed(roundToInt64(value * 10000.0), 4);
        error = setAttrString(CString(channel.name), text.appendChar('%'), true);
    } else {
        error = setAttrDouble(CString(channel.name), value, true);
    }
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CViewBaseState::startColorMorph(const CViewVisualState& target, double morphDuration)
{
    CViewStateTable& table = *stateTable;
    // A new crossfade step starts only when none is pending; otherwise the running step finishes
    // first and the target waits in queued.
    if (table.current.sameLook(table.next)) {
        table.next = target;
        table.colorMorphStart = getFrameTime();
        table.colorMorphEnd = table.colorMorphStart + morphDuration;
    }
    // queued always takes the newest target, so targets set while a step runs are dropped in
    // favour of the latest.
    table.queued = target;
    table.colorMorphDuration = morphDuration;
    table.colorMorphActive = true;
    stepColorMorph();
    return followMorph();
}

void CViewBaseState::stepColorMorph()
{
    CViewStateTable& table = *stateTable;
    // Both sides equal means the last step has finished: the crossfade stops and one final repaint
    // shows the settled look.
    if (table.current.sameLook(table.next)) {
        table.colorMorphActive = false;
        invalidate();
        return;
    }
    const double now = getFrameTime();
    const double f = table.colorMorphEnd - table.colorMorphStart > 0.0
        ? ease(progress(now, table.colorMorphStart, table.colorMorphEnd))
        : 1.0;
    table.fraction = f;
    // Above 0.95 the step counts as finished: next becomes current, queued becomes next and a
    // fresh window opens; once queued equals the new current, the following call ends the
    // crossfade.
    if (f > 0.95) {
        table.current = table.next;
        table.next = table.queued;
        table.colorMorphStart = now;
        table.colorMorphEnd = now + table.colorMorphDuration;
        table.fraction = 0.0;
    }
    invalidate();
}

// Called on each window render tick while following. Colour steps come first, then numeric steps;
// the loop stops only when neither kind is still morphing.
CError* CViewBaseState::onTimer()
{
    if (!stateTable)
        return nullptr;
    if (stateTable->colorMorphActive)
        stepColorMorph();
    CObjectGuard alive(*this);
    if (stateTable->numericMorphActive) {
        if (CError* error = stepMorphChannels())
            return addError(error, ZEL_HERE);
        if (!alive.isAlive())
            return nullptr;
    }
    // Still morphing, so the view keeps listening for the next tick.
    if (stateTable->isMorphing())
        return nullptr;
    if (CError* error = runCommand(CString("state-ready"), nullptr))
        return addError(error, ZEL_HERE);
    if (!alive.isAlive())
        return nullptr;
    // The window is looked up again here, so a window changed in the meantime leaves the old
    // subscription in place.
    if (CObject* window = findWindowObject())
        unlistenObject(window->getFullName(), CString("render"));
    return nullptr;
}

CObject* CViewBaseState::findWindowObject() const
{
    // Without a root view, or when the root's "window" is empty, the view has no window to follow
    // and gets null.
    if (!rootView)
        return nullptr;
    const CString& path = rootView->getAttrString("window");
    return path.isEmpty() ? nullptr : findObjectByPath(path);
}

} // namespace zel
