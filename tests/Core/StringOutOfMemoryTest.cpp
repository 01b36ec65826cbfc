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

} // namespace
