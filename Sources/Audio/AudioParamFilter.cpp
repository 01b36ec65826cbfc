/*
 * Implements parameter filters, which recompute destination parameters from source parameters when
 * a source changes. The definition holds the src and dst name lists. init resolves those names
 * through the collector. attach registers the filter with every source under their locks, and
 * detach undoes that and cancels any deferred run. A change reaches onSourceChanged, which locks
 * sources and then destinations through CLockedViews and calls apply. When a lock is held
 * elsewhere, the run is queued, and runDeferred later replays every group of the first source.
 * apply gets each element from filterElement, falls back to the destination's current or default
 * value, and sends one change per destination.
 */
#include "Audio/AudioParamFilter.h"

#include "Audio/AudioParamInfo.h"
#include "Core/Error.h"

namespace zel {

namespace {

// Splits a comma-separated attribute into names; an empty list is an error that names the
// definition.
[[nodiscard]] CError* splitNames(const CObject& definition, const char* attribute, CStringArray& names,
                                 const char* message)
{
    definition.getAttrString(attribute).split(names, ',', true, true);
    if (names.isEmpty())
        return addError(nullptr, ZEL_HERE, definition.getFullName(), message);
    return nullptr;
}

// The minimum depends on the filter kind. The maximum, kMaxParams, is the size of the fixed view
// and lock arrays below.
[[nodiscard]] CError* checkCount(std::int32_t count, std::int32_t minimum, const char* tooFew, const char* tooMany)
{
    if (count < minimum)
        return addError(nullptr, ZEL_HERE, emptyString, tooFew, CString::fromInt(count), CString::fromInt(minimum));
    if (count > CAudioParamFilter::kMaxParams)
        return addError(nullptr, ZEL_HERE, emptyString, tooMany, CString::fromInt(count));
    return nullptr;
}

// Element e of the storage's default values (element 0 past their end), 0.0 without any.
double defaultAt(const CAudioParamStorage& values, std::int32_t e)
{
    const std::int32_t n = values.getDefaultCount();
    return n > 0 ? values.getDefaultValues()[e < n ? e : 0] : 0.0;
}

CAudioParamLayout layoutOf(const CAudioParamView& view)
{
    return view.info ? view.info->getLayout() : view.values->getLayout();
}

} // namespace

// --- Definitions

CError* CAudioParamFilterDef::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    // Both lists must be non-empty. src is checked first, so a definition that lacks both reports
    // only the sources.
    if (CError* error = splitNames(*this, "src", sourceNames,
                                   "@zelstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined."))
        return error;
    return splitNames(*this, "dst", destinationNames,
                      "@zelstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
}

CObject* CAudioParamFilterBypassGroupSoloDef::create() { return new CAudioParamFilterBypassGroupSoloDef(); }

CAudioParamFilter* CAudioParamFilterBypassGroupSoloDef::createFilter() const
{
    return new CAudioParamFilterBypassGroupSolo();
}

// --- The locks and views of one evaluation

// Takes the locks of the sources and then of the destinations, borrowing the caller's, and
// releases them in the reverse order.
class CAudioParamFilter::CLockedViews {
public:
    CLockedViews() = default;
    ~CLockedViews()
    {
        while (lockCount > 0)
            locks[--lockCount].release();
    }
    CLockedViews(const CLockedViews&) = delete;
    CLockedViews& operator=(const CLockedViews&) = delete;

    enum Result { kTaken, kBusy, kUninitialised };

    // Adds the view of the parameter. Without `wait` a parameter another thread holds is not
    // waited for (kBusy).
    Result add(CAudioParamView& view, CAudioParam* param, CAudioParamLock* borrowed, bool wait)
    {
        CAudioParamLock& slot = locks[lockCount];
        // The triggering change arrives with its source's lock already held. Nesting on that lock
        // adds the source without acquiring its lock a second time.
        if (borrowed && borrowed->getParam() == param)
            slot.nestOn(*borrowed);
        else if (wait)
            slot.acquire(*param);
        else if (!slot.tryAcquire(*param))
            return kBusy;
        // Counted before the initialised check, so the destructor releases this lock even when the
        // result is kUninitialised.
        ++lockCount;
        view.param = param;
        view.info = param->getInfo();
        view.values = &param->getValues();
        view.lock = &slot;
        return view.values->isInitialised() ? kTaken : kUninitialised;
    }

