/*
 * Checks CArray's inline storage, its moves to a block and its growth steps, and how CPtrArray
 * creates and destroys the entries it owns. The inline counts match 64 bytes divided by the
 * element size and rounded down; for example, 64 / 24 gives 2 for Record24.
 */
#include "Core/Array.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zel;

namespace {

struct Record16 {
    std::uint64_t a, b;
};
struct Record24 {
    std::uint64_t a, b, c;
};
static_assert(CArray<std::uint8_t>::kInlineCount == 64);
static_assert(CArray<std::uint32_t>::kInlineCount == 16);
static_assert(CArray<void*>::kInlineCount == 8);
static_assert(CArray<Record16>::kInlineCount == 4);
static_assert(CArray<Record24>::kInlineCount == 2);

TEST(Array, SetCapacityMovesToABlockOnceAndKeepsIt)
{
    CArray<std::uint64_t> a;
    EXPECT_EQ(a.data(), nullptr);

    // Five 8-byte entries fit in the 8 inline slots.
    a.setCapacity(5);
    EXPECT_TRUE(a.isInline());
    for (int i = 0; i < 5; ++i)
        a[i] = 100 + i;

    // Nine entries do not fit, so the existing entries are copied into a block.
    a.setCapacity(9);
    EXPECT_FALSE(a.isInline());
    EXPECT_EQ(a.capacity(), 9);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], 100u + i);

    a.setCapacity(3); // smaller, and would fit inline: the block stays
    EXPECT_FALSE(a.isInline());
    EXPECT_EQ(a.capacity(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], 100u + i);
}

TEST(Array, LargeFirstCapacityGoesStraightToABlock)
{
    CArray<Record24> a;
    // Record24 holds only 2 entries inline, so a first capacity of 3 already needs a block.
    a.setCapacity(3);
    EXPECT_FALSE(a.isInline());
    a[2] = { 1, 2, 3 };
    a.setCapacity(1000); // large blocks come from the system heap through the allocator
    EXPECT_EQ(a[2].c, 3u);
}

TEST(Array, GrowthSteps)
{
    CArray<std::uint32_t> a;
    std::vector<int> capacities;
    for (int count = 0; count < 1000; ++count) {
        a.growToHold(count);
        a[count] = std::uint32_t(count);
        if (capacities.empty() || capacities.back() != a.capacity())
            capacities.push_back(a.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int> { 1, 2, 4, 7, 12, 20, 33, 54, 88, 144, 235, 382, 621, 1010 }));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a[i], std::uint32_t(i));

    CArray<std::uint32_t> b;
    // From empty, growToAtLeast gives exactly the size asked for. From 7, asking for 8 moves to
    // the next step, 12, and a smaller request never shrinks the capacity.
    b.growToAtLeast(7);
    EXPECT_EQ(b.capacity(), 7);
    b.growToAtLeast(8);
    EXPECT_EQ(b.capacity(), 12);
    b.growToAtLeast(3);
    EXPECT_EQ(b.capacity(), 12);
}

// Records the order in which entries die.
struct Tracked {
    explicit Tracked(int id, std::vector<int>& log) : id(id), log(log) {}
    ~Tracked() { log.push_back(id); }
    int id;
    std::vector<int>& log;
};

TEST(PtrArray, AddGrowsAndMovesToABlockAtTheEighthEntry)
{
    std::vector<int> log;
    CPtrArray<Tracked> a;
    std::vector<int> capacities;
    for (int i = 0; i < 30; ++i) {
        Tracked* entry = a.add(i, log);
        EXPECT_EQ(entry->id, i);
        // Pointer entries have 8 inline slots. Capacities 1, 2, 4 and 7 fit, but the eighth entry
        // needs 12, which moves the array to a block.
        EXPECT_EQ(a.isInline(), i < 7) << i;
        if (capacities.empty() || capacities.back() != a.capacity())
            capacities.push_back(a.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int> { 1, 2, 4, 7, 12, 20, 33 }));
    int expected = 0;
    for (Tracked& t : a)
        EXPECT_EQ(t.id, expected++);
}

TEST(PtrArray, EntriesAreDestroyedLastToFirst)
{
    std::vector<int> log;
    {
        CPtrArray<Tracked> a;
        for (int i = 0; i < 6; ++i)
            a.add(i, log);

        // On six entries, deleteRange(6, 4) destroys entry 5 and then entry 4, leaving four.
        a.deleteRange(6, 4);
        EXPECT_EQ(log, (std::vector<int> { 5, 4 }));
        EXPECT_EQ(a.count(), 4);

        // After entry 1 is destroyed, the later entries move down one place.
        a.removeAt(1);
        EXPECT_EQ(log.back(), 1);
        EXPECT_EQ(a.count(), 3);
        EXPECT_EQ(a[1].id, 2);
        EXPECT_EQ(a[2].id, 3);

        log.clear();
        const int capacity = a.capacity();
        // clear destroys the entries last to first but keeps the storage.
        a.clear();
        EXPECT_EQ(log, (std::vector<int> { 3, 2, 0 }));
        EXPECT_EQ(a.capacity(), capacity);

        log.clear();
        for (int i = 0; i < 12; ++i)
            a.add(i, log);
    }
    // Leaving the scope destroys the twelve remaining entries last to first.
    EXPECT_EQ(log, (std::vector<int> { 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }));
}

TEST(PtrArray, DestroyOwnedLeavesAnEmptyReusableArray)
{
    std::vector<int> log;
    CPtrArray<Tracked> a;
    for (int i = 0; i < 10; ++i)
        a.add(i, log);
    // Unlike clear, destroyOwned also gives up the storage and leaves capacity 0. The array can be
    // filled again afterwards.
    a.destroyOwned();
    EXPECT_EQ(log.size(), 10u);
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 0);
    a.add(42, log);
    EXPECT_EQ(a[0].id, 42);
}

} // namespace
