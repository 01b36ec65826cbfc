#include "support/Conversions.h"

#include "Core/ByteBuffer.h"
#include "Core/String.h"
#include "Core/StringArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

using namespace zel;

namespace {

// A 32-bit string holding the given code points.
CString wideOf(std::initializer_list<std::uint32_t> codePoints)
{
    CString s;
    EXPECT_TRUE(s.widen(0));
    auto* to = static_cast<std::uint32_t*>(s.resize(std::uint32_t(codePoints.size()), false));
    for (std::uint32_t c : codePoints)
        *to++ = c;
    return s;
}

// Widening keeps the characters, so a 32-bit copy of ASCII text reads the same.
using test::wideOf;

std::u32string codePoints(const CString& s)
{
    std::u32string out;
    for (std::uint32_t i = 0; i < s.length(); ++i)
        out.push_back(char32_t(s.charAt(std::int32_t(i))));
    return out;
}

std::u32string codePoints(const char* ascii)
{
    std::u32string out;
    while (*ascii)
        out.push_back(char32_t(std::uint8_t(*ascii++)));
    return out;
}

using test::bytesOf;

std::vector<std::string> piecesOf(const CStringArray& a)
{
    std::vector<std::string> out;
    for (const CString& s : a)
        out.emplace_back(s.toNarrow().text());
    return out;
}

int sign(int v) { return (v > 0) - (v < 0); }

// ---------------------------------------------------------------------------- storage

TEST(String, EightBitStaysInlineUpTo26CharactersThenGrowsExactlyOnce)
{
    CString s("abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(s.length(), 26u);

    s.appendChar('.');
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.capacity(), 28u); // the first move takes exactly the bytes needed

    s.appendChar('/');
    EXPECT_EQ(s.capacity(), 29u + 28 / 4 + 8);
    EXPECT_EQ(s.length(), 28u);
    EXPECT_STREQ(s.text(), "abcdefghijklmnopqrstuvwxyz./");
}

TEST(String, WideStaysInlineUpTo5CharactersThenGrows)
{
    CString s = wideOf({ 0x100, 2, 3, 4, 5 });
    EXPECT_TRUE(s.isInline());

    s.append(wideOf({ 6 }));
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.capacity(), 28u);

    s.appendChar('x'); // 7 characters need 32 bytes: 32 + (7 & ~3) + 32
    EXPECT_EQ(s.capacity(), 32u + 4 + 32);
    EXPECT_EQ(codePoints(s), (std::u32string { 0x100, 2, 3, 4, 5, 6, 'x' }));
}

TEST(String, ResizeGrowthFollowsTheBlockRule)
{
    CString narrow(std::string(39, 'n').c_str());
    ASSERT_EQ(narrow.capacity(), 40u);
    narrow.resize(40, true);
    EXPECT_EQ(narrow.capacity(), 59u);
    EXPECT_EQ(narrow.text()[38], 'n'); // content kept
    EXPECT_EQ(narrow.text()[40], 0);

    CString wide(wideOf({ 1, 2, 3, 4, 5, 6, 7, 8, 0x1000 })); // a copy takes exactly 40 bytes
    ASSERT_EQ(wide.capacity(), 40u);
    wide.resize(10, true);
    EXPECT_EQ(wide.capacity(), 84u);
    EXPECT_EQ(wide.charAt(8), 0x1000u);
    EXPECT_EQ(wide.charAt(10), 0u);
}

TEST(String, BlockIsKeptWhenEmptiedAndReusedByAssignment)
{
    CString s(std::string(40, 'x').c_str());
    const void* block = s.data();
    s.resize(0, true);
    EXPECT_FALSE(s.isInline());
    EXPECT_TRUE(s.isEmpty());

    s.assign("short");
    EXPECT_EQ(s.data(), block);
    EXPECT_STREQ(s.text(), "short");

    s.assign(wideOf({ 0x263A })); // a width change keeps the block too
    EXPECT_EQ(s.data(), block);
    EXPECT_TRUE(s.isWide());
}

