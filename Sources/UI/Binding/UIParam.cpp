/*
 * Connects one value to the handler object it sits under: an element of a parameter bridge in a
 * channel group, the text of a shared attribute, or a simple number normalised over a configured
 * range. init picks the source and the group, registers with the parent handler and reports
 * whether the proxy is active. Group-change events from a selector and param-change events from
 * the bridge then call the handler's handleUIParam. Reads recompute activity first and return
 * zeros or empty results when inactive, so a read can itself send an activation notice.
 */
#include "UI/Binding/UIParam.h"

#include "Audio/AudioParamInfo.h"
#include "Core/ClassInfo.h"
#include "Core/SharedAttribute.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Windows/UIEventParams.h"

#include <cmath>

namespace zel {

namespace {

// The attribute as a number, or fallback when the object lacks it.
double attrDoubleOr(const CObject& object, const char* name, double fallback)
{
    const CAttrValue* value = object.getAttrs().get(name);
    return value ? value->getDouble() : fallback;
}

} // namespace

void CUIParam::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "bridge", CUIParam, attrBridge);
    ZEL_ATTR_HANDLER(info, "element", CUIParam, attrElement);
    ZEL_ATTR_HANDLER(info, "shared-attribute-value", CUIParam, attrSharedAttributeValue);
    ZEL_EVENT_HANDLER_PARAMS(info, "group-change", CUIParam, onGroupChange);
    ZEL_EVENT_HANDLER_PARAMS(info, "param-change", CUIParam, onParamChange);
}

// --- Set-up