    // Fills both view arrays; kTaken when every parameter is locked and has values.
    Result addAll(const CAudioParamFilter& filter, CAudioParamLock* borrowed, bool wait)
    {
        // Sources are locked before destinations, each in list order. The loop stops at the first
        // parameter that is busy or uninitialised, and the destructor releases the locks already
        // taken.
        for (std::int32_t i = 0; i < filter.sources.count(); ++i) {
            const Result r = add(sources[i], filter.sources[i], borrowed, wait);
            if (r != kTaken)
                return r;
        }
        for (std::int32_t i = 0; i < filter.destinations.count(); ++i) {
            const Result r = add(destinations[i], filter.destinations[i], borrowed, wait);
            if (r != kTaken)
                return r;
        }
        return kTaken;
    }

    CAudioParamView sources[kMaxParams];
    CAudioParamView destinations[kMaxParams];

private:
    // Room for every source and every destination, each taking the next slot in turn.
    CAudioParamLock locks[2 * kMaxParams];
    std::int32_t lockCount = 0;
};

// --- The run-time filter

CAudioParamFilter::~CAudioParamFilter() { detach(); }

CError* CAudioParamFilter::init(const CAudioParamFilterDef* def, CAudioParamCollector* owner,
                                const CStringArray& sourceNames, const CStringArray& destinationNames)
{
    definition = def;
    collector = owner;
    if (CError* error = checkCount(
            sourceNames.count(), getMinSrcCount(),
            "@zelstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 defined in the param filter (required %2).",
            "@zelstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined in the param filter."))
        return error;
    if (CError* error = checkCount(
            destinationNames.count(), getMinDstCount(),
            "@zelstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters %1 defined in the param filter (required %2).",
            "@zelstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 defined in the param filter."))
        return error;
    // Once one add fails, the remaining adds are skipped and a single out-of-memory error is
    // returned.
    bool listed = true;
    for (const CString& name : sourceNames)
        listed = listed && sources.add(&collector->findParam(name));
    for (const CString& name : destinationNames)
        listed = listed && destinations.add(&collector->findParam(name));
    if (!listed)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioParamFilter_init_OutOfMemory No memory for the parameters of the param filter.");
    return nullptr;
}

void CAudioParamFilter::attach()
{
    {
        // Every source and then every destination is locked, in the order CLockedViews uses,
        // before the filter is added to any source. The locks are released in reverse.
        CAudioParamLock sourceLocks[kMaxParams];
        CAudioParamLock destinationLocks[kMaxParams];
        for (std::int32_t i = 0; i < sources.count(); ++i)
            sourceLocks[i].acquire(*sources[i]);
        for (std::int32_t i = 0; i < destinations.count(); ++i)
            destinationLocks[i].acquire(*destinations[i]);
        for (std::int32_t i = 0; i < sources.count(); ++i)
            sources[i]->addFilter(this, &sourceLocks[i]);
        attached = true;
        for (std::int32_t i = destinations.count() - 1; i >= 0; --i)
            destinationLocks[i].release();
        for (std::int32_t i = sources.count() - 1; i >= 0; --i)
            sourceLocks[i].release();
    }
}

void CAudioParamFilter::detach()
{
    // Detaching a filter that is not attached does nothing, which lets the destructor call detach
    // unconditionally.
    if (!attached)
        return;
    {
        CAudioParamLock sourceLocks[kMaxParams];
        for (std::int32_t i = 0; i < sources.count(); ++i)
            sourceLocks[i].acquire(*sources[i]);
        for (std::int32_t i = 0; i < sources.count(); ++i)
            sources[i]->removeFilter(this);
        attached = false;
        for (std::int32_t i = sources.count() - 1; i >= 0; --i)
            sourceLocks[i].release();
    }
    // No source reaches the filter any more; an evaluation deferred before is dropped (or
    // waited for while it runs).
    collector->cancelDeferredTask(this);
}

void CAudioParamFilter::onSourceChanged(CAudioParamLock* lock, const CAudioParamChange& change,
                                        CAudioParamChangeContext* context)
{
    CLockedViews views;
    // Locks are tried, not waited for. A busy parameter queues a deferred run, while an
    // uninitialised one drops the evaluation without queuing anything.
    const CLockedViews::Result result = views.addAll(*this, lock, false);
    if (result == CLockedViews::kBusy)
        collector->queueDeferredTask(this);
    if (result != CLockedViews::kTaken)
        return;
    // The fresh context copies only the changes and direct fields from the caller's context.
    CAudioParamChangeContext inner;
    if (context) {
        inner.changes = context->changes;
        inner.direct = context->direct;
    }
    apply(views.sources, views.destinations, change, &inner);
}

void CAudioParamFilter::runDeferred()
{
    CLockedViews views;
    // Here the locks are waited for and none is borrowed. The run still gives up if any parameter
    // has no values.
    if (views.addAll(*this, nullptr, true) != CLockedViews::kTaken)
        return;
    const CAudioParamStorage& first = *views.sources[0].values;
    // At least one pass runs. A first source without groups still yields one change for group 0
    // with count 0, while 3 groups give 3 passes.
    const std::int32_t groups = first.getGroupCount() > 1 ? first.getGroupCount() : 1;
    CAudioParamChangeContext context;
    for (std::int32_t g = 0; g < groups; ++g) {
        CAudioParamChange change;
        change.group = g;
        change.first = 0;
        change.count = g < first.getGroupCount() ? first.getElementCount(g) : 0;
        // truncate makes apply widen count to the longest source group, so the whole group is
        // recomputed.
        change.truncate = true;
        change.source = this;
        change.layout = first.getLayout();
        change.values = change.count > 0 ? first.getValues(g) : nullptr;
        change.items = &first.getItems();
        apply(views.sources, views.destinations, change, &context);
    }
}

std::int32_t CAudioParamFilter::filterElement(const CAudioParamView*, std::int32_t, std::int32_t, double*) { return 0; }

void CAudioParamFilter::apply(const CAudioParamView* sourceViews, const CAudioParamView* destinationViews,
                              const CAudioParamChange& change, CAudioParamChangeContext* context)
{
    // A whole-storage change is evaluated as group 0.
    const std::int32_t g = change.group == CAudioParamChange::kWholeStorage ? 0 : change.group;
    const std::int32_t first = change.first;
    std::int32_t count = change.count;
    if (change.truncate) {
        // m is the largest element count in group g among the initialised sources. For example,
        // first 2 and count 1 with sources of 3 and 5 elements give count 3, covering elements
        // 2..4.
        std::int32_t m = 0;
        for (std::int32_t i = 0; i < sources.count(); ++i) {
            const CAudioParamStorage& s = *sourceViews[i].values;
            if (s.isInitialised() && g >= 0 && g < s.getGroupCount() && s.getElementCount(g) > m)
                m = s.getElementCount(g);
        }
        if (m > first + count)
            count = m - first;
    }

    const std::int32_t destinationCount = destinations.count();
    CCountedArray<double> results;
    // Without memory the destinations keep their values.
    if (!results.setCount(destinationCount * count))
        return;
    // Holds the per-element results of filterElement, at most one for each destination.
    double computed[kMaxParams];
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t e = first + k;
        // filterElement returns how many leading destinations it computed. The base returns 0, so
        // with it every destination keeps its value.
        const std::int32_t n = filterElement(sourceViews, g, e, computed);
        for (std::int32_t j = 0; j < destinationCount; ++j) {
            double value = 0.0;
            const CAudioParamStorage& d = *destinationViews[j].values;
            // Destinations past n keep their current element, or take their default when the
            // element lies beyond their storage. An uninitialised destination gets 0.
            if (j < n)
                value = computed[j];
            else if (d.isInitialised() && g >= 0 && g < d.getGroupCount() && e < d.getElementCount(g))
                value = d.getValues(g)[e];
            else if (d.isInitialised())
                value = defaultAt(d, e);
            // results is laid out destination by destination, so destination j's count values are
            // contiguous, starting at j * count.
            results[j * count + k] = value;
        }
    }

