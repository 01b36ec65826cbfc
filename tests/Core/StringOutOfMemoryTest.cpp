// Strings made while memory has run out (the heap hooks refuse the allocations): they come out
// empty instead of writing through a missing block.

#include "Core/String.h"
#include "support/HeapHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringOutOfMemory, ConstructorsWithoutMemoryGiveTheEmptyString)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator has no hooks";
    const std::string text(20000, 'x');
    const zel::CString source(text.c_str());
    ASSERT_EQ(source.length(), text.size());

    heaphooks::failFrom(10000);
    const zel::CString fromText(text.c_str());
    const zel::CString copy(source);
    heaphooks::failFrom(0);

    EXPECT_TRUE(fromText.isEmpty());
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_STREQ(fromText.text(), "");
    EXPECT_STREQ(copy.text(), "");
}

// A code point above 255 widens the string into a new block: without one, the string is the
// empty 8-bit string.
TEST(StringOutOfMemory, AppendingAWideCodePointWithoutMemoryGivesTheEmptyString)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator has no hooks";
    zel::CString s(std::string(20000, 'x').c_str());

    heaphooks::failFrom(10000);
    s.appendCodePoint(0x3B1);
    heaphooks::failFrom(0);

    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(s.isWide());
    EXPECT_STREQ(s.text(), "");
}

} // namespace