TEST(String, AssignmentTakesTheSourceWidth)
{
    CString s("plain");
    s.assign(wideOf("wide"));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(codePoints(s), codePoints("wide"));

    s.assign(CString("narrow"));
    EXPECT_FALSE(s.isWide());
    EXPECT_STREQ(s.text(), "narrow");

    s = wideOf({ 0x20AC });
    s = "text";
    EXPECT_FALSE(s.isWide());
    EXPECT_STREQ(s.text(), "text");

    const CString sub = wideOf("abcdef").mid(1, 2);
    EXPECT_TRUE(sub.isWide()); // a substring keeps the width even below 256
    EXPECT_EQ(codePoints(sub), codePoints("bc"));
}

TEST(String, WidenConvertsOnlyTheGivenCountInPlace)
{
    CString s(std::string(30, 'q').c_str());
    ASSERT_TRUE(s.widen(30));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.capacity(), 4u * 30 + 4);
    EXPECT_EQ(codePoints(s), codePoints(std::string(30, 'q').c_str()));

    CString inl("ab");
    ASSERT_TRUE(inl.widen(2));
    EXPECT_TRUE(inl.isInline());
    EXPECT_EQ(codePoints(inl), codePoints("ab"));
}

TEST(String, MoveTakesTheBlock)
{
    CString a(std::string(50, 'm').c_str());
    const void* block = a.data();
    CString b(static_cast<CString&&>(a));
    EXPECT_EQ(b.data(), block);
    EXPECT_TRUE(a.isEmpty());
    a = static_cast<CString&&>(b);
    EXPECT_EQ(a.data(), block);
    EXPECT_EQ(a.length(), 50u);
}

// ---------------------------------------------------------------------------- comparison

TEST(String, CompareAcrossWidths)
{
    struct Case {
        CString a, b;
        int expected;
    };
    const Case cases[] = {
        { "abc", "abc", 0 },
        { "abc", wideOf("abc"), 0 },
        { wideOf("abc"), "abc", 0 },
        { wideOf("abc"), wideOf("abc"), 0 },
        { "ab", "abc", -1 },
        { "ab", wideOf("abc"), -1 },
        { wideOf("ab"), "abc", -1 },
        { wideOf("ab"), wideOf("abc"), -1 },
        { "abc", "ab", 1 },
        { wideOf("abc"), "ab", 1 },
        { "abc", wideOf("ab"), 1 },
        { "\xE9", "e", 1 }, // bytes compare unsigned
        { wideOf({ 0x100 }), "\xFF", 1 },
        { "", "", 0 },
        { "", wideOf("a"), -1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(c.a.compare(c.b)), c.expected)
            << "'" << c.a.toNarrow().text() << "' vs '" << c.b.toNarrow().text() << "'";
    }
}

TEST(String, EqualLengthNarrowCompareSeesInteriorZeros)
{
    CString a("a_c"), b("a_d");
    static_cast<char*>(a.data())[1] = 0;
    static_cast<char*>(b.data())[1] = 0;
    EXPECT_LT(a.compare(b), 0); // a whole-length comparison, past the zero
}

TEST(String, NotEqual)
{
    EXPECT_FALSE(CString("abc").notEqual("abc"));
    EXPECT_TRUE(CString("abc").notEqual("abd"));
    EXPECT_FALSE(wideOf("abc").notEqual("abc"));
    EXPECT_TRUE(wideOf("ab").notEqual("abc"));
    EXPECT_TRUE(wideOf({ 0x161 }).notEqual("a"));
}

// ---------------------------------------------------------------------------- building

TEST(String, AppendAndConcatMixWidths)
{
    CString s("ab");
    s.append(wideOf({ 0x3B1 }));
    EXPECT_TRUE(s.isWide());
    s.append(CString("cd"));
    EXPECT_EQ(codePoints(s), (std::u32string { 'a', 'b', 0x3B1, 'c', 'd' }));

    EXPECT_STREQ(CString::concat(CString("x"), "y").text(), "xy");
    EXPECT_STREQ(CString::concat("x", CString("y")).text(), "xy");
    EXPECT_EQ(codePoints(CString::concat(wideOf("x"), "yz")), codePoints("xyz"));
    EXPECT_EQ(codePoints(CString::concat("x", wideOf({ 0x4E00 }))), (std::u32string { 'x', 0x4E00 }));
    EXPECT_STREQ((CString("a") + CString("b") + "c").text(), "abc");

    CString t("a");
    t.appendCodePoint(0xE9);
    EXPECT_FALSE(t.isWide()) << "a code point below 256 keeps 8 bits";
    t.appendCodePoint(0x1F600);
    t.appendCodePoint('b');
    EXPECT_EQ(codePoints(t), (std::u32string { 'a', 0xE9, 0x1F600, 'b' }));
}

