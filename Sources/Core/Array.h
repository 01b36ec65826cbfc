#pragma once

#include "Core/ZelMemAllocator.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace zel {

// A growable array with a 64-byte inline area. It keeps no count: its owner holds the
// number of items in use and never lets it exceed the capacity. Items are moved as bytes,
// so they must be trivially copyable. Once the storage has left the inline area for a
// block of the small-object allocator it keeps that block (resized as needed) for good.
template <typename T>
class CArray {
    static_assert(std::is_trivially_copyable_v<T>, "CArray moves its items as bytes");
    static_assert(sizeof(T) <= 64, "CArray items must fit its inline area");

public:
    static constexpr std::int32_t kInlineCount = std::int32_t(64 / sizeof(T));

    CArray() noexcept = default;
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    ~CArray() { release(); }

    // Frees a block and returns to the state before first use (no storage).
    void release() noexcept
    {
        if (items && !isInline())
            memFree(items);
        items = nullptr;
        cap = 0;
    }

    // The next capacity of the growth step: about five eighths more (at most the largest
    // count an int32 holds).
    static constexpr std::int32_t grownCapacity(std::int32_t capacity) noexcept
    {
        const std::int64_t next = std::int64_t(capacity) + std::int64_t(capacity) * 10 / 16 + 1;
        return next < INT32_MAX ? std::int32_t(next) : INT32_MAX;
    }

    // Gives the storage room for exactly n items. When the memory cannot be had the array
    // keeps its storage and capacity and answers false.
    bool setCapacity(std::int32_t n)
    {
        if (n < 0)
            return false;
        const std::size_t bytes = std::size_t(n) * sizeof(T);
        if (!items) {
            T* block = n <= kInlineCount ? inlineItems() : static_cast<T*>(memAlloc(bytes));
            if (!block)
                return false;
            items = block;
        } else if (isInline()) {
            if (n > kInlineCount) {
                T* block = static_cast<T*>(memAlloc(bytes));
                if (!block)
                    return false;
                std::memcpy(static_cast<void*>(block), inlineArea, std::size_t(cap) * sizeof(T));
                items = block;
            }
        } else {
            T* block = static_cast<T*>(memRealloc(items, bytes));
            if (!block && bytes > 0)
                return false;
            items = block;
        }
        cap = n;
        return true;
    }

    // Room for the item at index `count` when an owner adds one item at a time; false
    // (nothing changed) when the memory cannot be had.
    bool growToHold(std::int32_t count)
    {
        if (count < cap)
            return true;
        std::int32_t next = cap;
        while (next <= count && next < INT32_MAX)
            next = grownCapacity(next);
        return next > count && setCapacity(next);
    }

    // Stores item at index `count` and counts it, for owners that keep their own count; false
    // (nothing stored) when the memory cannot be had.
    bool append(std::int32_t& count, const T& item)
    {
        if (!growToHold(count))
            return false;
        items[count++] = item;
        return true;
    }

    // Room for n items when an owner sets a count at once; false (nothing changed) when the
    // memory cannot be had.
    bool growToAtLeast(std::int32_t n)
    {
        if (n <= cap)
            return true;
        std::int32_t next = cap;
        while (next < n)
            next = grownCapacity(next);
        return setCapacity(next);
    }

    // Exchanges the storage of two arrays (their owners exchange their counts).
    void swap(CArray& other) noexcept
    {
        const bool wasInline = isInline();
        const bool otherWasInline = other.isInline();
        std::swap(inlineArea, other.inlineArea);
        std::swap(items, other.items);
        std::swap(cap, other.cap);
        if (wasInline)
            other.items = other.inlineItems();
        if (otherWasInline)
            items = inlineItems();
    }

    std::int32_t capacity() const noexcept { return cap; }
    bool isInline() const noexcept { return items == inlineItems(); }
    T* data() noexcept { return items; }
    const T* data() const noexcept { return items; }
    T& operator[](std::int32_t i) noexcept { return items[i]; }
    const T& operator[](std::int32_t i) const noexcept { return items[i]; }

private:
    T* inlineItems() noexcept { return reinterpret_cast<T*>(inlineArea); }
    const T* inlineItems() const noexcept { return reinterpret_cast<const T*>(inlineArea); }

    std::int32_t cap = 0;
    T* items = nullptr;
    alignas(alignof(T) > 8 ? alignof(T) : 8) unsigned char inlineArea[64];
};

