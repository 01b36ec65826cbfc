#include "Audio/AudioParam.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamFilterLink.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamQueue.h"
#include "Audio/AudioParamRegistryLink.h"
#include "Audio/AudioParamUndoRecord.h"
#include "Audio/ParamRounding.h"
#include "Core/Globals.h"

#include <cstring>

namespace zel {

namespace {

constexpr std::uint32_t kAllGroupBits = 0xFFFFFFFFu;

std::uint32_t groupBit(std::int32_t group) noexcept { return 1u << (std::uint32_t(group) % 32); }

// A double buffer that keeps small counts on the stack.
class CScratchValues {
public:
    explicit CScratchValues(std::int64_t n)
        : values(n <= kInline ? inlineValues : static_cast<double*>(memAlloc(std::size_t(n) * sizeof(double))))
    {}
    ~CScratchValues()
    {
        if (values != inlineValues && values)
            memFree(values);
    }
    CScratchValues(const CScratchValues&) = delete;
    CScratchValues& operator=(const CScratchValues&) = delete;

    double* get() noexcept { return values; }

private:
    static constexpr std::int64_t kInline = 8;
    double inlineValues[kInline];
    double* values;
};

} // namespace

// --- Listener records

bool CAudioParamListener::matches(const CAudioParamChange& change) const noexcept
{
    if (change.group == CAudioParamChange::kWholeStorage)
        return true;
    const bool groupMatches =
        change.group == group || group == -1 || (change.layout.isSingleGroup && change.group == 0);
    if (!groupMatches)
        return false;
    return element == -1 || (change.layout.isSingleElement && change.first == 0)
        || (change.first <= element && (change.truncate || std::int64_t(element) < std::int64_t(change.first) + change.count));
}

void CAudioParamListener::signal(const CAudioParamChange& change) const noexcept
{
    *changed = 1;
    *groupMask = change.group == CAudioParamChange::kWholeStorage ? kAllGroupBits : groupBit(change.group);
}

// --- The lock

CAudioParamLock::CAudioParamLock(CAudioParam& p, CAudioParamLock* o)
{
    if (o)
        nestOn(*o);
    else
        acquire(p);
}

void CAudioParamLock::acquire(CAudioParam& p)
{
    p.collector->addValueHold();
    p.mutex.lock();
    param = &p;
    handsOff = false;
}

bool CAudioParamLock::tryAcquire(CAudioParam& p)
{
    p.collector->addValueHold();
    if (!p.mutex.try_lock()) {
        p.collector->flushNotifications(0, CAudioParamCollector::CHoldRelease::kHandOff);
        return false;
    }
    param = &p;
    handsOff = true;
    return true;
}

void CAudioParamLock::nestOn(CAudioParamLock& o) noexcept
{
    param = o.param;
    outer = o.outer ? o.outer : &o;
}

void CAudioParamLock::release()
{
    CAudioParam* p = param;
    if (!p)
        return;
    param = nullptr;
    if (outer) {
        outer = nullptr;
        return;
    }
    p->mutex.unlock();
    p->collector->flushNotifications(0, handsOff ? CAudioParamCollector::CHoldRelease::kHandOff
                                                 : CAudioParamCollector::CHoldRelease::kDeliver);
}

// --- The parameter

CAudioParam::~CAudioParam() = default;

const CString& CAudioParam::getFullName() const noexcept { return name ? *name : emptyString; }

std::int32_t CAudioParam::defaultElementCount() const noexcept
{
    const std::int32_t perElement = std::int32_t(current.getLayout().valuesPerElement());
    return perElement > 0 ? current.getDefaultCount() / perElement : 0;
}

const double* CAudioParam::defaultElement(std::int32_t e) const noexcept
{
    const std::int32_t n = defaultElementCount();
    if (n == 0)
        return nullptr;
    return current.getDefaultValues() + std::int64_t(e < n ? e : 0) * current.getLayout().valuesPerElement();
}

void CAudioParam::applyChange(const CAudioParamChange& change, CAudioParamLock* lock, CAudioParamChangeContext* context)
{
    CAudioParamChangeContext none;
    if (!context)
        context = &none;
    // Refused before any widening, which would allocate for the whole range.
    if (!change.isWithinElementBound())
        return;
    CAudioParamLock held(*this, lock);
    if (change.group != CAudioParamChange::kWholeStorage) {
        const std::int32_t n = change.group >= 0 && change.group < current.getGroupCount()
            ? current.getElementCount(change.group)
            : 0;
        if (change.first > n && change.count >= 0) {
            applyWidened(change, n, held, context);
            return;
        }
    }

    CAudioParamUndoRecord* undo = context->undo;
    if (undo && !(info && (info->isStorable || info->isPersistent)))
        undo = nullptr;
    if (undo)
        recordUndoBefore(*undo, getFullName(), change.group, current, false);
    current.applyChange(change);
    if (undo)
        recordUndoAfter(*undo, getFullName(), change.group, current, false);
    forwardChange(change, held, context, true);
}

void CAudioParam::applyWidened(const CAudioParamChange& change, std::int32_t n, CAudioParamLock& lock,
                               CAudioParamChangeContext* context)
{
    const std::int64_t gap = std::int64_t(change.first) - n;
    const std::int64_t count = gap + change.count;
    const std::int64_t stride = change.layout.valuesPerElement();
    CScratchValues values(stride * count);
    if (!values.get())
        return;

    CAudioParamData items;
    const bool holdsItems = change.layout.holdsItems();
    if (holdsItems && change.items)
        items.assign(*change.items);
    for (std::int64_t k = 0; k < gap; ++k) {
        double* target = values.get() + k * stride;
        const double* source = defaultElement(std::int32_t(n + k));
        if (holdsItems)
            target[0] = source ? items.copyItem(itemIdOf(source[0]), current.getItems()) : 0;
        else if (source)
            std::memcpy(target, source, std::size_t(stride) * sizeof(double));
        else
            std::memset(target, 0, std::size_t(stride) * sizeof(double));
    }
    const std::size_t changeBytes = std::size_t(stride) * std::size_t(change.count) * sizeof(double);
    if (change.values)
        std::memcpy(values.get() + gap * stride, change.values, changeBytes);
    else
        std::memset(values.get() + gap * stride, 0, changeBytes);

    CAudioParamChange widened = change;
    widened.first = n;
    widened.count = std::int32_t(count);
    widened.values = values.get();
    widened.items = holdsItems ? &items : change.items;
    applyChange(widened, &lock, context);
}

void CAudioParam::forwardChange(const CAudioParamChange& change, CAudioParamLock& lock,
                                CAudioParamChangeContext* context, bool toRegistry)
{
    if (context->changes) {
        if (CAudioParamQueuedChange* node = CAudioParamQueuedChange::create(*this, change))
            context->changes->append(node);
    } else {
        collector->queueChange(*this, change, context->direct);
    }

    if (toRegistry && registry)
        registry->onSelectorChange(change, context);

    CAudioParamUpdate update;
    update.sender = change.source;
    update.key = std::int64_t(CAudioParamUpdate::keyOf(*this));
    update.change = &change;
    update.lock = &lock;
    update.context = context;
    collector->notifyListeners(&update);

    for (std::int32_t i = 0; i < filters.count(); ++i)
        filters[i]->onSourceChanged(&lock, change, context);
}

void CAudioParam::applyToAudio(const CAudioParamChange& change)
{
    // String and raw payloads stay with the current values (see CAudioParamQueuedChange).
    CAudioParamChange shape = change;
    shape.items = nullptr;
    audio.applyChange(shape);
    CSpinLockGuard guard(collector->getListenerLock());
    for (const CAudioParamListener* l = firstListener; l; l = l->next) {
        if (l->matches(change))
            l->signal(change);
    }
}

void CAudioParam::setValue(std::int32_t group, void* source, CAudioParamLock* lock, double value)
{
    CAudioParamLock held(*this, lock);
    if (!current.isInitialised() || current.getLayout().dataType != kParamDouble)
        return;
    CAudioParamChange change;
    change.group = group;
    change.first = 0;
    change.count = 1;
    change.truncate = true;
    change.source = source ? source : this;
    change.layout = current.getLayout();
    change.values = &value;
    change.items = &current.getItems();
    CAudioParamChangeContext context;
    applyChange(change, &held, &context);
}

namespace {

// Applies a one-element change of an item held in a store of its own.
void applyItem(CAudioParam& param, std::uint32_t dataType, std::int32_t group, std::int32_t element,
               CAudioParamData& items, std::uint32_t id, void* source, CAudioParamLock* lock,
               CAudioParamChangeContext* context)
{
    CAudioParamLock held(param, lock);
    const CAudioParamInfo* info = param.getInfo();
    if (!info || std::uint32_t(info->dataType) != dataType)
        return;
    const double value = id;
    CAudioParamChange change;
    change.group = group;
    change.first = element;
    change.count = 1;
    change.truncate = false;
    change.source = source ? source : &param;
    change.layout = info->getLayout();
    change.values = &value;
    change.items = &items;
    param.applyChange(change, &held, context);
}

} // namespace

void CAudioParam::setString(std::int32_t group, std::int32_t element, const CString& text, void* source,
                            CAudioParamLock* lock, CAudioParamChangeContext* context)
{
    CAudioParamData items;
    const std::uint32_t id = items.addString(text);
    applyItem(*this, kParamString, group, element, items, id, source, lock, context);
}

void CAudioParam::setRaw(std::int32_t group, std::int32_t element, CByteBuffer& bytes, void* source,
                         CAudioParamLock* lock, CAudioParamChangeContext* context)
{
    CAudioParamData items;
    const std::uint32_t id = items.addRaw(static_cast<CByteBuffer&&>(bytes));
    applyItem(*this, kParamRaw, group, element, items, id, source, lock, context);
}

CString CAudioParam::getString(std::int32_t group, std::int32_t element) const
{
    if (!info || info->dataType != kParamString)
        return CString();
    double value = 0.0;
    if (current.isInitialised()) {
        if (group >= 0 && group < current.getGroupCount() && element >= 0 && element < current.getElementCount(group)) {
            value = current.getValues(group)[element];
        } else if (current.getDefaultCount() > 0) {
            value = current.getDefaultValues()[element >= 0 && element < current.getDefaultCount() ? element : 0];
        }
    }
    return current.getItems().getString(itemIdOf(value));
}

void CAudioParam::setUserPresetName(CAudioParamLock&, std::int32_t group, CAudioParamUndoRecord* undo)
{
    static const CString kUser("User");
    std::lock_guard<std::recursive_mutex> listGuard(registryListMutex);
    for (std::int32_t i = 0; i < presetNameRegistries.count(); ++i) {
        CAudioParamRegistryLink* r = presetNameRegistries[i];
        CAudioParam* p = r->getPresetNameParam();
        if (!p || !info)
            continue;
        if (!info->isStorable && !(info->isGlobal && r->isGlobalParamStorable()))
            continue;

        CAudioParamLock presetLock(*p, nullptr);
        const CAudioParamInfo* presetInfo = p->getInfo();
        if (!presetInfo || presetInfo->dataType != kParamString || p->getString(group, 0) == kUser)
            continue;
        CAudioParamData items;
        const double id = items.addString(kUser);
        CAudioParamChange change;
        change.group = group;
        change.first = 0;
        change.count = 1;
        change.truncate = false;
        change.source = this;
        change.layout = presetInfo->getLayout();
        change.values = &id;
        change.items = &items;
        CAudioParamChangeContext context;
        context.undo = undo;
        p->applyChange(change, &presetLock, &context);
    }
}

// --- Filters and registries

void CAudioParam::addFilter(CAudioParamFilterLink* filter, CAudioParamLock* lock)
{
    CAudioParamLock held(*this, lock);
    // Without memory the filter does not follow this source, as a filter not yet attached.
    if (!filters.add(filter) || !info)
        return;
    CAudioParamChangeContext context;
    context.direct = true;
    const CAudioParamLayout layout = info->getLayout();

    CAudioParamChange change;
    change.group = CAudioParamChange::kWholeStorage;
    change.first = 0;
    change.count = defaultElementCount();
    change.truncate = true;
    change.source = this;
    change.layout = layout;
    change.values = current.getDefaultValues();
    change.items = &current.getItems();
    filter->onSourceChanged(&held, change, &context);

    for (std::int32_t g = 0; g < current.getGroupCount(); ++g) {
        change.group = g;
        change.count = current.getElementCount(g);
        change.values = current.getValues(g);
        filter->onSourceChanged(&held, change, &context);
    }
}

void CAudioParam::removeFilter(CAudioParamFilterLink* filter)
{
    const std::int32_t n = filters.count();
    for (std::int32_t i = 0; i < n; ++i) {
        if (filters[i] != filter)
            continue;
        for (std::int32_t j = i + 1; j < n; ++j)
            filters[j - 1] = filters[j];
        filters.truncate(n - 1);
        return;
    }
}

void CAudioParam::addPresetNameRegistry(CAudioParamRegistryLink* r)
{
    std::lock_guard<std::recursive_mutex> guard(registryListMutex);
    // Once only: removal takes one entry out, and a second would outlive the registry.
    for (std::int32_t i = 0; i < presetNameRegistries.count(); ++i) {
        if (presetNameRegistries[i] == r)
            return;
    }
    // Without memory the registry's preset name does not follow this parameter.
    (void)presetNameRegistries.add(r);
}

void CAudioParam::removePresetNameRegistry(CAudioParamRegistryLink* r)
{
    std::lock_guard<std::recursive_mutex> guard(registryListMutex);
    const std::int32_t n = presetNameRegistries.count();
    for (std::int32_t i = 0; i < n; ++i) {
        if (presetNameRegistries[i] != r)
            continue;
        for (std::int32_t j = i + 1; j < n; ++j)
            presetNameRegistries[j - 1] = presetNameRegistries[j];
        presetNameRegistries.truncate(n - 1);
        return;
    }
}

// --- Audio-side readers

CAudioParamListener* CAudioParam::addListener(const CAudioParamStorage** out, std::uint8_t* changed,
                                              std::uint32_t* mask, std::int32_t group, std::int32_t element)
{
    CAudioParamListener* l = collector->allocListener();
    if (!l)
        return nullptr;
    CSpinLockGuard guard(collector->getListenerLock());
    l->param = this;
    l->changed = changed;
    l->groupMask = mask;
    l->group = group;
    l->element = element;
    l->next = nullptr;
    l->prev = lastListener;
    if (lastListener)
        lastListener->next = l;
    else
        firstListener = l;
    lastListener = l;

    std::uint32_t bits = 0;
    if (audio.isInitialised()) {
        const std::int32_t groups = audio.getGroupCount();
        // Readers of all groups start with every existing group valid; past 32 groups the
        // mask has no bit left to clear.
        if (group == -1)
            bits = groups >= 32 ? kAllGroupBits : ~(kAllGroupBits << groups);
        else if (group >= 0 && group < groups)
            bits = groupBit(group);
    }
    *mask = bits;
    *out = &audio;
    return l;
}

void CAudioParam::removeListener(CAudioParamListener* l)
{
    {
        CSpinLockGuard guard(collector->getListenerLock());
        if (l->prev)
            l->prev->next = l->next;
        else
            firstListener = l->next;
        if (l->next)
            l->next->prev = l->prev;
        else
            lastListener = l->prev;
    }
    collector->freeListener(l);
}

} // namespace zel
