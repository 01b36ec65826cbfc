#include "Audio/AudioProcessLinkDef.h"

#include "Audio/AudioProcessBase.h"
#include "Core/Error.h"
#include "Core/Rounding.h"
#include "Core/StringArray.h"

#include <cmath>

namespace zel {

namespace {

// Halves away from zero, clamped to what an i32 holds; false for a NaN.
bool roundToInt(double value, std::int32_t& out)
{
    if (std::isnan(value))
        return false;
    out = roundHalfAway(value);
    return true;
}

// Reads NAME or NAME/N of a link end; false when the port is not a number of 0 or more.
bool parsePortText(const CString& text, CString& name, std::int32_t& port)
{
    const std::int32_t slash = text.find(CString("/"));
    if (slash < 0) {
        name = text;
        port = 0;
        return true;
    }
    name = text.mid(0, slash);
    bool ok = false;
    port = text.mid(slash + 1).toInt(-1, &ok);
    return ok && port >= 0;
}

// A bound of a range text: "*" or a number of steps; false when it is neither or does not
// fit an i32.
bool parseBound(const CString& text, double step, std::int32_t& bound, bool& unbounded)
{
    const CString part = text.trim();
    unbounded = part == "*";
    if (unbounded)
        return true;
    bool ok = false;
    const double value = part.toDouble(&ok);
    const double steps = value / step;
    if (!ok || !(std::fabs(steps) < 2147483647.0))
        return false;
    return roundToInt(steps, bound);
}

} // namespace

CObject* CAudioProcessLinkDef::create()
{
    return new CAudioProcessLinkDef();
}

CError* CAudioProcessLinkDef::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    const CString& source = getAttrString("src");
    const CString& destination = getAttrString("dst");
    if (source.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    if (destination.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    if (!parsePortText(source, sourceName, sourcePort))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value '%1' specified.",
                        source);
    if (sourceName.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute value '%1' specified.",
                        source);
    if (!parsePortText(destination, destinationName, destinationPort))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value '%1' specified.",
                        destination);
    if (destinationName.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute value '%1' specified.",
                        destination);
    const CString& state = getAttrString("state-id");
    stateId = state.toInt(-1);
    if (stateId < -1)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.", state);

    CStringArray ids;
    getAttrString("bypass-state-id").split(ids, ' ', false, true);
    bypassStateIdCount = 0;
    for (const CString& text : ids) {
        bool ok = false;
        const std::int32_t id = text.toInt(-1, &ok);
        if (!ok || id < 0)
            continue;
        bypassStateIds.growToHold(bypassStateIdCount);
        bypassStateIds[bypassStateIdCount++] = id;
    }
    return nullptr;
}

CObject* CAudioProcessLinkStateDef::create()
{
    return new CAudioProcessLinkStateDef();
}

CError* CAudioProcessLinkStateDef::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    paramName = getAttrString("param");
    if (paramName.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
    return nullptr;
}

bool CAudioProcessStateRange::parse(const CString& text)
{
    *this = CAudioProcessStateRange();
    const std::int32_t length = std::int32_t(text.length());
    if (length < 5)
        return false;
    const std::uint32_t open = text.charAt(0);
    const std::uint32_t close = text.charAt(length - 1);
    if ((open != '[' && open != '(') || (close != ']' && close != ')'))
        return false;
    CStringArray parts;
    text.mid(1, length - 2).split(parts, ';', false, true);
    if (parts.count() != 2 && parts.count() != 3)
        return false;
    double stepValue = 0.01;
    if (parts.count() == 3) {
        bool ok = false;
        stepValue = parts[2].trim().toDouble(&ok);
        // A step of 0 (or none at all) would leave no bound representable.
        if (!ok || !(stepValue != 0.0) || !std::isfinite(stepValue))
            return false;
    }
    CAudioProcessStateRange parsed;
    parsed.step = stepValue;
    parsed.lowerInclusive = open == '[';
    parsed.upperInclusive = close == ']';
    if (!parseBound(parts[0], stepValue, parsed.lower, parsed.lowerUnbounded)
        || !parseBound(parts[1], stepValue, parsed.upper, parsed.upperUnbounded))
        return false;
    if (!parsed.lowerUnbounded && !parsed.upperUnbounded && parsed.lower > parsed.upper)
        return false;
    parsed.valid = true;
    *this = parsed;
    return true;
}

bool CAudioProcessStateRange::contains(double v) const noexcept
{
    std::int32_t q = 0;
    if (!roundToInt(v / step, q))
        return false;
    const bool lowerPasses = lowerUnbounded || (lowerInclusive ? lower <= q : lower < q);
    const bool upperPasses = upperUnbounded || (upperInclusive ? q <= upper : q < upper);
    return lowerPasses && upperPasses;
}

CObject* CAudioProcessBypassStateDef::create()
{
    return new CAudioProcessBypassStateDef();
}

CError* CAudioProcessBypassStateDef::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    id = getAttrInt("id");
    paramName = getAttrString("param");
    if (paramName.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
    const CString& rangeText = getAttrString("range");
    if (rangeText.isEmpty())
        value = getAttrDouble("value");
    else if (!range.parse(rangeText))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value '%1' specified.",
                        rangeText);
    const CString& andRangeText = getAttrString("and-range");
    if (andRangeText.isEmpty())
        andValue = getAttrDouble("and-value");
    else if (!andRange.parse(andRangeText))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute value '%1' specified.",
                        andRangeText);
    andParamName = getAttrString("and-param");
    inverted = getAttrBool("is-inverted");
    return nullptr;
}

bool CAudioProcessBypassStateDef::holds(double v, double w) const noexcept
{
    // Each condition is tested in the form it was written in: its range when it has one,
    // else its value within 0.1.
    const bool first = range.valid ? range.contains(v) : std::fabs(v - value) <= 0.1;
    bool result = first;
    if (!andParamName.isEmpty())
        result = first && (andRange.valid ? andRange.contains(w) : std::fabs(w - andValue) <= 0.1);
    return result != inverted;
}

bool CAudioProcessLinkState::refresh()
{
    const double v = readParamValue(storage, groupIndex, 0, double(kNoState));
    std::int32_t state = kNoState;
    if (!roundToInt(v, state))
        state = kNoState;
    if (state == currentState)
        return false;
    currentState = state;
    return true;
}

bool CAudioProcessBypassState::evaluate(std::int32_t elementIndex) const
{
    const double v = readParamValue(storage, groupIndex, elementIndex, 0.0);
    const double w = andStorage ? readParamValue(andStorage, groupIndex, elementIndex, 0.0) : 0.0;
    return definition->holds(v, w);
}

} // namespace zel
