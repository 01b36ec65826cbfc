/*
 * Applies attribute changes and template swaps to other objects according to integer parameter
 * values. initChilds binds the "target" objects, walks the subtree for "ui:state-data" objects and
 * turns each 'if' into an entry of OR-ed groups of AND-ed conditions, creating a dynamic proxy
 * child for each bridge a condition names. Proxies are recorded in params through
 * onUIParamRegistered and resolveCondition, and every value notice re-runs updateStates. That call
 * evaluates the entries and applies the ones that hold, or the merged default when none does.
 */
#include "UI/Binding/StateSwitch.h"

#include "Core/Rounding.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"

namespace zel {

namespace {

// Attribute names that a state-data object uses to describe itself; registerState refuses to store
// them as state values.
bool isReservedStateAttr(const CString& name)
{
    return name == "full-name" || name == "if" || name == "state-attrs" || name == "state-tag"
        || name == "state-target";
}

CStringArray splitSkippingEmpty(const CString& text, char separator)
{
    CStringArray parts;
    text.split(parts, separator, true, true);
    return parts;
}

} // namespace

CError* CStateSwitch::stateError(const char* message, const CString& argument)
{
    // A new error with no cause, reported at this switch, with argument filling %1.
    return addError(nullptr, ZEL_HERE, getFullName(), message, argument);
}

// --- Set-up

CError* CStateSwitch::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // "target" is a blank-separated list of paths; each becomes a required target that setStateTag
    // may later replace.
    for (const CString& path : splitSkippingEmpty(getAttrString("target"), ' ')) {
        CTarget<CObject*>* target = targets.add();
        if (!target)
            return stateError("@zelstr_CStateSwitch_initChilds_OutOfMemory No memory for the targets of %1", getFullName());
        target->init(this, path, emptyString, nullptr, emptyString);
        target->isRequired = true;
    }
    // Conditions written without a name, such as "if=1 2", read this bridge; "is-simple-value"
    // points them at the bridgeless proxy key when no bridge is given.
    defaultBridgeName = getAttrString("bridge");
    if (defaultBridgeName.isEmpty() && getAttrBool("is-simple-value"))
        defaultBridgeName = kSimpleValueKey;
    // States are registered before the first evaluation, and ready is set only after it:
    // updateStates ignores unforced calls while ready is false, so value notices raised while
    // proxies are created cannot apply half-registered states.
    if (CError* error = registerState(*this))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = updateStates(true))
        return addError(error, ZEL_HERE, getFullName());
    ready = true;
    return nullptr;
}

