#include "Core/ByteBuffer.h"
#include "Core/String.h"
#include "Platform/Clipboard.h"
#include "Platform/PlatformClipboard.h"
#include "support/AllocationFailure.h"
#include "support/Conversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using test::Bytes;
using test::bytesOf;

namespace {

std::vector<std::uint32_t> codePoints(const CString& s)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < s.length(); ++i)
        out.push_back(s.charAt(std::int32_t(i)));
    return out;
}

CString wideString(const char* text)
{
    CString s(text);
    EXPECT_TRUE(s.widen(std::int32_t(s.length())));
    return s;
}

class Clipboard : public ::testing::Test {
protected:
    CPlatformClipboard& clipboard = CPlatformClipboard::general();

    void SetUp() override { clipboard.clear(); }
    void TearDown() override { clipboard.clear(); }

    void put(std::uint64_t item, const char* type, const Bytes& bytes)
    {
        ASSERT_TRUE(clipboard.putFlavor(item, type, bytes.data(), std::uint32_t(bytes.size())));
    }
};

TEST_F(Clipboard, NoTextGivesEmptyString)
{
    CString out("left over");
    getClipboardText(out);
    EXPECT_TRUE(out.isEmpty());

    put(1, "public.png", bytesOf("\x89PNG"));
    out = "left over";
    getClipboardText(out);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(Clipboard, ReadsEachTextFlavourKeepingTheWidthRules)
{
    struct Case {
        const char* name;
        const char* type;
        Bytes bytes;
        bool wideOut;
        std::vector<std::uint32_t> expected;
        bool expectWide;
    };
    // Whole units, then a byte that begins no unit.
    Bytes oddBytes = bytesOf(u"ab");
    oddBytes.push_back('c');
    const std::vector<Case> cases = {
        { "utf16 wide text", kClipboardUtf16Text, bytesOf(u"\u00E9\u20AC"), false, { 233, 8364 }, true },
        { "utf8 wide text", kClipboardUtf8Text, bytesOf("\xC3\xA9\xE2\x82\xAC"), false, { 233, 8364 }, true },
        { "utf16 ascii", kClipboardUtf16Text, bytesOf(u"abc"), false, { 'a', 'b', 'c' }, false },
        { "utf16 ascii into wide", kClipboardUtf16Text, bytesOf(u"abc"), true, { 'a', 'b', 'c' }, true },
        { "utf16 late wide char", kClipboardUtf16Text, bytesOf(u"ab\u0100"), false, { 'a', 'b', 256 }, true },
        { "utf16 surrogates stay apart", kClipboardUtf16Text, bytesOf(u"\U0001F600"), false, { 0xD83D, 0xDE00 }, true },
        { "utf16 odd byte ignored", kClipboardUtf16Text, oddBytes, false, { 'a', 'b' }, false },
        { "plain bytes as they are", kClipboardPlainText, bytesOf("\xE9"), true, { 233 }, false },
        { "other plain text kind", "public.utf16-external-plain-text", bytesOf("\xFF\xFE"), false, { 0xFF, 0xFE }, false },
    };
    for (const Case& c : cases) {
        clipboard.clear();
        put(1, c.type, c.bytes);
        CString out = c.wideOut ? wideString("old") : CString("old");
        getClipboardText(out);
        EXPECT_EQ(codePoints(out), c.expected) << c.name;
        EXPECT_EQ(out.isWide(), c.expectWide) << c.name;
    }
}

TEST_F(Clipboard, FirstTextFlavourOfFirstTextItemWins)
{
    put(1, "public.png", bytesOf("\x89PNG"));
    put(2, "public.rtf", bytesOf("{\\rtf1 no}"));
    put(2, kClipboardUtf8Text, bytesOf("first"));
    put(2, kClipboardUtf16Text, bytesOf(u"second"));
    put(3, kClipboardUtf8Text, bytesOf("third"));
    CString out;
    getClipboardText(out);
    EXPECT_TRUE(out == "first");
}

TEST_F(Clipboard, WritesOneUtf8Item)
{
    struct Case {
        CString text;
        std::string bytes;
    };
    CString eAcute;
    eAcute.fromUtf8("\xC3\xA9");
    for (const Case& c : { Case { CString(""), "" }, Case { eAcute, "\xC3\xA9" } }) {
        put(7, kClipboardUtf16Text, bytesOf(u"stale"));
        setClipboardText(c.text);
        ASSERT_EQ(clipboard.itemCount(), 1);
        CStringArray types;
        ASSERT_TRUE(clipboard.getFlavorTypes(0, types));
        ASSERT_EQ(types.count(), 1);
        EXPECT_TRUE(types[0] == kClipboardUtf8Text);
        CByteBuffer data;
        ASSERT_TRUE(clipboard.copyFlavorData(0, types[0], data));
        EXPECT_EQ(bytesOf(data), bytesOf(c.bytes));
    }
}

// Memory that runs out at each allocation of a put in turn (alone, and with every one after
// it) fails the put, and the clipboard reads as what it holds.
TEST(MemoryClipboard, APutWithoutMemoryFailsAndLeavesTheClipboardReadable)
{
    CMemoryClipboard clipboard;
    const Bytes text = bytesOf(u"kept");
    const CString type(kClipboardUtf16Text);
    const auto put = [&] { return clipboard.putFlavor(1, type, text.data(), std::uint32_t(text.size())); };
    const std::uint64_t count = test::allocationsOf([&] { EXPECT_TRUE(put()); });
    clipboard.clear();
    for (const bool andLater : { false, true }) {
        for (const std::uint64_t failing : test::failingAllocations(count)) {
            SCOPED_TRACE(testing::Message() << "allocation " << failing << (andLater ? " and later" : ""));
            bool stored = false;
            {
                const test::CAllocationFailure failure(failing, andLater);
                stored = put();
            }
            CByteBuffer data;
            EXPECT_EQ(clipboard.copyFlavorData(0, type, data), stored);
            if (stored) {
                EXPECT_EQ(bytesOf(data), text);
            }
            clipboard.clear();
        }
    }
}

TEST_F(Clipboard, RoundTripDropsOnlySurrogates)
{
    CString text = wideString("a-b");
    static_cast<std::uint32_t*>(text.data())[1] = 0xD800;
    CString euro;
    euro.fromUtf8("\xE2\x82\xAC");
    text.append(euro);

    setClipboardText(text);
    CString out;
    getClipboardText(out);
    EXPECT_EQ(codePoints(out), (std::vector<std::uint32_t> { 'a', 'b', 0x20AC }));
}

} // namespace
