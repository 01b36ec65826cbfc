#pragma once

#include "Core/Array.h"
#include "Core/Object.h"
#include "Core/String.h"

#include <cstdint>

namespace zel {

class CAudioParamStorage;

// A link of a container definition ("audio:process-link"): output port "src" of a sibling
// (or "*", the container's input) to input port "dst" of a sibling (or "*", the container's
// output), written NAME or NAME/N. It belongs to a link-state group ("state-id", -1 for
// none) and is switched off while any of its bypass states ("bypass-state-id", ids separated
// by blanks) holds.
class CAudioProcessLinkDef final : public CObject {
public:
    static CObject* create();
    [[nodiscard]] CError* init() override;

    std::int32_t getStateId() const noexcept { return stateId; }
    std::int32_t getBypassStateIdCount() const noexcept { return bypassStateIdCount; }
    std::int32_t getBypassStateId(std::int32_t i) const noexcept { return bypassStateIds[i]; }
    const CString& getSourceName() const noexcept { return sourceName; }
    std::int32_t getSourcePort() const noexcept { return sourcePort; }
    const CString& getDestinationName() const noexcept { return destinationName; }
    std::int32_t getDestinationPort() const noexcept { return destinationPort; }

private:
    std::int32_t stateId = -1;
    CArray<std::int32_t> bypassStateIds;
    std::int32_t bypassStateIdCount = 0;
    CString sourceName;
    std::int32_t sourcePort = 0;
    CString destinationName;
    std::int32_t destinationPort = 0;
};

// A link-state definition: the rounded value of "param" (a full name as written) selects the
// live link group. The product has none; containers support them.
class CAudioProcessLinkStateDef final : public CObject {
public:
    static CObject* create();
    [[nodiscard]] CError* init() override;

    const CString& getParamName() const noexcept { return paramName; }

private:
    CString paramName;
};

// "[lo;hi]", "(lo;hi;step)" and the like: bounds in steps (default 0.01), each side inclusive
// or exclusive, "*" for unbounded.
struct CAudioProcessStateRange {
    bool valid = false;
    std::int32_t lower = 0;
    bool lowerUnbounded = false;
    bool lowerInclusive = false;
    std::int32_t upper = 0;
    bool upperUnbounded = false;
    bool upperInclusive = false;
    double step = 0.0;

    // Fills the record; false (and not valid) when the text is malformed.
    [[nodiscard]] bool parse(const CString& text);
    bool contains(double value) const noexcept;
};

// A bypass-state definition ("audio:process-bypass-state"): holds while "param" (relative to
// the container) has "value" within 0.1, or lies in "range", optionally together with the
// same test of "and-param"; "is-inverted" negates it. While it holds, the container takes
// every child and link naming its "id" out of its graph.
class CAudioProcessBypassStateDef final : public CObject {
public:
    static CObject* create();
    [[nodiscard]] CError* init() override;

    // Whether the state holds for the two parameter values.
    bool holds(double value, double andValue) const noexcept;

    std::int32_t getId() const noexcept { return id; }
    const CString& getParamName() const noexcept { return paramName; }
    const CString& getAndParamName() const noexcept { return andParamName; }
    bool isInverted() const noexcept { return inverted; }

private:
    std::int32_t id = 0;
    CString paramName;
    double value = 0.0;
    CAudioProcessStateRange range;
    CString andParamName;
    double andValue = 0.0;
    CAudioProcessStateRange andRange;
    bool inverted = false;
};

// The container's run-time record of a link state.
struct CAudioProcessLinkState {
    static constexpr std::int32_t kNoState = -99999;

    std::int32_t groupIndex = 0;
    std::int32_t currentState = kNoState;
    const CAudioProcessLinkStateDef* definition = nullptr;
    const CAudioParamStorage* storage = nullptr;
    std::uint32_t changedMask = 0;

    // Recomputes the state from the parameter; true when it changed.
    bool refresh();
};

// The container's run-time record of a bypass state.
struct CAudioProcessBypassState {
    std::int32_t groupIndex = 0;
    const CAudioProcessBypassStateDef* definition = nullptr;
    const CAudioParamStorage* storage = nullptr;
    std::uint32_t changedMask = 0;
    const CAudioParamStorage* andStorage = nullptr;
    std::uint32_t andChangedMask = 0;

    // True while the state holds for that element (the process or link is out of the graph).
    bool evaluate(std::int32_t elementIndex) const;
};

} // namespace zel