CError* CStateSwitch::registerState(CObject& object)
{
    // Other objects are only searched for state-data below them; the children of a state-data
    // object are not visited.
    if (object.getTag() != "ui:state-data") {
        for (std::int32_t i = 0; i < object.getChildCount(); ++i) {
            if (CError* error = registerState(*object.getChild(i)))
                return addError(error, ZEL_HERE, getFullName());
        }
        return nullptr;
    }

    const CString condition = object.getAttrString("if");
    const CString stateTag = object.getAttrString("state-tag");
    const CString stateTarget = object.getAttrString("state-target");
    CStringArray names;
    object.getAttrString("state-attrs").split(names, ' ', false, true);
    if (names.isEmpty() && stateTag.isEmpty())
        return stateError("@zelstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are empty in %1",
                          object.getFullName());

    // Values are copied from the data object's own attributes; a name listed in state-attrs that
    // the object lacks is stored as empty text.
    CAttrMap stored;
    for (const CString& name : names) {
        if (isReservedStateAttr(name))
            return stateError("@zelstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name specified in state-attrs in %1",
                              object.getFullName());
        const CAttrValue* value = object.getAttrs().get(name);
        stored.getOrAdd(name).setFromText(value ? value->getString() : emptyString);
    }

    // Data objects with an empty 'if' all merge into defaultState; each one with an 'if' gets its
    // own entry, in declaration order. A later state-tag replaces an earlier one, and attributes
    // for the same state-target text merge, later values winning.
    CStateSwitchEntry* entry = &defaultState;
    if (!condition.isEmpty()) {
        entry = states.add();
        if (!entry)
            return stateError("@zelstr_CStateSwitch_registerState_OutOfMemory No memory for a state of %1",
                              object.getFullName());
        if (CError* error = buildExpression(condition, *entry))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (!stateTag.isEmpty())
        entry->stateTag = stateTag;
    auto* attributes = entry->attributeSets.findOrInsert(stateTarget);
    if (!attributes)
        return stateError("@zelstr_CStateSwitch_registerState_OutOfMemory No memory for a state of %1",
                          object.getFullName());
    for (const auto& attribute : stored)
        attributes->value.getOrAdd(attribute.key) = attribute.value;
    return nullptr;
}

// --- The 'if' grammar: groups split at '|', conditions at '&', name and values at '='

constexpr const char* kNoMemoryForCondition =
    "@zelstr_CStateSwitch_buildExpression_OutOfMemory No memory for the condition '%1'";

CError* CStateSwitch::buildExpression(const CString& text, CStateSwitchEntry& entry)
{
    // Example: "mode=1 2 & on=1 | mode=3" gives two groups: the first holds when mode rounds to 1
    // or 2 and on rounds to 1, the second when mode rounds to 3.
    const CStringArray groups = splitSkippingEmpty(text, '|');
    if (groups.isEmpty())
        return stateError("@zelstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be empty: '%1'",
                          text);
    for (const CString& groupText : groups) {
        CStateConditionGroup* group = entry.expression.add();
        if (!group)
            return stateError(kNoMemoryForCondition, text);
        const CStringArray conditions = splitSkippingEmpty(groupText, '&');
        if (conditions.isEmpty())
            return stateError("@zelstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'",
                              groupText);
        for (const CString& conditionText : conditions) {
            CStateCondition* condition = group->conditions.add();
            if (!condition)
                return stateError(kNoMemoryForCondition, text);
            // Each condition is resolved as soon as it is parsed, so every bridge named anywhere
            // has a proxy before the first evaluation.
            if (CError* error = parseCondition(conditionText, *condition))
                return addError(error, ZEL_HERE, getFullName());
            if (CError* error = resolveCondition(*condition))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    return nullptr;
}

CError* CStateSwitch::parseCondition(const CString& text, CStateCondition& condition)
{
    const CStringArray parts = splitSkippingEmpty(text, '=');
    CString name;
    CString valuesText;
    // Two parts are a name and values; one part is values for the default bridge; any other count,
    // such as "a=1=2", is refused.
    if (parts.count() == 2) {
        name = parts[0].trim();
        valuesText = parts[1].trim();
    } else if (parts.count() == 1) {
        if (defaultBridgeName.isEmpty())
            return stateError("@zelstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set.");
        name = defaultBridgeName;
        valuesText = parts[0].trim();
    } else {
        return stateError("@zelstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
    }

    // A trailing '!' on the name ("mode!=1") and a leading '!' on the values ("mode=!1") set the
    // same flag, so writing both still negates once.
    if (!name.isEmpty() && name.charAt(std::int32_t(name.length()) - 1) == '!') {
        condition.negate = true;
        name = name.mid(0, std::int32_t(name.length()) - 1).trim();
    }
    // A bracketed index picks the element: "eq[2]!=0 1" ends as bridge "eq", element 2, negated,
    // values 0 and 1.
    const std::int32_t open = name.find("[");
    const std::int32_t close = open >= 0 ? name.find("]", open + 1) : -1;
    if (close >= 0) {
        condition.elementIndex = name.mid(open + 1, close - open - 1).toInt(0);
        name = name.mid(0, open).trim();
    }
    if (!valuesText.isEmpty() && valuesText.charAt(0) == '!') {
        condition.negate = true;
        valuesText = valuesText.mid(1).trim();
    }

    // Each value must convert to an integer, so "1.5" is refused here; only the parameter's value
    // is rounded, in evalCondition.
    const CStringArray values = splitSkippingEmpty(valuesText, ' ');
    if (values.isEmpty())
        return stateError("@zelstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'", text);
    for (const CString& value : values) {
        if (value.charAt(0) == '!')
            return stateError("@zelstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only allowed before the list of values: '%1'",
                              valuesText);
        bool ok = false;
        const std::int32_t number = value.toInt(0, &ok);
        if (!ok)
            return stateError("@zelstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'", value);
        if (!condition.values.add(number))
            return stateError(kNoMemoryForCondition, text);
    }
    // The name is kept as written, which is the key that resolveCondition and evalCondition use.
    condition.bridgeName = name;
    return nullptr;
}

CError* CStateSwitch::resolveCondition(const CStateCondition& condition)
{
    // A name already recorded, such as the simple-value key of a bridgeless proxy child or a
    // bridge named by an earlier condition, needs no lookup; any other name must find a bridge
    // object or set-up fails.
    if (params.find(condition.bridgeName))
        return nullptr;
    CParamBridge* bridge = nullptr;
    if (CError* error = findObjectChecked(bridge, condition.bridgeName))
        return addError(error, ZEL_HERE, getFullName());
    // Proxies register under their bridge's full name; a bridge written as a relative path
    // is found under that text as well.
    if (const auto* known = params.find(bridge->getFullName())) {
        params[condition.bridgeName] = known->value;
        return nullptr;
    }
    // Otherwise a dynamic proxy child is made on the bridge's full name, following the switch's
    // own "group-selector" attribute.
    CAttrMap initial;
    initial.getOrAdd("bridge").setString(bridge->getFullName());
    initial.getOrAdd("element").setString("{*/^ element}");
    initial.getOrAdd("group-selector").setString(getAttrString("group-selector"));
    CUIParam* param = nullptr;
    if (CError* error = createChild(param, "ui:ui-param", "ui-param-dynamic", false, &initial))
        return addError(error, ZEL_HERE, getFullName());
    // Recorded under the written name, the key that evalCondition looks up.
    params[condition.bridgeName] = param;
    return nullptr;
}

// --- Evaluation

void CStateSwitch::onUIParamRegistered(CUIParam* param)
{
    CParamBridge* bridge = param->getBridge();
    // Keyed by the bridge's full name, so resolveCondition can match it to a relative name; a
    // later bridgeless proxy replaces an earlier one under the simple-value key.
    params[bridge ? bridge->getFullName() : CString(kSimpleValueKey)] = param;
}

CError* CStateSwitch::onUIParamValues(CUIParam*, std::int32_t, std::int32_t)
{
    if (CError* error = updateStates(false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CStateSwitch::updateStates(bool force)
{
    if (!force && !ready)
        return nullptr;
    bool anyHolds = false;
    // Every entry that holds is applied in declaration order, so a later one overrides earlier
    // attribute values on the same objects and its state-tag wins.
    for (const CStateSwitchEntry& entry : states) {
        if (!evalExpression(entry))
            continue;
        anyHolds = true;
        if (CError* error = applyState(entry))
            return addError(error, ZEL_HERE, getFullName());
    }
    // The default applies only when no entry holds, which includes a switch with no conditional
    // entries at all.
    if (!anyHolds) {
        if (CError* error = applyState(defaultState))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

bool CStateSwitch::evalExpression(const CStateSwitchEntry& entry)
{
    // Evaluation stops at the first failing condition of a group and at the first group that
    // holds.
    for (const CStateConditionGroup& group : entry.expression) {
        bool holds = true;
        for (const CStateCondition& condition : group.conditions) {
            if (!evalCondition(condition)) {
                holds = false;
                break;
            }
        }
        if (holds)
            return true;
    }
    return false;
}

bool CStateSwitch::evalCondition(const CStateCondition& condition)
{
    const auto* found = params.find(condition.bridgeName);
    if (!found) {
        // A name with no proxy counts as holding, so the rest of its group decides.
        static constexpr const char* kNoParameter = "A state condition names no parameter, %s; the condition is skipped.";
        problems.logObjectProblem(CProblemKind(kNoParameter, condition.bridgeName),
                                  CProblemLine(kNoParameter, CUtf8Text(condition.bridgeName).text()), getFullName());
        return true;
    }
    CUIParam* param = found->value;
    // Example: a value of 1.6 rounds to 2; with values 1 and 2 the condition holds, and with
    // negate it fails, since the result is listed XOR negate.
    const std::int32_t value =
        std::int32_t(roundToInt64(param->getValue(condition.elementIndex, param->getGroup())[0]));
    bool listed = false;
    for (std::int32_t i = 0; i < condition.values.count() && !listed; ++i)
        listed = condition.values[i] == value;
    return listed != condition.negate;
}

CError* CStateSwitch::applyState(const CStateSwitchEntry& entry)
{
    // The tag is applied before the attribute sets, so a path that leads to a replaced target
    // finds the newly made object.
    if (!entry.stateTag.isEmpty()) {
        if (CError* error = setStateTag(entry.stateTag))
            return addError(error, ZEL_HERE, getFullName());
    }
    for (const auto& set : entry.attributeSets) {
        // Each key is a blank-separated path list looked up again on every application; a path
        // that does not resolve stops the application with an error.
        for (const CString& path : splitSkippingEmpty(set.key, ' ')) {
            CObject* object = nullptr;
            if (CError* error = findObjectChecked(object, path))
                return addError(error, ZEL_HERE, getFullName());
            if (CError* error = object->applyAttrs(set.value, true))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    return nullptr;
}

CError* CStateSwitch::setStateTag(const CString& tag)
{
    // An unchanged tag leaves the targets alone, so repeated evaluations of the same state do not
    // recreate them.
    if (tag == currentStateTag)
        return nullptr;
    // Checked before any target goes: an unknown tag would otherwise become a plain object.
    if (!hasTemplate(tag) && !findCreator(tag))
        return stateError("@zelstr_CStateSwitch_setStateTag_UnknownTag Unknown state tag '%1'.", tag);
    for (CTarget<CObject*>& target : targets) {
        // A target that is gone has no parent or name to be replaced under: skipped.
        CObject* old = target.get();
        if (!old || !old->getParent())
            continue;
        CObject* parent = old->getParent();
        const CString name = old->getShortName();
        // The old object is released before the new one is made under the same parent and short
        // name, and the target is rebound to the new full name.
        old->release();
        CObject* made = nullptr;
        if (CError* error = parent->createChild(made, tag, name, false))
            return addError(error, ZEL_HERE, getFullName());
        target.init(this, made->getFullName(), emptyString, nullptr, emptyString);
        target.isRequired = true;
    }
    // Recorded only after every target is replaced, so a failure part-way keeps the old tag and
    // the next application tries again.
    currentStateTag = tag;
    return nullptr;
}

} // namespace zel