TEST(String, Mid)
{
    struct Case {
        int start, count;
        const char* expected;
    };
    const Case cases[] = {
        { 0, -1, "hello" }, { 1, 3, "ell" }, { 2, 100, "llo" }, { 5, -1, "" }, { 3, 0, "" }, { 0, 5, "hello" },
    };
    for (const Case& c : cases) {
        const CString narrow = CString("hello").mid(c.start, c.count);
        EXPECT_STREQ(narrow.text(), c.expected) << c.start << "," << c.count;
        const CString wide = wideOf("hello").mid(c.start, c.count);
        EXPECT_EQ(codePoints(wide), codePoints(c.expected)) << c.start << "," << c.count;
    }
    EXPECT_FALSE(wideOf("hello").mid(5, -1).isWide()); // an empty result is the plain empty string
}

TEST(String, Split)
{
    struct Case {
        const char* text;
        bool skipEmpty;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        { "a;b", false, { "a", "b" } },
        { ";a", false, { "", "a" } },
        { "a;", false, { "a", "" } },
        { ";", false, { "", "" } },
        { "", false, {} },
        { "a;;b;", true, { "a", "b" } },
        { "a;;b;", false, { "a", "", "b", "" } },
        { ";;", true, {} },
        { "abc", false, { "abc" } },
    };
    for (const Case& c : cases) {
        CStringArray narrow;
        CString(c.text).split(narrow, ';', c.skipEmpty, true);
        EXPECT_EQ(piecesOf(narrow), c.pieces) << "'" << c.text << "'";
        CStringArray wide;
        wideOf(c.text).split(wide, ';', c.skipEmpty, true);
        EXPECT_EQ(piecesOf(wide), c.pieces) << "'" << c.text << "' (32-bit)";
    }
}

TEST(String, SplitSeparatorWidthAndAppending)
{
    CStringArray out;
    CString("a\x3B" "b").split(out, 0x13B, false, true); // low 8 bits are ';' but it is above 255
    EXPECT_EQ(piecesOf(out), (std::vector<std::string> { "a;b" }));

    out.clear();
    wideOf({ 'a', 0x13B, 'b' }).split(out, 0x13B, false, true);
    EXPECT_EQ(piecesOf(out), (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(out[0].isWide());

    CString("c,d").split(out, ',', false, false); // without clearing, pieces are added
    EXPECT_EQ(piecesOf(out), (std::vector<std::string> { "a", "b", "c", "d" }));
}

TEST(String, FindAndFindLast)
{
    struct Case {
        const char* haystack;
        const char* needle;
        int start;
        int first;
        int position;
        int last;
    };
    const Case cases[] = {
        { "abcabc", "bc", 0, 1, -1, 4 },
        { "abcabc", "bc", 2, 4, 3, 1 },
        { "abcabc", "", 0, -1, -1, -1 },
        { "abcabc", "abc", 6, -1, 2, 0 },
        { "abc", "abcd", 0, -1, -1, -1 },
        { "abcabc", "x", 0, -1, -1, -1 },
        { "aaa", "aa", 1, 1, 100, 1 },
    };
    for (const Case& c : cases) {
        for (int mask = 0; mask < 4; ++mask) {
            const CString hay = mask & 1 ? wideOf(c.haystack) : CString(c.haystack);
            const CString needle = mask & 2 ? wideOf(c.needle) : CString(c.needle);
            EXPECT_EQ(hay.find(needle, c.start), c.first) << c.haystack << "/" << c.needle << " widths " << mask;
            EXPECT_EQ(hay.findLast(needle, c.position), c.last) << c.haystack << "/" << c.needle << " widths " << mask;
        }
    }
}

TEST(String, ReplaceAt)
{
    CString s("hello world");
    s.replaceAt(6, 5, "there");
    EXPECT_STREQ(s.text(), "hello there");
    s.replaceAt(0, 5, CString("bye"));
    EXPECT_STREQ(s.text(), "bye there");
    s.replaceAt(100, 3, "!"); // at or past the end: appended
    EXPECT_STREQ(s.text(), "bye there!");

    CString w = wideOf({ 'a', 0x3A9, 'c' });
    w.replaceAt(1, 1, "xy");
    EXPECT_EQ(codePoints(w), codePoints("axyc"));
}

TEST(String, ReplaceAll)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    const Case cases[] = {
        { "aaa", "a", "aa", "aaaaaa" }, // inserted text is not searched again
        { "aaa", "", "x", "aaa" },
        { "a.b.c", ".", "/", "a/b/c" },
        { "abcabc", "bc", "", "aa" },
        { "xyz", "q", "r", "xyz" },
        { "", "a", "b", "" },
    };
    for (const Case& c : cases) {
        CString narrow(c.text);
        narrow.replaceAll(c.from, c.to);
        EXPECT_STREQ(narrow.text(), c.expected) << c.text;
        CString wide = wideOf(c.text);
        wide.replaceAll(c.from, c.to);
        EXPECT_EQ(codePoints(wide), codePoints(c.expected)) << c.text << " (32-bit)";
    }
}

TEST(String, Trim)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        { "\t x \r\n", "x" }, { "   ", "" }, { "", "" }, { "a b", "a b" }, { "\vx\f", "\vx\f" }, { " \n", "" },
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(CString(c.text).trim().text(), c.expected) << c.text;
        EXPECT_EQ(codePoints(wideOf(c.text).trim()), codePoints(c.expected)) << c.text;
    }
    EXPECT_TRUE(wideOf(" x ").trim().isWide());
}

