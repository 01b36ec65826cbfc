#include "Audio/AudioParamQueue.h"

#include <cstring>

namespace zel {

// --- Queued changes

CAudioParamQueuedChange* CAudioParamQueuedChange::create(CAudioParam& param, const CAudioParamChange& change)
{
    auto* node = new CAudioParamQueuedChange();
    if (!node)
        return nullptr;
    node->param = &param;
    node->change = change;
    node->change.items = nullptr;
    node->change.values = nullptr;
    if (change.count > 0) {
        const std::int64_t n = std::int64_t(change.layout.valuesPerElement()) * change.count;
        if (n > INT32_MAX || !node->reserve(std::int32_t(n))) {
            delete node;
            return nullptr;
        }
        node->writeElements(0, change.values, change.count);
        node->change.values = node->values.data();
    }
    return node;
}

bool CAudioParamQueuedChange::reserve(std::int32_t n)
{
    return n <= values.count() || values.setCount(n);
}

void CAudioParamQueuedChange::writeElements(std::int32_t at, const double* from, std::int32_t count)
{
    if (count <= 0)
        return;
    const std::size_t stride = change.layout.valuesPerElement();
    double* target = values.data() + std::size_t(at) * stride;
    const std::size_t bytes = std::size_t(count) * stride * sizeof(double);
    if (from)
        std::memmove(target, from, bytes);
    else
        std::memset(target, 0, bytes);
}

bool CAudioParamQueuedChange::merge(const CAudioParamChange& later)
{
    if (!(later.layout == change.layout))
        return false;
    const std::int64_t a = change.first;
    const std::int64_t m = change.count;
    const std::int64_t b = later.first;
    const std::int64_t k = later.count;
    const std::int64_t stride = change.layout.valuesPerElement();

    if (b <= a) {
        if (!later.truncate && b + k < a)
            return false;
        if (later.truncate || m + (a - b) <= k) {
            if (!reserve(std::int32_t(k * stride)))
                return false;
            writeElements(0, later.values, std::int32_t(k));
            change.first = std::int32_t(b);
            change.count = std::int32_t(k);
            if (later.truncate)
                change.truncate = true;
        } else {
            // The later change's elements, then this node's from where they end.
            const std::int64_t count = m + (a - b);
            const std::int64_t kept = k - (a - b);
            if (!reserve(std::int32_t(count * stride)))
                return false;
            std::memmove(values.data() + k * stride, values.data() + kept * stride,
                         std::size_t((m - kept) * stride) * sizeof(double));
            writeElements(0, later.values, std::int32_t(k));
            change.first = std::int32_t(b);
            change.count = std::int32_t(count);
        }
    } else {
        if (b > a + m)
            return false;
        const std::int64_t offset = b - a;
        const std::int64_t end = offset + k;
        if (end > m && !reserve(std::int32_t(end * stride)))
            return false;
        if (end > m || later.truncate)
            change.count = std::int32_t(end);
        if (later.truncate)
            change.truncate = true;
        writeElements(std::int32_t(offset), later.values, std::int32_t(k));
    }
    change.values = change.count > 0 ? values.data() : nullptr;
    return true;
}

// --- The queue

void CAudioParamChangeQueue::append(CAudioParamQueuedChange* node) noexcept
{
    node->next = nullptr;
    if (last)
        last->next = node;
    else
        first = node;
    last = node;
}

void CAudioParamChangeQueue::clear() noexcept
{
    while (CAudioParamQueuedChange* node = first) {
        first = node->next;
        delete node;
    }
    last = nullptr;
}

void CAudioParamChangeQueue::takeFrom(CAudioParamChangeQueue& other) noexcept
{
    first = other.first;
    last = other.last;
    other.first = other.last = nullptr;
}

void CAudioParamChangeQueue::appendFrom(CAudioParamChangeQueue& l) noexcept
{
    if (!l.first)
        return;
    if (last)
        last->next = l.first;
    else
        first = l.first;
    last = l.last;
    l.first = l.last = nullptr;
}

void CAudioParamChangeQueue::mergeFrom(CAudioParamChangeQueue& l)
{
    while (CAudioParamQueuedChange* node = l.first) {
        l.first = node->next;
        if (tryMerge(node->param, node->change))
            delete node;
        else
            append(node);
    }
    l.last = nullptr;
}

bool CAudioParamChangeQueue::tryMerge(CAudioParam* param, const CAudioParamChange& change)
{
    if (change.group == CAudioParamChange::kWholeStorage)
        return false;
    CAudioParamQueuedChange* candidate = nullptr;
    for (CAudioParamQueuedChange* node = first; node; node = node->next) {
        if (node->param != param)
            continue;
        if (node->change.group == CAudioParamChange::kWholeStorage)
            candidate = nullptr;
        else if (node->change.group == change.group)
            candidate = node;
    }
    return candidate && candidate->merge(change);
}

std::int32_t CAudioParamChangeQueue::count() const noexcept
{
    std::int32_t n = 0;
    for (const CAudioParamQueuedChange* node = first; node; node = node->next)
        ++n;
    return n;
}

} // namespace zel
