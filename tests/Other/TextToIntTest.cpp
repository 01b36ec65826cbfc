// Colour texts read as hexadecimal numbers: what the colour readout and the palette's tones
// accept, and the -1 that stands for anything else.

#include "Core/String.h"
#include "Other/Color.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(TextToInt, ReadsHexadecimalColourTextsAndGivesMinusOneForTheRest)
{
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        { "ff0000", 0xff0000 }, { "808080", 0x808080 }, { "F6EDCE", 0xf6edce }, { "0", 0 },
        { "7fffffff", 0x7fffffff }, { "", -1 }, { "$ff", -1 }, { "#ff", -1 }, { "12 34", -1 },
        { "g00000", -1 }, { " ff", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(textToInt(CString(c.text)), c.value) << c.text;
}

} // namespace
} // namespace zel