TEST(String, ToLowerAndToNarrow)
{
    EXPECT_STREQ(CString("MiXeD 09 \xC4").toLower().text(), "mixed 09 \xC4"); // only A to Z change
    const CString lower = wideOf({ 'A', 0xC4, 0x100, 'Z' }).toLower();
    EXPECT_TRUE(lower.isWide());
    EXPECT_EQ(codePoints(lower), (std::u32string { 'a', 0xC4, 0x100, 'z' }));

    const CString narrow = wideOf({ 'a', 0x141, 0xE9 }).toNarrow();
    EXPECT_FALSE(narrow.isWide());
    EXPECT_STREQ(narrow.text(), "aA\xE9"); // low 8 bits of 0x141
}

// ---------------------------------------------------------------------------- numbers

TEST(String, FromInt)
{
    struct Case {
        std::int64_t value;
        std::uint32_t minDigits;
        int radix;
        const char* expected;
    };
    const Case cases[] = {
        { 0, 0, 10, "0" },
        { -1, 0, 10, "-1" },
        { 5, 3, 10, "005" },
        { -5, 3, 10, "-05" },
        { 0, 3, 10, "000" },
        { 255, 0, 16, "FF" },
        { 35, 0, 36, "Z" },
        { 5, 0, 2, "101" },
        { INT64_MIN, 0, 10, "-9223372036854775808" },
        { INT64_MAX, 0, 10, "9223372036854775807" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CString::fromInt(c.value, c.minDigits, c.radix).text(), c.expected) << c.value;

    EXPECT_STREQ(CString::fromInt(INT32_MIN).text(), "-2147483648");
    EXPECT_STREQ(CString::fromInt(std::int32_t(42)).text(), "42");

    const CString padded = CString::fromInt(std::int32_t(7), 500, 10); // at most 129 characters
    EXPECT_EQ(padded.length(), 129u);
    EXPECT_EQ(padded.capacity(), 130u);
    EXPECT_EQ(CString::fromInt(std::int32_t(-7), 500, 10).length(), 129u);
}

TEST(String, FromFixed)
{
    struct Case {
        std::int64_t scaled;
        std::uint32_t decimals;
        const char* expected;
    };
    const Case cases[] = {
        { 5, 2, "0.05" },
        { -5, 2, "-0.05" },
        { 0, 2, "0.00" },
        { 123456, 3, "123.456" },
        { 100, 2, "1.00" },
        { 30, 1, "3.0" },
        { INT64_MIN, 3, "-9223372036854775.808" },
        { 7, 25, "0.0000000000000000000000007" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CString::fromFixed(c.scaled, c.decimals).text(), c.expected) << c.scaled;
}

TEST(String, ToInt)
{
    struct Case {
        const char* text;
        int value; // the fallback 99 when it does not parse
        bool ok;
    };
    const Case cases[] = {
        { "42", 42, true },
        { "-42", -42, true },
        { "0x1f", 31, true },
        { "0X1F", 31, true },
        { "#1f", 31, true },
        { "$1F", 31, true },
        { "-0x10", -16, true },
        { "007", 7, true },
        { "0", 0, true },
        { "-0", 0, true },
        { "0xFFFFFFFF", -1, true },
        { "4294967296", 0, true }, // modulo 2^32
        { "2147483648", INT32_MIN, true },
        { " 42", 99, false },
        { "+42", 99, false },
        { "42 ", 99, false },
        { "4.2", 99, false },
        { "0x", 99, false },
        { "#", 99, false },
        { "$", 99, false },
        { "-", 99, false },
        { "", 99, false },
        { "1f", 99, false },
        { "0x1g", 99, false },
        { "00x1", 99, false },
    };
    for (const Case& c : cases) {
        for (const CString& s : { CString(c.text), wideOf(c.text) }) {
            bool ok = !c.ok;
            EXPECT_EQ(s.toInt(99, &ok), c.value) << "'" << c.text << "'" << (s.isWide() ? " (32-bit)" : "");
            EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        }
    }
    EXPECT_EQ(CString("12").toInt(), 12); // ok is optional
    EXPECT_EQ(wideOf({ '1', 0x661 }).toInt(-3), -3); // only ASCII digits count
}

TEST(String, ToDouble)
{
    struct Case {
        const char* text;
        double value;
        bool ok;
    };
    const Case cases[] = {
        { "12.5", 12.5, true },
        { "12,5", 12.5, true },
        { "1,5", 1.5, true },
        { "1.5", 1.5, true },
        { "1e3", 1000, true },
        { "1.5e3", 1500, true },
        { "2E-2", 0.02, true },
        { "+4", 4, true },
        { ".5", 0.5, true },
        { "-2", -2, true },
        { "5.", 5, false },
        { "1.2x", 1, false },
        { "1e2x", 100, false },
        { "1e", 1, false },
        { "1.e5", 1, false },
        { "e3", 0, false },
        { "", 0, false },
        { "3 ", 3, false },
        { "--5", 0, false },
    };
    for (const Case& c : cases) {
        for (const CString& s : { CString(c.text), wideOf(c.text) }) {
            bool ok = !c.ok;
            EXPECT_DOUBLE_EQ(s.toDouble(&ok), c.value) << "'" << c.text << "'" << (s.isWide() ? " (32-bit)" : "");
            EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        }
    }

    bool ok = true;
    const double negativeZero = CString("-").toDouble(&ok);
    EXPECT_EQ(negativeZero, 0.0);
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_FALSE(ok);
}

TEST(String, ToDoubleExponentSaturatesInsteadOfWrapping)
{
    // 4294967297 wraps to 1 in 32 bits, which would read as 10.
    bool ok = false;
    EXPECT_EQ(CString("1e4294967297").toDouble(&ok), HUGE_VAL);
    EXPECT_TRUE(ok);
    EXPECT_EQ(CString("1e-4294967297").toDouble(&ok), 0.0);
    EXPECT_EQ(CString("0e99999999999").toDouble(&ok), 0.0); // zero stays zero, not 0 x inf
    EXPECT_EQ(CString("0e400").toDouble(&ok), 0.0);
    EXPECT_EQ(CString("-1e2147483648").toDouble(&ok), -HUGE_VAL);
}

TEST(String, ParseBool)
{
    struct Case {
        const char* text;
        bool fallback;
        bool value;
        bool ok;
    };
    const Case cases[] = {
        { "true", false, true, true },  { "1", false, true, true },    { "false", true, false, true },
        { "0", true, false, true },     { "TRUE", false, false, false }, { "TRUE", true, true, false },
        { "0.5", false, true, true },   { "-0.7", false, true, true }, { "0.49", true, false, true },
        { "", true, true, false },      { "yes", false, false, false },
    };
    for (const Case& c : cases) {
        for (const CString& s : { CString(c.text), wideOf(c.text) }) {
            bool ok = !c.ok;
            EXPECT_EQ(s.parseBool(c.fallback, &ok), c.value) << "'" << c.text << "'";
            EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        }
    }
}

// ---------------------------------------------------------------------------- Unicode

TEST(String, ToUtf8)
{
    struct Case {
        CString text;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        { "", { 0 } },
        { "\xE9", { 0xC3, 0xA9, 0 } },
        { "abc", { 'a', 'b', 'c', 0 } },
        { wideOf({ 0x1F600 }), { 0xF0, 0x9F, 0x98, 0x80, 0 } },
        { wideOf({ 0xD800 }), { 0 } },
        { wideOf({ 'a', 0xDFFF, 0x110000, 'b' }), { 'a', 'b', 0 } },
        { wideOf({ 0x7FF, 0x800, 0xFFFF, 0x10FFFF }),
          { 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF, 0 } },
        { wideOf({ 0x80000041u }), { 0x41, 0 } }, // negative as a signed value: one byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesOf(c.text.toUtf8()), c.bytes) << c.text.toNarrow().text();
}

TEST(String, ToUtf8GrowsItsBufferForLongText)
{
    std::string latin;
    for (int i = 0; i < 100; ++i)
        latin += char(0xE0 + i % 16);
    const CByteBuffer utf8 = CString(latin.c_str()).toUtf8();
    ASSERT_EQ(utf8.getSize(), 201u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(utf8.getData()[2 * i], 0xC3);
        EXPECT_EQ(utf8.getData()[2 * i + 1], 0xA0 + i % 16);
    }
    EXPECT_EQ(utf8.getData()[200], 0);

    const CByteBuffer exact = CString(std::string(64, 'z').c_str()).toUtf8(); // room for 64, zero needs one more
    EXPECT_EQ(exact.getSize(), 65u);
    EXPECT_EQ(exact.getData()[64], 0);
}

TEST(String, FromUtf8Bytes)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::u32string expected;
        bool wide;
    };
    const Case cases[] = {
        { { 0xC3, 0xA9 }, { 0xE9 }, false },
        { { 0xE2, 0x82, 0xAC }, { 0x20AC }, true },
        { { 0x61, 0x80, 0x62 }, { 'a', 'b' }, false },
        { { 0x61, 0xE2, 0x82 }, { 'a' }, false },
        { { 0x61, 0x00, 0x62 }, { 'a' }, false },
        { { 0x61, 0xC0, 0x80, 0x62 }, { 'a' }, false }, // overlong zero ends the text
        { { 0xF0, 0x9F, 0x98, 0x80 }, { 0x1F600 }, true },
        { { 0xED, 0xA0, 0x80 }, { 0xD800 }, true },      // surrogates pass as decoded
        { { 0xC3, 0x41 }, { 0xC1 }, false },             // followers taken as they come
        { { 0xF8, 0xFF, 0x41 }, { 'A' }, false },
        { { 'x', 0xC4, 0x80, 'y', 0xC3, 0xA9 }, { 'x', 0x100, 'y', 0xE9 }, true },
        { {}, {}, false },
    };
    for (const Case& c : cases) {
        CString s(wideOf({ 0x3A9, 0x3A9 })); // a previous width and content are replaced
        s.fromUtf8(c.bytes.data(), std::uint32_t(c.bytes.size()));
        EXPECT_EQ(codePoints(s), c.expected);
        EXPECT_EQ(s.isWide(), c.wide);
    }
}

TEST(String, FromUtf8Text)
{
    CString s;
    s.fromUtf8("caf\xC3\xA9");
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(codePoints(s), (std::u32string { 'c', 'a', 'f', 0xE9 }));

    s.fromUtf8("a\xE2\x82"); // cut short by the terminator
    EXPECT_EQ(codePoints(s), codePoints("a"));

    // Long text grows the string as it goes, switching width part-way.
    std::string text(40, 'k');
    text += "\xE2\x82\xAC";
    text += std::string(40, 'm');
    s.fromUtf8(text.c_str());
    ASSERT_EQ(s.length(), 81u);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.charAt(39), std::uint32_t('k'));
    EXPECT_EQ(s.charAt(40), 0x20ACu);
    EXPECT_EQ(s.charAt(80), std::uint32_t('m'));
    EXPECT_EQ(s.charAt(81), 0u);
}