    for (std::int32_t j = 0; j < destinationCount; ++j) {
        // Each destination receives the incoming change with the widened count, its own layout and
        // its slice of results.
        CAudioParamChange out = change;
        out.count = count;
        out.layout = layoutOf(destinationViews[j]);
        out.values = count > 0 ? results.data() + std::int64_t(j) * count : nullptr;
        destinationViews[j].param->applyChange(out, destinationViews[j].lock, context);
    }
}

// --- Bypass, group and solo

void CAudioParamFilterBypassGroupSolo::apply(const CAudioParamView* sourceViews,
                                             const CAudioParamView* destinationViews,
                                             const CAudioParamChange& change, CAudioParamChangeContext* context)
{
    // The result is 1 unless some group of the first source has a first element of at least 0.5,
    // in which case it is 0. For example, groups holding 0 and 0.7 give 0.
    double result = 1.0;
    const CAudioParamStorage& solo = *sourceViews[0].values;
    if (solo.isInitialised()) {
        for (std::int32_t g = 0; g < solo.getGroupCount(); ++g) {
            if (solo.getElementCount(g) >= 1 && solo.getValues(g)[0] >= 0.5) {
                result = 0.0;
                break;
            }
        }
    }
    // Only the source is taken from the incoming change. The output is always one element in group
    // 0 of the first destination, with no items.
    CAudioParamChange out;
    out.group = 0;
    out.first = 0;
    out.count = 1;
    out.truncate = true;
    out.source = change.source;
    out.layout = layoutOf(destinationViews[0]);
    out.values = &result;
    out.items = nullptr;
    destinationViews[0].param->applyChange(out, destinationViews[0].lock, context);
}

} // namespace zel