// An owning array of pointers (8 inline): every entry is an object allocated from the
// small-object allocator and destroyed by the array, from the last entry to the first.
template <typename T>
class CPtrArray {
public:
    CPtrArray() noexcept = default;
    CPtrArray(const CPtrArray&) = delete;
    CPtrArray& operator=(const CPtrArray&) = delete;
    ~CPtrArray() { destroyOwned(); }

    // Appends a new entry constructed from args and returns it; null (nothing changed) when
    // the memory cannot be had.
    template <typename... Args>
    T* add(Args&&... args)
    {
        if (!items.growToHold(n))
            return nullptr;
        void* block = memAlloc(sizeof(T));
        if (!block)
            return nullptr;
        T* entry = new (block) T(std::forward<Args>(args)...);
        items[n++] = entry;
        return entry;
    }

    // Appends an entry made elsewhere with memAlloc and placement new; the array owns it.
    // Null when the array cannot grow: the entry then stays the caller's.
    T* adopt(T* entry)
    {
        if (!items.growToHold(n))
            return nullptr;
        items[n++] = entry;
        return entry;
    }

    // Destroys the entries at the indices from - 1 down to to: from is the old count, to
    // the new one.
    void deleteRange(std::int32_t from, std::int32_t to)
    {
        for (std::int32_t i = from - 1; i >= to; --i)
            destroyEntry(items[i]);
        n = to;
    }

    // Grows with default-constructed entries or drops entries from the end; false when the
    // memory ran out (the entries made so far stay).
    bool setCount(std::int32_t count)
    {
        if (count <= n) {
            deleteRange(n, count);
            return true;
        }
        if (!growToAtLeast(count))
            return false;
        while (n < count) {
            void* block = memAlloc(sizeof(T));
            if (!block)
                return false;
            items[n++] = new (block) T();
        }
        return true;
    }

    // Inserts a new entry at the index (0 to count) and returns it; null (nothing changed)
    // when the memory cannot be had.
    template <typename... Args>
    T* insertAt(std::int32_t index, Args&&... args)
    {
        T* entry = add(std::forward<Args>(args)...);
        if (!entry)
            return nullptr;
        T** slots = items.data();
        std::memmove(static_cast<void*>(slots + index + 1), slots + index, sizeof(T*) * std::size_t(n - 1 - index));
        slots[index] = entry;
        return entry;
    }

    // Destroys one entry and closes the gap.
    void removeAt(std::int32_t index)
    {
        destroyEntry(items[index]);
        T** slots = items.data();
        std::memmove(static_cast<void*>(slots + index), slots + index + 1, sizeof(T*) * std::size_t(n - index - 1));
        --n;
    }

    // Room for n entries, grown by the usual step (for owners that add many at once); false
    // when the memory cannot be had.
    bool growToAtLeast(std::int32_t count) { return items.growToAtLeast(count); }

    // Destroys every entry; the storage stays.
    void clear() { deleteRange(n, 0); }

    // Exchanges the entries of two arrays, without copying or allocating.
    void swap(CPtrArray& other) noexcept
    {
        items.swap(other.items);
        std::swap(n, other.n);
    }

    // Destroys every entry and gives the storage up.
    void destroyOwned()
    {
        clear();
        items.release();
    }

    std::int32_t count() const noexcept { return n; }
    bool isEmpty() const noexcept { return n == 0; }
    std::int32_t capacity() const noexcept { return items.capacity(); }
    bool isInline() const noexcept { return items.isInline(); }

    T& operator[](std::int32_t i) const noexcept { return *items[i]; }
    T* get(std::int32_t i) const noexcept { return items[i]; }

    class Iterator {
    public:
        explicit Iterator(T* const* slot) noexcept : slot(slot) {}
        T& operator*() const noexcept { return **slot; }
        T* operator->() const noexcept { return *slot; }
        Iterator& operator++() noexcept { ++slot; return *this; }
        bool operator!=(const Iterator& other) const noexcept { return slot != other.slot; }
        bool operator==(const Iterator& other) const noexcept { return slot == other.slot; }

    private:
        T* const* slot;
    };
    Iterator begin() const noexcept { return Iterator(items.data()); }
    Iterator end() const noexcept { return Iterator(items.data() + n); }

private:
    static void destroyEntry(T* entry)
    {
        entry->~T();
        memFree(entry);
    }

    CArray<T*> items;
    std::int32_t n = 0;
};

} // namespace zel
