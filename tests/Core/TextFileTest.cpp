// The text reader (decoding, blanks, line feeds, comments, escapes, parsing) and writer.
#include "StreamTestSupport.h"
#include "support/TestFolder.h"

#include "Core/File.h"
#include "Core/TextReader.h"
#include "Core/TextWriter.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;
using namespace zel::test;

namespace {

// A reader over a temporary file holding the given bytes.
class TextReading : public ::testing::Test {
protected:
    void load(const std::string& bytes, std::uint32_t encoding = CTextReader::kUtf8, bool noComments = false)
    {
        name = folder.file("text.txt");
        writeWholeFile(name, Bytes(bytes.begin(), bytes.end()));
        CFileReader file;
        ASSERT_EQ(file.open(CString(name.c_str()), false), nullptr);
        ASSERT_EQ(reader.open(file, noComments, encoding), nullptr);
    }

    // Every character readChar gives until the end, as text.
    std::string readAll()
    {
        std::string all;
        for (;;) {
            std::uint32_t c = 0;
            EXPECT_EQ(reader.readChar(&c), nullptr);
            if (c == 0)
                return all;
            all += char(c);
        }
    }

    std::string where() const { return "(file '" + name + "', "; }

    const CTestFolder folder { "zel-streams" };
    std::string name;
    CTextReader reader;
};

TEST_F(TextReading, LineFeedsAndBlanks)
{
    load("a\r\n b");
    reader.setLineFeedFlags(false, false);
    EXPECT_EQ(reader.readRawChar(), 'a');
    EXPECT_EQ(reader.readRawChar(), '\n');
    EXPECT_EQ(reader.readRawChar(), 'b');
    EXPECT_EQ(reader.getLine(), 2);
    EXPECT_EQ(reader.getColumn(), 2);
    EXPECT_TRUE(reader.isAtLineStart());
    EXPECT_EQ(reader.readRawChar(), 0);

    load("a\r\n b");
    EXPECT_EQ(readAll(), "ab") << "open suppresses line feeds";
}

TEST_F(TextReading, TabsRoundTheColumn)
{
    load("\tx");
    EXPECT_EQ(reader.readRawChar(), 'x');
    EXPECT_EQ(reader.getColumn(), 5) << "a tab at column 1 leaves column 4";
    load("abcd\tx");
    for (int i = 0; i < 4; ++i)
        reader.readRawChar();
    EXPECT_EQ(reader.readRawChar(), '\t');
    EXPECT_EQ(reader.getColumn(), 8);
}

TEST_F(TextReading, Decoders)
{
    struct Case {
        std::string bytes;
        std::uint32_t encoding;
        std::vector<std::int32_t> chars;
    };
    const Case cases[] = {
        { "\xC3\xA9\xE2\x82\xAC\x80z", CTextReader::kUtf8, { 0xE9, 0x20AC, 'z' } },
        { "a\xE2\x82", CTextReader::kUtf8, { 'a' } },
        { std::string("h\0i\0\xAC\x20", 6), CTextReader::kUtf16, { 'h', 'i', 0x20AC } },
        { std::string("\x00\xF6\x01\x00q", 5), CTextReader::kUtf32, { 0x1F600 } },
        { "\xE9", CTextReader::kLatin1, { 0xE9 } },
    };
    for (const Case& c : cases) {
        load(c.bytes, c.encoding);
        std::vector<std::int32_t> got;
        for (std::int32_t ch; (ch = reader.readRawChar()) != 0;)
            got.push_back(ch);
        EXPECT_EQ(got, c.chars) << c.encoding;
    }
}

TEST_F(TextReading, Comments)
{
    load("/x");
    std::uint32_t c = 0;
    ASSERT_EQ(reader.readChar(&c), nullptr);
    EXPECT_EQ(c, '/');
    EXPECT_EQ(reader.getColumn(), 1);
    ASSERT_EQ(reader.readChar(&c), nullptr);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(reader.getColumn(), 2);

    load("a// note\nb /* c\n * d */e");
    reader.setLineFeedFlags(false, false);
    EXPECT_EQ(readAll(), "ab e") << "a line comment takes its line feed along";

    load("a/* open");
    EXPECT_EQ(messageOf(reader.readChar(&c)), "");
    EXPECT_EQ(messageOf(reader.readChar(&c)), "Unfinished comment " + where() + "line 1, pos 2).");

    load("a/x", CTextReader::kUtf8, true);
    EXPECT_EQ(readAll(), "a/x");
}

class CDirectiveReader : public CTextReader {
public:
    CError* skipDirective() override
    {
        std::string line;
        for (std::int32_t c; (c = readRawChar()) != 0 && c != '\n';)
            line += char(c);
        directives.push_back(line);
        return nullptr;
    }
    std::vector<std::string> directives;
};

TEST_F(TextReading, DirectivesGoToTheirHandler)
{
    name = folder.file("directive.txt");
    writeWholeFile(name, Bytes { '/', '/', '$', 'u', 's', 'e', '\n', 'q' });
    CFileReader file;
    ASSERT_EQ(file.open(CString(name.c_str()), false), nullptr);
    CDirectiveReader directive;
    ASSERT_EQ(directive.open(file, false, CTextReader::kUtf8), nullptr);
    std::uint32_t c = 0;
    ASSERT_EQ(directive.readChar(&c), nullptr);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(directive.directives, std::vector<std::string> { "use" });
}

TEST_F(TextReading, Escapes)
{
    load("\\x41G\\n\\\\\\'");
    EXPECT_EQ(readAll(), "AG\n\\'");

    load("\\u004'");
    std::uint32_t c = 0;
    EXPECT_EQ(messageOf(reader.readChar(&c)), "Invalid hexadecimal value " + where() + "line 1, pos 1).");
    load("\\x ");
    EXPECT_EQ(messageOf(reader.readChar(&c)), "Empty hexadecimal value " + where() + "line 1, pos 1).");
    load("ab\\");
    ASSERT_EQ(reader.readChar(&c), nullptr);
    ASSERT_EQ(reader.readChar(&c), nullptr);
    EXPECT_EQ(messageOf(reader.readChar(&c)), "Premature end of file " + where() + "line 1, pos 3).");
    load("a\\\nb");
    reader.setLineFeedFlags(false, false);
    EXPECT_EQ(readAll(), "ab") << "a backslash before the line end continues the line";
}

TEST_F(TextReading, Identifiers)
{
    load("abc.def1 =");
    CString id;
    CTextPos start;
    ASSERT_EQ(reader.parseId(id, &start, '.', 0), nullptr);
    EXPECT_EQ(text(id), "abc.def1");
    EXPECT_EQ(start.line, 1);
    EXPECT_EQ(start.column, 1);
    EXPECT_EQ(readAll(), " =");

    load("  1abc");
    EXPECT_EQ(messageOf(reader.parseId(id, nullptr, 0, 0)),
              "Invalid character '49' encountered " + where() + "line 1, pos 3).");
    load("   ");
    EXPECT_EQ(messageOf(reader.parseId(id, nullptr, 0, 0)), "Premature end of file " + where() + "line 1, pos 3).");
}

TEST_F(TextReading, Strings)
{
    CString s;
    CTextPos start;
    load("  'ab' 'cd';");
    ASSERT_EQ(reader.parseStr(s, &start, false), nullptr);
    EXPECT_EQ(text(s), "abcd");
    EXPECT_EQ(start.column, 3);
    EXPECT_EQ(readAll(), ";");

    load("'ab' \"cd\"");
    ASSERT_EQ(reader.parseStr(s, nullptr, false), nullptr);
    EXPECT_EQ(text(s), "ab");
    EXPECT_EQ(readAll(), "\"cd\"");

    load("'a\\'b // not a comment'");
    ASSERT_EQ(reader.parseStr(s, nullptr, false), nullptr);
    EXPECT_EQ(text(s), "a'b // not a comment");

    load("word-1_x rest");
    ASSERT_EQ(reader.parseStr(s, nullptr, true), nullptr);
    EXPECT_EQ(text(s), "word-1_x");
    load("word");
    EXPECT_EQ(messageOf(reader.parseStr(s, nullptr, false)),
              "String's starting quote expected " + where() + "line 1, pos 1).");
    load("'ab\ncd'");
    EXPECT_EQ(messageOf(reader.parseStr(s, nullptr, false)),
              "Unfinished line when reading string " + where() + "line 1, pos 4).");
    load("'ab");
    EXPECT_EQ(messageOf(reader.parseStr(s, nullptr, false)).rfind("Premature end of file when reading string", 0), 0u);
}

TEST(TextWriter, WritesLinesAndRewritesInPlace)
{
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("list.txt");
    {
        CTextWriter writer;
        ASSERT_EQ(writer.open(CString(name.c_str())), nullptr);
        ASSERT_EQ(writer.writeString("first \xE9", true), nullptr);
        ASSERT_EQ(writer.writeString("second", true), nullptr);
        ASSERT_EQ(writer.close(false), nullptr);
    }
    EXPECT_EQ(readWholeFile(name), (Bytes { 'f', 'i', 'r', 's', 't', ' ', 0xC3, 0xA9, '\n', 's', 'e', 'c', 'o', 'n', 'd', '\n' }));

    // The list's cycle: open writable, lock, read, hand over to the writer, rewrite, cut.
    CFileReader file;
    ASSERT_EQ(file.open(CString(name.c_str()), true), nullptr);
    bool locked = false;
    ASSERT_EQ(file.lock(&locked, 250, 10), nullptr);
    ASSERT_TRUE(locked);
    CTextReader reader;
    ASSERT_EQ(reader.open(file, false, CTextReader::kUtf8), nullptr);
    EXPECT_EQ(reader.readRawChar(), 'f');
    CTextWriter writer;
    writer.setLineEnd("\r\n");
    ASSERT_EQ(writer.openInherit(file), nullptr);
    EXPECT_FALSE(file.isOpen());
    ASSERT_EQ(writer.writeString("x", true), nullptr);
    ASSERT_EQ(writer.close(true), nullptr);
    EXPECT_EQ(readWholeFile(name), (Bytes { 'x', '\r', '\n' }));
    EXPECT_EQ(messageOf(writer.openInherit(file)), "Unable to inherit file - file not open.");
}

} // namespace
