#pragma once

#include "Core/Array.h"
#include "Core/Object.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;
class CAudioParamAllocDef;
class CAudioParamDef;
class CAudioParamFilterDef;
class CAudioParamRemapDef;
class CAudioParamSharedStorage;
class CAudioProcessBase;
class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;
struct CAudioProcessEnv;

// How several feeds of one input channel combine ("input-combo-mode").
enum : std::int32_t {
    kComboSum = 0,
    kComboAverage = 1, // "avg"
    kComboMax = 2,     // "max": the larger sample value, sign included
};

// Collects the parameter children of a process definition: allocations by index, remaps,
// shared storages, filters and parameter definitions, also those inside plain-object
// parameter groups (one level deep), each with its path relative to the process.
class CAudioProcessDefBaseInit : public CObject {
public:
    struct CSharedStorage {
        const CAudioParamSharedStorage* storage;
        CString path; // "." + parameter, or "." + group + "." + parameter
    };
    struct CFilter {
        const CAudioParamFilterDef* filter;
        CString groupPath; // empty, or "." + group
    };
    struct CParamDef {
        const CAudioParamDef* definition;
        CString path;
    };

    [[nodiscard]] CError* initChilds() override;

    // In ascending index order; a later allocation of an index replaces an earlier one.
    const CTreeMap<std::int32_t, const CAudioParamAllocDef*>& getAllocations() const noexcept { return allocations; }
    std::int32_t getRemapCount() const noexcept { return remapCount; }
    const CAudioParamRemapDef& getRemap(std::int32_t i) const noexcept { return *remaps[i]; }
    const CPtrArray<CSharedStorage>& getSharedStorages() const noexcept { return sharedStorages; }
    const CPtrArray<CFilter>& getFilters() const noexcept { return filters; }
    const CPtrArray<CParamDef>& getParamDefs() const noexcept { return paramDefs; }
    // The parameter definition that is a direct child of this name, or null.
    const CAudioParamDef* findParamDef(const CString& name) const;

private:
    void collect(CObject& child, const CString& group);

    CTreeMap<std::int32_t, const CAudioParamAllocDef*> allocations;
    CArray<const CAudioParamRemapDef*> remaps;
    std::int32_t remapCount = 0;
    CPtrArray<CSharedStorage> sharedStorages;
    CPtrArray<CFilter> filters;
    CPtrArray<CParamDef> paramDefs;
};

// The attributes every process definition has, and the one factory of processes. Shared by
// all instances and never changed after loading.
class CAudioProcessDefBase : public CAudioProcessDefBaseInit {
public:
    [[nodiscard]] CError* init() override;

    // A new process of this definition's class with only its own members set, or null when
    // memory is exhausted.
    virtual CAudioProcessBase* createProcessObject() const = 0;

    // Makes the process of this definition, wrapped into a multiband or stacked process when
    // the definition asks for it, registers its parameters (unless inner or noWrap) and
    // initialises it. `out` receives it, replacing (and destroying) what it held; after an
    // init error the process stays in out. `fullName` must outlive the process.
    [[nodiscard]] CError* createProcess(CAudioProcessBase*& out, const CString& fullName, CAudioProcessEnv* environment,
                                        std::int32_t groupIndex, std::int32_t elementBase, CAudioBufferPool* pool,
                                        bool inner, bool noWrap) const;

    // The full name that a name written in a definition stands for, relative to a process's
    // full name: "/x" is absolute, each leading "^" goes up one level, the rest is appended
    // after a ".".
    static CString resolveName(const CString& name, const CString& base);

    bool isStacked() const noexcept { return stacked; }
    bool isSmoothUpdate() const noexcept { return smoothUpdate; }
    const CString& getMultibandFreqParam() const noexcept { return multibandFreqParam; }
    const CString& getMultibandCountParam() const noexcept { return multibandCountParam; }
    const CString& getStackParam() const noexcept { return stackParam; }
    std::int32_t getStackIndexShift() const noexcept { return stackIndexShift; }
    bool isMultiband() const noexcept { return multiband; }
    bool isChannelStack() const noexcept { return channelStack; }
    bool isTerminalWhole() const noexcept { return terminalWhole; }
    bool isPrototype() const noexcept { return prototype; }
    bool isOutOfOrder() const noexcept { return outOfOrder; }
    // The bypass state that takes this process out of its container; -1 names none, and an
    // absent attribute reads 0.
    std::int32_t getBypassStateId() const noexcept { return bypassStateId; }
    bool isCompInput() const noexcept { return compInput; }
    std::int32_t getInputComboMode() const noexcept { return inputComboMode; }

private:
    void registerParams(CAudioProcessBase& process) const;
    void registerSharedParams(CAudioProcessBase& process) const;

    bool stacked = false;
    bool smoothUpdate = false;
    CString multibandFreqParam;
    CString multibandCountParam;
    CString stackParam;
    std::int32_t stackIndexShift = 0;
    bool multiband = false;
    bool channelStack = false;
    bool terminalWhole = false;
    bool prototype = false;
    bool outOfOrder = false;
    std::int32_t bypassStateId = 0;
    bool compInput = false;
    std::int32_t inputComboMode = kComboSum;
};

// The definition of a container ("audio:process-def"): child definitions, links grouped by
// link state, link-state and bypass-state definitions.
class CAudioProcessDef final : public CAudioProcessDefBase {
public:
    static CObject* create();

    [[nodiscard]] CError* initChilds() override;
    CAudioProcessBase* createProcessObject() const override;

    bool isAutoLinks() const noexcept { return autoLinks; }
    std::int32_t getChildDefCount() const noexcept { return childDefCount; }
    const CAudioProcessDefBase& getChildDef(std::int32_t i) const noexcept { return *childDefs[i]; }
    // All links, by ascending state id and, within one id, in definition order.
    std::int32_t getLinkCount() const noexcept { return linkCount; }
    const CAudioProcessLinkDef& getLink(std::int32_t i) const noexcept { return *links[i]; }
    std::int32_t getLinkStateCount() const noexcept { return linkStateCount; }
    const CAudioProcessLinkStateDef& getLinkState(std::int32_t i) const noexcept { return *linkStates[i]; }
    std::int32_t getBypassStateCount() const noexcept { return bypassStateCount; }
    const CAudioProcessBypassStateDef& getBypassState(std::int32_t i) const noexcept { return *bypassStates[i]; }

private:
    void addLink(const CAudioProcessLinkDef* link);

    bool autoLinks = false;
    CArray<const CAudioProcessDefBase*> childDefs;
    std::int32_t childDefCount = 0;
    CArray<const CAudioProcessLinkDef*> links;
    std::int32_t linkCount = 0;
    CArray<const CAudioProcessLinkStateDef*> linkStates;
    std::int32_t linkStateCount = 0;
    CArray<const CAudioProcessBypassStateDef*> bypassStates;
    std::int32_t bypassStateCount = 0;
};

} // namespace zel