CError* CUIParam::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    updateOnAnyGroup = getAttrBool("is-update-on-any-group");
    simple = getAttrBool("is-simple-attr");
    // The simple range defaults to 0..1 and is read only for simple proxies.
    simpleMin = simple ? attrDoubleOr(*this, "simple-min-value", 0.0) : 0.0;
    simpleMax = simple ? attrDoubleOr(*this, "simple-max-value", 1.0) : 1.0;

    // The parent must implement CUIParamUpdateHandler; every later notice goes to it.
    handler = dynamic_cast<CUIParamUpdateHandler*>(getParent());
    if (!handler)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");

    const CString& sharedPath = getAttrString("shared-attribute");
    if (!sharedPath.isEmpty()) {
        sharedAttribute = dynamic_cast<CSharedAttribute*>(findObjectByPath(sharedPath));
        if (!sharedAttribute)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.",
                            sharedPath);
        // A shared attribute takes the place of a bridge and a group; such a proxy is active from
        // the start.
        active = true;
    } else {
        if (CError* error = findObjectByAttr(bridge, "bridge", false))
            return addError(error, ZEL_HERE, getFullName());
        elementOffset = getAttrInt("element");
        active = bridge != nullptr;
        bool isNumber = false;
        // A numeric "group-selector" fixes the group, so "2" gives group 2; any other text is
        // taken as a selector path whose current group is the start and whose "group-change"
        // events are followed; with neither, the group is 0.
        const std::int32_t fixedGroup = getAttrString("group-selector").toInt(0, &isNumber);
        if (isNumber) {
            group = fixedGroup;
        } else {
            if (CError* error = findObjectByAttr(groupSelector, "group-selector", false))
                return addError(error, ZEL_HERE, getFullName());
            group = groupSelector ? groupSelector->getGroup() : 0;
            if (groupSelector)
                listenObject(groupSelector->getFullName(), "group-change", "group-change");
        }
    }

    // Registration comes before the activity notice. A proxy with neither a bridge nor a shared
    // attribute stays inactive and sends no notice here.
    if (CError* error = handler->registerUIParam(this))
        return addError(error, ZEL_HERE, getFullName());
    if (bridge) {
        active = bridge->hasParamInfo() && elementOffset >= 0;
        if (CError* error = notifyActivity())
            return addError(error, ZEL_HERE, getFullName());
    } else if (sharedAttribute) {
        if (CError* error = handler->notifyUIParamActivated(this))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CUIParam::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    if (bridge)
        listenObject(bridge->getFullName(), "param-change", "param-change");
    // Offset and count 0 are the same form that onParamChange uses for a replacing change.
    if (CError* error = handler->handleUIParam(this, 0, 0))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = broadcastEvent("ui-param-ready", false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUIParam::notifyActivity()
{
    return active ? handler->notifyUIParamActivated(this) : handler->notifyUIParamDeactivated(this);
}

// --- Attribute and event handlers

CError* CUIParam::attrBridge(CAttrValue& value)
{
    // Until then init reads the attribute itself.
    if (getState() < kInitChildsDone)
        return nullptr;
    // The old bridge's events are dropped before the path is resolved; an empty path, or one
    // naming no bridge, leaves the proxy without a bridge and inactive.
    if (bridge)
        unlistenObject(bridge->getFullName(), "param-change");
    const CString& path = value.getString();
    bridge = path.isEmpty() ? nullptr : dynamic_cast<CParamBridge*>(findObjectByPath(path));
    active = bridge && bridge->hasParamInfo() && elementOffset >= 0;
    if (CError* error = notifyActivity())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = handler->handleUIParam(this, 0, 0))
        return addError(error, ZEL_HERE, getFullName());
    if (bridge)
        listenObject(bridge->getFullName(), "param-change", "param-change");
    return nullptr;
}

CError* CUIParam::attrElement(CAttrValue& value)
{
    const std::int32_t element = value.getInt();
    // An unchanged element sends no notice; before init the handler is still null, so only the
    // offset is stored.
    if (element == elementOffset)
        return nullptr;
    elementOffset = element;
    if (CError* error = handler ? handler->handleUIParam(this, 0, 0) : nullptr)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUIParam::attrSharedAttributeValue(CAttrValue& value)
{
    const CString& text = value.getString();
    // Example: "true" is kept as "1" and "false" as "0", so readSharedNumber gives 1 and 0; other
    // text is kept as given.
    sharedText = text == "false" ? CString("0") : text == "true" ? CString("1") : text;
    if (CError* error = handler ? handler->handleUIParam(this, 0, 0) : nullptr)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUIParam::onGroupChange(CAttrMap& params)
{
    // A missing index reads as -1; after a real change, activity is rechecked before the handler
    // is told.
    const std::int32_t index = getEventParamInt(params, "index", -1);
    if (index == group)
        return nullptr;
    group = index;
    checkActive();
    if (CError* error = handler->handleUIParam(this, 0, 0))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUIParam::onParamChange(CAttrMap& params)
{
    const std::int32_t changed = getEventParamInt(params, "group", 0);
    // Example: a proxy on group 2 acts on changes to group 2 or to the whole storage, and on group
    // 3 only with "is-update-on-any-group" or a single-group bridge.
    const bool concerned = changed == CAudioParamChange::kWholeStorage || changed == group || updateOnAnyGroup
                           || (bridge && bridge->isSingleGroup());
    if (!concerned)
        return nullptr;
    checkActive();
    const std::int32_t offset = getEventParamInt(params, "element-offset", 0);
    // A replacing change is passed on with count 0, the same form as the initial notice.
    const std::int32_t count = getEventParamBool(params, "is-replacing") ? 0 : getEventParamInt(params, "element-count", 0);
    if (CError* error = handler->handleUIParam(this, offset, count))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

bool CUIParam::checkActive()
{
    // Simple proxies count as active even without a bridge.
    const bool now = sharedAttribute || simple || (bridge && elementOffset >= 0 && bridge->hasParamInfo());
    if (now != active) {
        active = now;
        // The error is shown rather than returned because checkActive runs inside reads that
        // return values.
        if (CError* error = notifyActivity())
            showErrorMessage("The editor's controls could not all follow whether a parameter is in use; some may look "
                             "enabled or disabled wrongly.",
                             addError(error, ZEL_HERE, getFullName()));
    }
    return active;
}

// --- Reads

double CUIParam::readSharedNumber() const
{
    bool ok = false;
    const double value = sharedText.toDouble(&ok);
    // Text that does not convert reads as 0.
    return ok ? value : 0.0;
}

double CUIParam::normaliseSimple(double value) const
{
    const double span = simpleMax - simpleMin;
    // Holds for a zero or infinite span, which gives 0 instead of dividing. Example: range 0..10
    // maps 2.5 to 0.25 and clamps 12 to 1.
    if (2.2204461e-16 * std::fabs(span) >= std::fabs(span))
        return 0.0;
    const double norm = (value - simpleMin) / span;
    return norm < 0.0 ? 0.0 : (norm > 1.0 ? 1.0 : norm);
}

CUIParamValues CUIParam::getNormValue(std::int32_t index, std::int32_t wantedGroup)
{
    CUIParamValues out;
    if (!checkActive())
        return out;
    // Bridge values arrive normalised; shared text is normalised only for simple proxies and
    // otherwise passed on as read.
    if (bridge) {
        bridge->getNormValues(groupOr(wantedGroup), elementOffset + index, out);
    } else {
        out[0] = readSharedNumber();
        if (simple)
            out[0] = normaliseSimple(out[0]);
    }
    return out;
}

CUIParamValues CUIParam::getValue(std::int32_t index, std::int32_t wantedGroup)
{
    CUIParamValues out;
    if (!checkActive())
        return out;
    // Unlike getNormValue, shared text is returned without normalisation, even for simple proxies.
    if (bridge)
        bridge->getValues(groupOr(wantedGroup), elementOffset + index, out);
    else
        out[0] = readSharedNumber();
    return out;
}

void CUIParam::getStringData(std::int32_t index, CString& out, std::int32_t format, std::int32_t wantedGroup,
                             std::int32_t valueIndex)
{
    out = emptyString;
    if (!checkActive())
        return;
    if (bridge)
        bridge->getStringData(groupOr(wantedGroup), elementOffset + index, valueIndex, out, format < 0 ? 0 : format);
    else
        out = sharedText;
}

const CByteBuffer* CUIParam::getRawData(std::int32_t index, std::int32_t valueIndex)
{
    if (!checkActive() || !bridge)
        return nullptr;
    const std::int32_t element = elementOffset + index;
    // The bounds check uses the proxy's own group. Example: offset 4 and index 2 ask for element
    // 6, which a group of 6 elements lacks, giving null.
    if (element < 0 || element >= bridge->getElementCount(group))
        return nullptr;
    return &bridge->getRawData(group, element, valueIndex);
}

std::int32_t CUIParam::getElementCount(std::int32_t wantedGroup)
{
    const bool isActive = checkActive();
    // Activity is rechecked even when the answer does not depend on it; simple and shared proxies
    // always report one element.
    if (simple || sharedAttribute)
        return 1;
    return bridge && isActive ? bridge->getElementCount(groupOr(wantedGroup)) : 0;
}

std::int32_t CUIParam::getValueCount()
{
    const bool isActive = checkActive();
    if (simple || sharedAttribute)
        return 1;
    return bridge && isActive ? bridge->getElementSize() : 0;
}

double CUIParam::getRealMin(std::int32_t valueIndex)
{
    const bool isActive = checkActive();
    // Simple proxies report 0 here and 1 from getRealMax, the range that normaliseSimple maps
    // into, not the configured simple range.
    if (simple || !bridge || !isActive)
        return 0.0;
    return bridge->getParamInfo()->getMin(valueIndex);
}

double CUIParam::getRealMax(std::int32_t valueIndex)
{
    const bool isActive = checkActive();
    if (simple)
        return 1.0;
    return bridge && isActive ? bridge->getParamInfo()->getMax(valueIndex) : 0.0;
}

double CUIParam::toDisplayValue(std::int32_t valueIndex, double norm) const
{
    // Conversions and defaults need a bridge and give 0 without one; defaults depend on the
    // element only, not on the group.
    return bridge ? bridge->normToDisplay(valueIndex, norm) : 0.0;
}

double CUIParam::fromDisplayValue(std::int32_t valueIndex, double display) const
{
    return bridge ? bridge->displayToNorm(valueIndex, display) : 0.0;
}

double CUIParam::getDefaultNormValue(std::int32_t index, std::int32_t valueIndex) const
{
    return bridge ? bridge->getDefaultNormValue(elementOffset + index, valueIndex) : 0.0;
}

double CUIParam::getDefaultValue(std::int32_t index, std::int32_t valueIndex) const
{
    return bridge ? bridge->getDefaultValue(elementOffset + index, valueIndex) : 0.0;
}

void CUIParam::getDefaultText(CString& out, std::int32_t index, std::int32_t valueIndex, std::int32_t format) const
{
    out = emptyString;
    // The default text is the bridge's text for the element's default real value; without a bridge
    // it stays empty.
    if (bridge)
        bridge->realToText(out, valueIndex, format, bridge->getDefaultValue(elementOffset + index, valueIndex));
}

} // namespace zel
