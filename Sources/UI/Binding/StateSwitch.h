#pragma once

#include "Audio/CountedArray.h"
#include "Core/Array.h"
#include "Core/Object.h"
#include "Core/ProblemLedger.h"
#include "Core/Target.h"
#include "Core/TreeMap.h"
#include "UI/Binding/UIParamUpdateHandler.h"

#include <cstdint>

namespace zel {

class CUIParam;

// One test of an 'if' expression: the rounded value of one element of a bridge is (or, with
// negate, is not) one of the values.
struct CStateCondition {
    CString bridgeName;
    std::int32_t elementIndex = 0;
    bool negate = false;
    CCountedArray<std::int32_t> values;
};

// Conditions joined by '&'.
struct CStateConditionGroup {
    CPtrArray<CStateCondition> conditions;
};

// One state: an expression (groups joined by '|'), the attributes it stores per blank-separated
// target list, and the run-time template that replaces the switch's targets while it holds.
struct CStateSwitchEntry {
    CPtrArray<CStateConditionGroup> expression;
    CTreeMap<CString, CAttrMap> attributeSets;
    CString stateTag;
};

// Turns integer values of parameters into changes of other objects (class tag
// "ui:state-switch"). Its states are the "ui:state-data" objects below it: each holds an 'if'
// expression over bridge values, the names of its own attributes to store on "state-target"
// objects ("state-attrs") and optionally a "state-tag" that replaces the switch's "target"
// objects. Whenever a watched value changes, every state whose expression holds is applied
// in declaration order, or the default state (the "ui:state-data" objects with an empty
// 'if', merged) when none holds. Its attributes are read once, in initChilds. Main thread.
class CStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CStateSwitch(); }

    // The key of a proxy without a bridge.
    static constexpr const char* kSimpleValueKey = "*simple-value*";

    // Binds the targets, registers the states and applies the first evaluation.
    [[nodiscard]] CError* initChilds() override;

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam*) override {}
    void onUIParamDeactivated(CUIParam*) override {}
    [[nodiscard]] CError* onUIParamValues(CUIParam* param, std::int32_t elementOffset,
                                          std::int32_t elementCount) override;

    // The tag that the targets were last replaced with; empty when none.
    const CString& getCurrentStateTag() const noexcept { return currentStateTag; }

private:
    [[nodiscard]] CError* registerState(CObject& object);
    [[nodiscard]] CError* buildExpression(const CString& text, CStateSwitchEntry& entry);
    [[nodiscard]] CError* parseCondition(const CString& text, CStateCondition& condition);
    [[nodiscard]] CError* resolveCondition(const CStateCondition& condition);
    [[nodiscard]] CError* updateStates(bool force);
    bool evalExpression(const CStateSwitchEntry& entry);
    // Whether the condition holds; a condition without a proxy is skipped (holds), which is
    // logged once: conditions are evaluated at every change of their parameters.
    bool evalCondition(const CStateCondition& condition);
    [[nodiscard]] CError* applyState(const CStateSwitchEntry& entry);
    [[nodiscard]] CError* setStateTag(const CString& tag);
    [[nodiscard]] CError* stateError(const char* message, const CString& argument = emptyString);

    CString defaultBridgeName;
    CStateSwitchEntry defaultState;
    CString currentStateTag;
    CPtrArray<CStateSwitchEntry> states;
    CPtrArray<CTarget<CObject*>> targets;
    CTreeMap<CString, CUIParam*> params; // children of the switch, not owned
    CProblemLedger problems;
    bool ready = false;
};

} // namespace zel
