/*
 * Keeps a display-unit range for the object it belongs to and raises "min-max-update" whenever the
 * range or the scale power really changes. The attributes set min, max and scale power directly
 * through setField. Registered proxies, tracked by their short names, supply the range instead
 * through updateRange, which runs after a proxy's activity or values change. A value counts as
 * changed only when it differs beyond double rounding, so repeated equal reports raise nothing.
 */
#include "UI/Binding/MinMax.h"

#include "Core/ClassInfo.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"

#include <cmath>

namespace zel {

namespace {

// A setting changes only beyond the relative precision of a double.
bool differs(double a, double b) noexcept { return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * 2.2204461e-16; }

} // namespace

void CMinMax::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "min", CMinMax, attrMin);
    ZEL_ATTR_HANDLER(info, "max", CMinMax, attrMax);
    ZEL_ATTR_HANDLER(info, "scale-power", CMinMax, attrScalePower);
}

CError* CMinMax::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    // Read once at set-up; later attribute changes of "is-log" are not followed.
    log = getAttrBool("is-log");
    return nullptr;
}

CError* CMinMax::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Raised only after every child has been set up; a failure is returned with this object's name
    // added.
    if (CError* error = broadcastEvent("min-max-ready", false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CMinMax::onUIParamRegistered(CUIParam* param)
{
    const CString name = param->getShortName();
    // A later proxy with the same short name replaces the earlier one; other names are ignored.
    if (name == "ui-param-min")
        minParam = param;
    else if (name == "ui-param-max")
        maxParam = param;
    else if (name == "ui-param-param-min-max")
        rangeParam = param;
}

void CMinMax::onUIParamActivated(CUIParam* param) { setActivity(param, true); }

void CMinMax::onUIParamDeactivated(CUIParam* param) { setActivity(param, false); }

void CMinMax::setActivity(CUIParam* param, bool active)
{
    if (param == minParam)
        minActive = active;
    else if (param == maxParam)
        maxActive = active;
    else if (param == rangeParam)
        rangeActive = active;
    else
        return;
    // This handler cannot return an error, so a failing update is shown to the user instead;
    // unknown proxies return above without any recomputation.
    showErrorMessage("A range control could not follow its parameters; it shows its last range.", updateRange());
}

CError* CMinMax::onUIParamValues(CUIParam*, std::int32_t, std::int32_t)
{
    // Neither the proxy nor the element span is used; the whole range is read again from the
    // current sources.
    if (CError* error = updateRange())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CMinMax::attrMin(CAttrValue& value) { return setField(min, value.getDouble()); }

CError* CMinMax::attrMax(CAttrValue& value) { return setField(max, value.getDouble()); }

CError* CMinMax::attrScalePower(CAttrValue& value) { return setField(scalePower, value.getDouble()); }

CError* CMinMax::setField(double& field, double value)
{
    // Example: 1.0 against 1.0 + 1e-16 differs by 1e-16, below (1 + 1) × 2.22e-16 ≈ 4.4e-16, so
    // nothing is stored and no event is raised.
    if (!differs(field, value))
        return nullptr;
    field = value;
    return raiseUpdate();
}

CError* CMinMax::raiseUpdate()
{
    if (CError* error = broadcastEvent("min-max-update", false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CMinMax::updateRange()
{
    // A proxy reports a change of its activity while it is read; have those reports run
    // first, so that the flags and the values read below agree.
    for (CUIParam* param : { minParam, maxParam, rangeParam }) {
        if (param)
            param->checkActive();
    }
    double newMin = 0.0;
    double newMax = 0.0;
    // The single range proxy takes precedence over the pair: its bridge's first value, mapped from
    // normalised 0 and 1, gives the two ends in display units.
    if (rangeParam) {
        CParamBridge* bridge = rangeParam->getBridge();
        if (rangeActive && bridge) {
            newMin = bridge->normToDisplay(0, 0.0);
            newMax = bridge->normToDisplay(0, 1.0);
        }
    } else if (minParam && maxParam) {
        if (minActive && maxActive) {
            newMin = minParam->toDisplayValue(0, minParam->getNormValue(0)[0]);
            newMax = maxParam->toDisplayValue(0, maxParam->getNormValue(0)[0]);
        }
    } else {
        // With neither source the range from the attributes is kept as it is.
        return nullptr;
    }
    // One event covers a change of either end or of both.
    if (!differs(newMin, min) && !differs(newMax, max))
        return nullptr;
    min = newMin;
    max = newMax;
    return raiseUpdate();
}

} // namespace zel
