/*
 * Checks, without a server, the conversions the X11 platform relies on. It covers how a visual's
 * channel masks and byte order pick a pixel format, how an XSETTINGS property blob is read, how
 * keysyms map to key codes, text and modifier flags, and how repeated clicks are counted. Each
 * test runs a table of cases and names the failing case in its message.
 */
#include "Platform/ClickCounter.h"
#include "Platform/X11/X11Keyboard.h"
#include "Platform/X11/X11PixelFormat.h"
#include "Platform/X11/X11Settings.h"

#include "X11TestSupport.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <string>
#include <vector>

namespace zel::test {
namespace {

TEST(X11PixelFormat, ConvertsRgbxIntoEachVisualsByteOrder)
{
    struct Case {
        const char* name;
        std::uint32_t red, green, blue, bitsPerPixel;
        bool msbFirst;
        bool usable;
        std::vector<std::uint8_t> bytes; // of the pixel R=0x11, G=0x22, B=0x33
    };
    // Only 8-bit channels in 32-bit pixels are usable: 16- and 24-bit pixels, masks that share
    // bits and 10-bit channels are all refused.
    const Case cases[] = {
        { "x8r8g8b8 lsb", 0xFF0000, 0xFF00, 0xFF, 32, false, true, { 0x33, 0x22, 0x11, 0xFF } },
        { "x8r8g8b8 msb", 0xFF0000, 0xFF00, 0xFF, 32, true, true, { 0xFF, 0x11, 0x22, 0x33 } },
        { "x8b8g8r8 lsb", 0xFF, 0xFF00, 0xFF0000, 32, false, true, { 0x11, 0x22, 0x33, 0xFF } },
        { "r8g8b8x8 lsb", 0xFF000000, 0xFF0000, 0xFF00, 32, false, true, { 0xFF, 0x33, 0x22, 0x11 } },
        { "r5g6b5", 0xF800, 0x7E0, 0x1F, 16, false, false, {} },
        { "24-bit pixels", 0xFF0000, 0xFF00, 0xFF, 24, false, false, {} },
        { "overlapping masks", 0xFF0000, 0xFF0000, 0xFF, 32, false, false, {} },
        { "10-bit channels", 0x3FF00000, 0xFFC00, 0x3FF, 32, false, false, {} },
    };
    for (const Case& c : cases) {
        CX11PixelFormat format;
        ASSERT_EQ(CX11PixelFormat::fromVisual(c.red, c.green, c.blue, c.bitsPerPixel, c.msbFirst, format), c.usable)
            << c.name;
        if (!c.usable)
            continue;
        // Two pixels whose X bytes differ, 0x00 and 0x77, must come out as the same bytes, so the
        // output's padding byte does not follow the input's.
        const std::uint8_t in[8] = { 0x11, 0x22, 0x33, 0x00, 0x11, 0x22, 0x33, 0x77 };
        std::uint8_t out[8] = {};
        format.convert(in, out, 2);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), c.bytes) << c.name;
        EXPECT_EQ(std::vector<std::uint8_t>(out + 4, out + 8), c.bytes) << c.name << ": X is not shown";
    }
}