TEST(String, Utf8RoundTrip)
{
    const CString original = wideOf({ 'A', 0xE9, 0x3A9, 0x20AC, 0x1F600, 0x10FFFF });
    const CByteBuffer utf8 = original.toUtf8();
    CString decoded;
    decoded.fromUtf8(utf8.getData(), utf8.getSize() - 1);
    EXPECT_EQ(decoded.compare(original), 0);
}

TEST(String, FromUtf16)
{
    const char16_t emoji[] = { u'a', 0xD83D, 0xDE00 };
    const CString s = CString::fromUtf16(emoji + 1, 2);
    EXPECT_TRUE(s.isWide()); // the two surrogate halves, not combined
    EXPECT_EQ(codePoints(s), (std::u32string { 0xD83D, 0xDE00 }));
    EXPECT_EQ(s.toUtf8().getSize(), 1u); // both halves are dropped when encoding

    const char16_t latin[] = { u'x', 0xFF, u'y' };
    const CString narrow = CString::fromUtf16(latin, 3);
    EXPECT_FALSE(narrow.isWide());
    EXPECT_EQ(codePoints(narrow), (std::u32string { 'x', 0xFF, 'y' }));

    std::u16string longer(30, u'n');
    longer[20] = 0x4E2D;
    const CString mixed = CString::fromUtf16(longer.data(), std::int32_t(longer.size()));
    EXPECT_TRUE(mixed.isWide());
    EXPECT_EQ(mixed.length(), 30u);
    EXPECT_EQ(mixed.charAt(19), std::uint32_t('n'));
    EXPECT_EQ(mixed.charAt(20), 0x4E2Du);

    EXPECT_TRUE(CString::fromUtf16(nullptr, 5).isEmpty());
}

