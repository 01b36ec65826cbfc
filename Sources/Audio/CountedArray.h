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

    void add(T value)
    {
        items.growToHold(n);
        items[n++] = value;
    }
    // Grows with value-initialised entries or drops entries from the end.
    void setCount(std::int32_t count)
    {
        items.growToAtLeast(count);
        for (std::int32_t i = n; i < count; ++i)
            items[i] = T();
        n = count;
    }
    void assign(const T* values, std::int32_t count)
    {
        n = 0;
        setCount(count);
        for (std::int32_t i = 0; i < count; ++i)
            items[i] = values[i];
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