TEST(X11SessionSettings, ReadsTheClickLimitsInBothByteOrdersAndRefusesBrokenData)
{
    for (bool msb : { false, true }) {
        const std::vector<std::uint8_t> blob =
            xsettingsBlob(msb, { { "Net/DoubleClickTime", 250 }, { "Net/DoubleClickDistance", 6 } }, true);
        CX11Settings settings;
        ASSERT_TRUE(parseXSettings(blob.data(), blob.size(), settings)) << msb;
        EXPECT_EQ(settings.doubleClickTimeMs, 250) << msb;
        EXPECT_EQ(settings.doubleClickDistance, 6) << msb;

        // Every cut short of the whole is refused and changes nothing.
        for (std::size_t size = 0; size < blob.size(); ++size) {
            // A fresh settings object for each size: its time still at -1 shows that a refused
            // parse wrote nothing.
            CX11Settings untouched;
            EXPECT_FALSE(parseXSettings(blob.data(), size, untouched)) << size;
            EXPECT_EQ(untouched.doubleClickTimeMs, -1) << size;
        }
    }
    std::vector<std::uint8_t> badType = xsettingsBlob(false, { { "Net/DoubleClickTime", 250 } }, false);
    // Byte 12 is the first setting's type, after 4 bytes of byte order and padding and the serial
    // and count of 4 bytes each; 9 is none of the types 0, 1 and 2 that xsettingsBlob writes.
    badType[12] = 9;
    std::vector<std::uint8_t> badOrder = xsettingsBlob(false, {}, false);
    // Byte 0 holds the byte order, 0 or 1 as xsettingsBlob writes it; 2 is neither.
    badOrder[0] = 2;
    std::vector<std::uint8_t> hugeCount = xsettingsBlob(false, {}, false);
    // Bytes 8 to 11 are the count of settings: 0xFFFFFFFF announces far more settings than the
    // 12-byte blob holds.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;
    for (const auto* blob : { &badType, &badOrder, &hugeCount }) {
        CX11Settings settings;
        EXPECT_FALSE(parseXSettings(blob->data(), blob->size(), settings));
    }
    CX11Settings none;
    EXPECT_FALSE(parseXSettings(nullptr, 0, none));
}

TEST(X11Keys, SpecialKeysHaveTheirCodesAndTextIsUtf16)
{
    EXPECT_EQ(virtualKeyOfKeysym(XKB_KEY_KP_Enter), kVirtualKeyKeypadEnter);
    EXPECT_EQ(virtualKeyOfKeysym(XKB_KEY_Delete), kVirtualKeyForwardDelete);
    EXPECT_EQ(virtualKeyOfKeysym(XKB_KEY_ISO_Left_Tab), kVirtualKeyTab);
    EXPECT_EQ(virtualKeyOfKeysym(XKB_KEY_Next), kVirtualKeyPageDown);
    EXPECT_EQ(virtualKeyOfKeysym(XKB_KEY_q), kVirtualKeyUnknown);
    EXPECT_EQ(charactersOfKeysym(XKB_KEY_EuroSign), u"\u20AC");
    // The keysym is 0x01000000 plus the code point, and UTF-16 spells that code point as a
    // surrogate pair.
    EXPECT_EQ(charactersOfKeysym(0x0101F600), u"\U0001F600"); // a code point above the BMP
    EXPECT_EQ(charactersOfKeysym(XKB_KEY_F1), u"");
    EXPECT_TRUE(isModifierKeysym(XKB_KEY_Caps_Lock));
    EXPECT_TRUE(isModifierKeysym(XKB_KEY_ISO_Level3_Shift));
    EXPECT_FALSE(isModifierKeysym(XKB_KEY_Escape));
}

TEST(ClickCounter, CountsPressesOfOneButtonCloseInTimeAndPlace)
{
    struct Press {
        std::int32_t button;
        double time;
        double x;
        std::int32_t expected;
    };
    // By these rows the time limit lies between 0.4 and 0.5 seconds and the distance limit between
    // 3 and 4.5 points. A press of another button, or one timed before the last, starts again at
    // 1.
    const Press presses[] = {
        { 0, 10.0, 0.0, 1 }, { 0, 10.3, 3.0, 2 },  { 0, 10.7, 3.0, 3 },  // 0.4 s after the previous
        { 0, 11.2, 3.0, 1 }, { 0, 11.3, 7.5, 1 },  { 1, 11.4, 7.5, 1 },  // too late, too far, other button
        { 1, 11.5, 7.5, 2 }, { 1, 11.4, 7.5, 1 },                         // a clock that went back
    };
    CClickCounter counter;
    for (const Press& p : presses) {
        EXPECT_EQ(counter.press(p.button, p.time, { p.x, 0.0 }), p.expected) << p.time;
        EXPECT_EQ(counter.count(), p.expected);
    }
}

} // namespace
} // namespace zel::test
