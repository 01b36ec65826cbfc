#pragma once

#include "Core/Array.h"

#include <cstdint>

namespace zel {

// A CArray that keeps its own count: the per-element lists of the parameter system (ranges,
// converters, switch values, default values). Eight doubles or pointers live inline.
template <typename T>
class CCountedArray {
public:
    CCountedArray() noexcept = default;
    CCountedArray(const CCountedArray&) = delete;
    CCountedArray& operator=(const CCountedArray&) = delete;

    // Each change below is false, and changes nothing, when memory for more entries ran out.
    [[nodiscard]] bool add(T value)
    {
        if (!items.growToHold(n))
            return false;
        items[n++] = value;
        return true;
    }
    // Grows with value-initialised entries or drops entries from the end.
    [[nodiscard]] bool setCount(std::int32_t count)
    {
        if (!items.growToAtLeast(count))
            return false;
        for (std::int32_t i = n; i < count; ++i)
            items[i] = T();
        n = count;
        return true;
    }
    [[nodiscard]] bool assign(const T* values, std::int32_t count)
    {
        if (!items.growToAtLeast(count))
            return false;
        n = count;
        for (std::int32_t i = 0; i < count; ++i)
            items[i] = values[i];
        return true;
    }
    // Room for count entries, so that growing to it cannot fail; false when memory ran out.
    [[nodiscard]] bool reserve(std::int32_t count) { return items.growToAtLeast(count); }
    // Drops the entries from count on; never needs memory.
    void truncate(std::int32_t count) noexcept
    {
        if (count < n)
            n = count;
    }
    void clear() noexcept { n = 0; }
    // Drops the entries and gives a block back.
    void release() noexcept
    {
        items.release();
        n = 0;
    }

    std::int32_t count() const noexcept { return n; }
    bool isEmpty() const noexcept { return n == 0; }
    T* data() noexcept { return items.data(); }
    const T* data() const noexcept { return items.data(); }
    T& operator[](std::int32_t i) noexcept { return items[i]; }
    const T& operator[](std::int32_t i) const noexcept { return items[i]; }

private:
    CArray<T> items;
    std::int32_t n = 0;
};

} // namespace zel
