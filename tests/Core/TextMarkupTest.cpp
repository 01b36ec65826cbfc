// The escape rule of names shown as written: every "[" doubled, the doubled pair shown (and
// counted) as one character, and a cut by shown characters that never halves a pair.

#include "Core/TextMarkup.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zel;

TEST(TextMarkupTest, AnEscapedPairCountsAsTheOneCharacterItShows)
{
    struct Case {
        const char* written; // the name as the user typed it
        std::int64_t shown;
        std::int64_t cutAt;      // shown characters kept ...
        const char* keptEscaped; // ... and what of the escaped text that is
    } cases[] = {
        { "", 0, 3, "" },
        { "abc", 3, 2, "ab" },
        { "[[[[", 4, 3, "[[[[[[" },
        { "a [B] b", 7, 3, "a [[" },
        { "x[", 2, 1, "x" },
        { "[ {name} ]", 10, 20, "[[ {name} ]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const CString escaped = escapeMarkup(CString(c.written));
        EXPECT_EQ(shownLength(escaped), c.shown);
        EXPECT_EQ(unescapeMarkup(escaped), CString(c.written));
        const std::int64_t kept = shownPrefixLength(escaped, c.cutAt);
        EXPECT_EQ(escaped.mid(0, std::int32_t(kept)), CString(c.keptEscaped));
        EXPECT_EQ(shownLength(escaped.mid(0, std::int32_t(kept))), std::min(c.cutAt, c.shown));
    }
    // A "[" that is not doubled (the start of a tag in other texts) is one character.
    EXPECT_EQ(shownLength(CString("[[[")), 2);
    EXPECT_EQ(shownPrefixLength(CString("[[["), 2), 3);
}
