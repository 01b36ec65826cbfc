#pragma once

#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamFilterLink.h"
#include "Audio/CountedArray.h"
#include "Core/CheckedObject.h"
#include "Core/Object.h"
#include "Core/StringArray.h"

#include <cstdint>

namespace zel {

class CAudioParamFilter;

// The definition of a parameter filter, an object of the shared tree: the source and the
// destination names ("src", "dst", split at ','), relative to the process that holds it.
// Each concrete definition makes its own kind of run-time filter.
class CAudioParamFilterDef : public CObject {
public:
    [[nodiscard]] CError* init() override;

    // A new, empty filter owned by the caller; null when memory is exhausted.
    virtual CAudioParamFilter* createFilter() const = 0;

    const CStringArray& getSourceNames() const noexcept { return sourceNames; }
    const CStringArray& getDestinationNames() const noexcept { return destinationNames; }

private:
    CStringArray sourceNames;
    CStringArray destinationNames;
};

// "audio:param-filter-bypass-group-solo".
class CAudioParamFilterBypassGroupSoloDef final : public CAudioParamFilterDef {
public:
    static CObject* create();
    CAudioParamFilter* createFilter() const override;
};

// How a filter sees one of its parameters during an evaluation.
struct CAudioParamView {
    CAudioParam* param = nullptr;
    const CAudioParamInfo* info = nullptr;
    const CAudioParamStorage* values = nullptr; // the current values
    CAudioParamLock* lock = nullptr;            // held for the evaluation
};

// A run-time filter of one process: keeps its destinations computed from its sources. Every
// change of a source reaches onSourceChanged on the thread that made it, with that source's
// lock held; the evaluation then holds the locks of all sources and destinations (sources in
// order, then destinations). A parameter that another thread holds is not waited for while
// the triggering lock is held (two sources changed on two threads would wait on each other):
// the evaluation is then deferred to the collector and runs, with every lock taken in order,
// once no parameter lock is held, group by group of the first source, as the filter's own
// change.
class CAudioParamFilter : public CCheckedObject, public CAudioParamFilterLink, private CAudioParamDeferredTask {
public:
    static constexpr std::int32_t kMaxParams = 9;

    ~CAudioParamFilter() override;

    // Checks the name counts and resolves the parameters through the collector.
    [[nodiscard]] CError* init(const CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                               const CStringArray& sourceNames, const CStringArray& destinationNames);
    // Registers with every source and evaluates once per source. Once, after init.
    void attach();
    void onSourceChanged(CAudioParamLock* lock, const CAudioParamChange& change,
                         CAudioParamChangeContext* context) override;

protected:
    CAudioParamFilter() noexcept = default;

    // Unregisters from the sources. Final classes call it first in their destructors, so that
    // no evaluation reaches a half-destroyed filter.
    void detach();

    virtual std::int32_t getMinSrcCount() const = 0;
    virtual std::int32_t getMinDstCount() const = 0;
    // Element-wise evaluation over the changed range of the change's group.
    virtual void apply(const CAudioParamView* sourceViews, const CAudioParamView* destinationViews,
                       const CAudioParamChange& change, CAudioParamChangeContext* context);
    // Writes the value of the element for the first n destinations to out and returns n; the
    // base computes nothing.
    virtual std::int32_t filterElement(const CAudioParamView* sourceViews, std::int32_t group, std::int32_t element,
                                       double* out);

private:
    class CLockedViews;

    void runDeferred() override;

    bool attached = false;
    const CAudioParamFilterDef* definition = nullptr;
    CAudioParamCollector* collector = nullptr;
    CCountedArray<CAudioParam*> sources;
    CCountedArray<CAudioParam*> destinations;
};

// 1.0 while no group of the first source is soloed (first value 0.5 or more), else 0.0,
// written to group 0 of the first destination.
class CAudioParamFilterBypassGroupSolo final : public CAudioParamFilter {
public:
    CAudioParamFilterBypassGroupSolo() noexcept = default;
    ~CAudioParamFilterBypassGroupSolo() override { detach(); }

protected:
    std::int32_t getMinSrcCount() const override { return 1; }
    std::int32_t getMinDstCount() const override { return 1; }
    void apply(const CAudioParamView* sourceViews, const CAudioParamView* destinationViews,
               const CAudioParamChange& change, CAudioParamChangeContext* context) override;
};

} // namespace zel
