/*
 * Checks that CByteBuffer keeps sizes up to kInlineSize (64 here) inside the object and larger
 * ones in a heap block. Copies duplicate the bytes into new storage, while a move hands a heap
 * block over and leaves the source empty. resize keeps the leading bytes across storage changes,
 * whereas setSize changes only the recorded size and keeps the block.
 */
#include "support/Conversions.h"

#include "Core/ByteBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

using namespace zel;

namespace {

using test::bytesOf;

// Yields bytes 1, 2, 3 and so on; the uint8 count wraps after 255, so sizes such as 4096 repeat
// the pattern.
std::vector<std::uint8_t> sequence(std::uint32_t n)
{
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), std::uint8_t(1));
    return v;
}

TEST(ByteBuffer, StorageFollowsSize)
{
    struct Case {
        std::uint32_t n;
        bool hasData, isInline;
    };
    // Each step reallocates the same buffer, so heap blocks of earlier steps must be freed.
    CByteBuffer b;
    EXPECT_EQ(b.getData(), nullptr);
    // The sizes cross the inline border both ways. A size of 0 leaves no data and no inline
    // storage.
    for (Case c : { Case { 64, true, true }, { 65, true, false }, { 5000, true, false }, { 1, true, true },
                    { 100, true, false }, { 0, false, false } }) {
        ASSERT_TRUE(b.allocate(c.n));
        EXPECT_EQ(b.getSize(), c.n);
        EXPECT_EQ(b.getData() != nullptr, c.hasData) << c.n;
        EXPECT_EQ(b.isInline(), c.isInline) << c.n;
        if (c.n)
            std::memset(b.getData(), 0xAB, c.n); // the whole room is writable
    }
}

TEST(ByteBuffer, CopyAndMove)
{
    for (std::uint32_t n : { 10u, 64u, 65u, 4096u }) {
        const std::vector<std::uint8_t> bytes = sequence(n);
        CByteBuffer source;
        ASSERT_TRUE(source.assign(bytes.data(), n));

        CByteBuffer copy(source);
        EXPECT_EQ(bytesOf(copy), bytes);
        EXPECT_NE(copy.getData(), source.getData());

        // The heap block is recorded before the move, so the moved-to buffer can be checked to own
        // that same block. Inline bytes live in the object and must be copied instead.
        const std::uint8_t* heapBlock = source.isInline() ? nullptr : source.getData();
        CByteBuffer moved(std::move(source));
        EXPECT_EQ(bytesOf(moved), bytes) << n;
        EXPECT_EQ(source.getSize(), 0u);
        EXPECT_EQ(source.getData(), nullptr);
        if (heapBlock)
            EXPECT_EQ(moved.getData(), heapBlock); // handed over, not copied
        else
            EXPECT_TRUE(moved.isInline());

        CByteBuffer target;
        target.allocate(300);
        target = std::move(moved); // frees the target's own block first
        EXPECT_EQ(bytesOf(target), bytes);
        copy = target;
        EXPECT_EQ(bytesOf(copy), bytes);
    }
}

TEST(ByteBuffer, ResizeKeepsContent)
{
    const std::vector<std::uint8_t> bytes = sequence(200);
    CByteBuffer b;
    ASSERT_TRUE(b.assign(bytes.data(), 40));
    for (std::uint32_t n : { 100u, 200u, 5000u, 150u, 30u, 64u }) {
        // Only the bytes both the old and new sizes cover must survive: from 40 to 100, the first
        // 40 compare equal. Each step refills the buffer, so the next step compares its full kept
        // prefix.
        const std::uint32_t kept = std::min(b.getSize(), n);
        ASSERT_TRUE(b.resize(n));
        EXPECT_EQ(b.getSize(), n);
        EXPECT_EQ(b.isInline(), n <= CByteBuffer::kInlineSize) << n;
        EXPECT_EQ(std::memcmp(b.getData(), bytes.data(), kept), 0) << n;
        std::memcpy(b.getData(), bytes.data(), std::min<std::uint32_t>(n, 200));
    }
    ASSERT_TRUE(b.resize(0));
    EXPECT_EQ(b.getData(), nullptr);
}

// setSize changes only the size: the 400-byte heap block stays in place and not inline, and a copy
// carries just 4 bytes.
TEST(ByteBuffer, SetSizeKeepsStorage)
{
    CByteBuffer b;
    ASSERT_TRUE(b.allocate(400));
    std::uint8_t* block = b.getData();
    std::strcpy(reinterpret_cast<char*>(block), "abc");
    b.setSize(4);
    EXPECT_EQ(b.getData(), block);
    EXPECT_FALSE(b.isInline());
    EXPECT_EQ(CByteBuffer(b).getSize(), 4u);
    // Shrunk below the inline size, the block is still the one freed on destruction (the
    // sanitizer build checks that it is neither leaked nor freed as inline).
}

} // namespace
