// CAudioParamStorage: groups, changes, default values and the "def-values" grammar. The
// records are in AudioParamRecords.cpp.

#include "Audio/AudioParamStorage.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/ParamRounding.h"
#include "Core/Error.h"
#include "Core/Globals.h"

#include <cstring>

namespace zel {

CAudioParamStorage::~CAudioParamStorage() { clear(); }

void CAudioParamStorage::initLayout(const CAudioParamLayout& newLayout)
{
    clear();
    layout = newLayout;
    initialised = true;
}

void CAudioParamStorage::clear()
{
    setGroupCount(0);
    items.clear();
    defaults.release();
    defaultsOwnItems = false;
}

std::int32_t CAudioParamStorage::setGroupCount(std::int32_t n)
{
    if (n < 0)
        n = 0;
    if (n > groupCount) {
        blocks.growToAtLeast(n);
        elementCounts.growToAtLeast(n);
        for (std::int32_t g = groupCount; g < n; ++g) {
            blocks[g] = nullptr;
            elementCounts[g] = 0;
        }
    }
    for (std::int32_t g = groupCount - 1; g >= n; --g) {
        removeElementItems(g, 0, elementCounts[g]);
        if (blocks[g])
            memFree(blocks[g]);
    }
    groupCount = n;
    return n;
}

bool CAudioParamStorage::reserveElements(std::int32_t g, std::int64_t elements)
{
    const std::int64_t values = elements * stride();
    if (values > INT32_MAX)
        return false;
    const std::size_t bytes = std::size_t(values) * sizeof(double);
    if (bytes == 0 || (blocks[g] && CZelMemAllocator::blockSize(blocks[g]) >= bytes))
        return true;
    void* grown = memRealloc(blocks[g], bytes);
    if (!grown)
        return false;
    blocks[g] = static_cast<double*>(grown);
    return true;
}

std::uint32_t CAudioParamStorage::copyOrBlank(CAudioParamData& to, double id, const CAudioParamData* from,
                                              std::uint32_t dataType)
{
    const std::uint32_t copy = from ? to.copyItem(itemIdOf(id), *from) : 0;
    if (copy)
        return copy;
    return dataType == kParamRaw ? to.addRaw() : to.addString(emptyString);
}

void CAudioParamStorage::removeElementItems(std::int32_t g, std::int32_t from, std::int32_t to)
{
    if (!layout.holdsItems())
        return;
    for (std::int32_t e = from; e < to; ++e)
        items.removeItem(itemIdOf(blocks[g][e]));
}

void CAudioParamStorage::fillFromDefaults(std::int32_t g, std::int32_t from, std::int32_t to)
{
    const std::int32_t n = stride();
    const std::int32_t defaultElements = n ? defaults.count() / n : 0;
    double* block = blocks[g];
    for (std::int32_t e = from; e < to; ++e) {
        double* element = block + std::int64_t(e) * n;
        if (defaultElements == 0) {
            // Only storages made without a definition lack defaults: new elements read 0 or
            // an empty item.
            if (layout.holdsItems())
                element[0] = copyOrBlank(items, 0, nullptr, layout.dataType);
            else
                std::memset(element, 0, sizeof(double) * std::size_t(n));
            continue;
        }
        const double* source = defaults.data() + std::int64_t(e < defaultElements ? e : 0) * n;
        if (layout.holdsItems())
            element[0] = copyOrBlank(items, source[0], &items, layout.dataType);
        else
            std::memcpy(element, source, sizeof(double) * std::size_t(n));
    }
}

void CAudioParamStorage::releaseDefaults()
{
    if (defaultsOwnItems) {
        for (std::int32_t i = 0; i < defaults.count(); ++i)
            items.removeItem(itemIdOf(defaults[i]));
    }
    defaults.clear();
    defaultsOwnItems = false;
}

void CAudioParamStorage::setDefaultValues(const double* values, std::int32_t n, const CAudioParamData* from)
{
    releaseDefaults();
    // Without memory the storage has no defaults; the allocator counts the failure.
    if (!values || n <= 0 || !defaults.setCount(n))
        return;
    for (std::int32_t i = 0; i < n; ++i)
        defaults[i] = layout.holdsItems() ? copyOrBlank(items, values[i], from, layout.dataType) : values[i];
    defaultsOwnItems = layout.holdsItems();
}

void CAudioParamStorage::takeDefaultsFromGroup0()
{
    releaseDefaults();
    if (groupCount > 0 && blocks[0])
        (void)defaults.assign(blocks[0], elementCounts[0] * stride()); // without memory, as no defaults
}

void CAudioParamStorage::applyChange(const CAudioParamChange& change)
{
    if (!change.isWithinElementBound())
        return;
    const std::int64_t end = std::int64_t(change.first) + change.count;

    std::int32_t g = change.group;
    if (g == CAudioParamChange::kWholeStorage) {
        const std::int64_t valueCount = std::int64_t(change.layout.valuesPerElement()) * change.count;
        if (!change.layout.isValid() || valueCount > INT32_MAX)
            return;
        initLayout(change.layout);
        setDefaultValues(change.values, std::int32_t(valueCount), change.items);
        g = 0;
    } else if (g < 0 || !initialised || !(change.layout == layout)) {
        return;
    }

    if (g >= groupCount)
        setGroupCount(g + 1);
    std::int32_t n = elementCounts[g];
    // Room first, so that a change whose memory cannot be had changes nothing.
    if (!reserveElements(g, end > n ? end : n))
        return;

    if (change.first > n) {
        fillFromDefaults(g, n, change.first);
        elementCounts[g] = n = change.first;
    }
    if (layout.holdsItems())
        removeElementItems(g, change.first, change.truncate ? n : (end < n ? std::int32_t(end) : n));
    if (end > n || change.truncate)
        elementCounts[g] = std::int32_t(end);

    const std::int32_t perElement = stride();
    double* target = blocks[g] + std::int64_t(change.first) * perElement;
    if (layout.holdsItems()) {
        for (std::int32_t i = 0; i < change.count; ++i)
            target[i] = copyOrBlank(items, change.values ? change.values[i] : 0, change.items, layout.dataType);
    } else if (change.count > 0) {
        const std::size_t bytes = sizeof(double) * std::size_t(change.count) * std::size_t(perElement);
        if (change.values)
            std::memcpy(target, change.values, bytes);
        else
            std::memset(target, 0, bytes);
    }
}

// --- Definitions

bool CAudioParamStorage::addDefValue(const CString& token, std::int32_t g, std::int32_t e, std::int32_t k,
                                     const CAudioParamInfo& info)
{
    if (k >= std::int32_t(layout.elementSize))
        return false;
    double value = 0;
    if (layout.dataType == kParamString) {
        value = items.addString(token);
    } else if (layout.dataType == kParamRaw) {
        value = items.addRaw();
    } else {
        const CAudioParamConverter* converter = info.getConverter(k);
        bool ok = false;
        if (converter)
            value = converter->textToReal(info, k, token, &ok);
        if (!ok)
            return false;
    }

    if (g == groupCount)
        setGroupCount(g + 1);
    if (e == elementCounts[g]) {
        if (!reserveElements(g, std::int64_t(e) + 1))
            return false;
        std::memset(blocks[g] + std::int64_t(e) * stride(), 0, sizeof(double) * std::size_t(stride()));
        elementCounts[g] = e + 1;
    }
    blocks[g][std::int64_t(e) * stride() + k] = value;
    return true;
}

CError* CAudioParamStorage::parseDefValues(const CString& text, const CAudioParamInfo& info)
{
    initLayout(info.getLayout());
    const std::int32_t elementSize = std::int32_t(layout.elementSize);
    const std::int32_t length = std::int32_t(text.length());
    std::int32_t g = 0, e = 0, k = 0, start = 0;
    for (std::int32_t p = 0; p <= length; ++p) {
        // The end of the text counts as a ';'.
        const std::uint32_t c = p < length ? text.charAt(p) : ';';
        const bool componentBreak = c == ' ' && elementSize >= 2;
        if (c != ';' && c != ',' && !componentBreak)
            continue;
        if (!addDefValue(text.mid(start, p - start), g, e, k, info))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
        if (!componentBreak && k != elementSize - 1)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements at pos %1.",
                            CString::fromInt(p));
        if (componentBreak) {
            ++k;
        } else if (c == ',') {
            ++e;
            k = 0;
        } else {
            ++g;
            e = 0;
            k = 0;
        }
        start = p + 1;
    }
    takeDefaultsFromGroup0();
    return nullptr;
}

void CAudioParamStorage::clampToRange(const CAudioParamInfo& info)
{
    const std::int32_t perElement = stride();
    const std::int32_t ranged = perElement < info.minValues.count() ? perElement : info.minValues.count();
    for (std::int32_t g = 0; g < groupCount; ++g) {
        for (std::int32_t e = 0; e < elementCounts[g]; ++e) {
            double* element = blocks[g] + std::int64_t(e) * perElement;
            for (std::int32_t k = 0; k < ranged; ++k) {
                const double a = info.getMin(k);
                const double b = info.getMax(k);
                const double low = b > a ? a : b;
                const double high = b > a ? b : a;
                // Comparisons only, so that NaN stays as it is.
                if (element[k] < low)
                    element[k] = low;
                else if (element[k] > high)
                    element[k] = high;
            }
        }
    }
}

} // namespace zel