// ---------------------------------------------------------------------------- string array

TEST(StringArray, AddGrowsThroughTheCapacitySteps)
{
    CStringArray a;
    EXPECT_EQ(a.capacity(), 0);
    std::vector<int> capacities;
    for (int i = 0; i < 40; ++i) {
        a.add(CString::fromInt(std::int32_t(i)));
        if (capacities.empty() || capacities.back() != a.capacity())
            capacities.push_back(a.capacity());
        EXPECT_EQ(a.isInline(), i < 7) << i; // the eighth entry moves it to a block
    }
    EXPECT_EQ(capacities, (std::vector<int> { 1, 2, 4, 7, 12, 20, 33, 54 }));
    EXPECT_EQ(a.count(), 40);
    EXPECT_STREQ(a[39].text(), "39");
}

TEST(StringArray, AddAppendAddEmpty)
{
    CStringArray a;
    EXPECT_STREQ(a.add(CString("one"))->text(), "one");
    EXPECT_STREQ(a.append("two")->text(), "two");
    EXPECT_TRUE(a.addEmpty()->isEmpty());
    EXPECT_EQ(piecesOf(a), (std::vector<std::string> { "one", "two", "" }));
}

TEST(StringArray, SetCountRemoveAtClearAssign)
{
    CStringArray a;
    a.setCount(5);
    EXPECT_EQ(a.count(), 5);
    EXPECT_EQ(a.capacity(), 7);
    for (int i = 0; i < 5; ++i)
        a[i].assign(CString::fromInt(std::int32_t(i)));

    a.setCount(3); // drops from the end
    EXPECT_EQ(piecesOf(a), (std::vector<std::string> { "0", "1", "2" }));
    a.setCount(4);
    EXPECT_EQ(piecesOf(a), (std::vector<std::string> { "0", "1", "2", "" }));

    a.removeAt(1);
    EXPECT_EQ(piecesOf(a), (std::vector<std::string> { "0", "2", "" }));

    CStringArray b;
    b.append("x");
    ASSERT_TRUE(b.assign(a));
    EXPECT_EQ(piecesOf(b), piecesOf(a));
    EXPECT_NE(&b[0], &a[0]); // copies, not shared entries

    const int capacity = a.capacity();
    a.clear();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), capacity);

    const CStringArray c(b);
    EXPECT_EQ(piecesOf(c), (std::vector<std::string> { "0", "2", "" }));
}

} // namespace
