#include "SourceError.h"
#include "XmlReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zeltools;

namespace {

CXmlNode read(const std::string& source) { return readXml(source, "test.xml"); }

// The text items of the root element, in order.
std::vector<std::string> textsOf(const std::string& content)
{
    std::vector<std::string> texts;
    for (const CXmlNode& item : read("<r>" + content + "</r>").children)
        texts.push_back(item.isElement() ? "<" + item.name + ">" : item.text);
    return texts;
}

TEST(XmlReader, KeepsAttributesInSourceOrder)
{
    const CXmlNode root = read("<r z=\"1\" a='2'\n   m = \"3\" b=\"\"/>");
    ASSERT_EQ(root.attributes.size(), 4u);
    const char* names[] = { "z", "a", "m", "b" };
    const char* values[] = { "1", "2", "3", "" };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(root.attributes[i].name, names[i]);
        EXPECT_EQ(root.attributes[i].value, values[i]);
    }
    EXPECT_EQ(root.attributes[2].line, 2);
}

TEST(XmlReader, DecodesReferences)
{
    const CXmlNode root = read("<r v=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#xe9;&#x1F600;\" q='\"' s=\"'\"/>");
    EXPECT_EQ(root.attributes[0].value, "<>&\"'AB\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(root.attributes[1].value, "\"");
    EXPECT_EQ(root.attributes[2].value, "'");
}

TEST(XmlReader, AttributeValuesKeepWhiteSpaceAndReadLineEndsAsLf)
{
    EXPECT_EQ(read("<r v=\"  a\r\n\tb  \"/>").attributes[0].value, "  a\n\tb  ");
}

TEST(XmlReader, CollapsesLayoutWhiteSpaceInText)
{
    struct Case { const char* content; std::vector<std::string> texts; };
    const Case cases[] = {
        { "  \n\t  ", {} },
        { "\n  Hello\n    world  \n", { "Hello world" } },
        { "a <b/> c", { "a", "<b>", "c" } },
        { "a<!-- note -->b", { "ab" } },
        { "a <!-- note --> b", { "a b" } },
        { "&#32;x&#10;y&#9;", { " x\ny\t" } },
        { "one<![CDATA[  <kept> &amp;  ]]>two", { "one", "  <kept> &amp;  ", "two" } },
        { "<![CDATA[]]>", {} },
        { "x<?pi data?>y", { "xy" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(textsOf(c.content), c.texts) << c.content;
}

TEST(XmlReader, ReadsNestingLinesAndMisc)
{
    const CXmlNode root = read("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n"
                               "<r>\r\n  <a>\r\n    <b/>\r\n  </a >\r\n</r>\n<!-- end -->\n");
    EXPECT_EQ(root.name, "r");
    EXPECT_EQ(root.line, 3);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].line, 4);
    ASSERT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(root.children[0].children[0].name, "b");
    EXPECT_EQ(root.children[0].children[0].line, 5);
}

TEST(XmlReader, RefusesMalformedInputWithItsLine)
{
    struct Case { std::string source; int line; const char* message; };
    const Case cases[] = {
        { "<r>\n<a>\n</r>", 3, "</r> does not close <a> opened on line 2" },
        { "<r>\r\n<a>\r\n</b></r>", 3, "</b> does not close <a> opened on line 2" },
        { "<r>\n<a>\n", 3, "end of file inside <a> opened on line 2" },
        { "<r>\n<a b=\"1\" b=\"2\"/></r>", 2, "attribute 'b' is given twice in <a>" },
        { "<r>\n\n<a b=1/></r>", 3, "expected a quoted attribute value" },
        { "<r>\n<a b=\"1/>\n", 2, "unterminated attribute value" },
        { "<r><a b=\"1\"c=\"2\"/></r>", 1, "expected white space, '>' or '/>' in <a>" },
        { "<r>\n<a b/></r>", 2, "expected '=' after attribute 'b'" },
        { "<r>\n<a>&nbsp;</a></r>", 2, "unknown entity '&nbsp;'" },
        { "<r>\n<a>fish & chips</a></r>", 2, "'&' starts no reference" },
        { "<r>\n<a v=\"&#x;\"/></r>", 2, "malformed character reference '&#x;'" },
        { "<r>\n<a v=\"&#12a;\"/></r>", 2, "malformed character reference '&#12a;'" },
        { "<r>\n<a v=\"&#0;\"/></r>", 2, "stands for NUL" },
        { "<r>\n<a v=\"&#xD800;\"/></r>", 2, "'&#xD800;' is not a Unicode character" },
        { "<r>\n<a v=\"&#x110000;\"/></r>", 2, "is not a Unicode character" },
        { "<r>\n<a v=\"x<y\"/></r>", 2, "'<' is not allowed in an attribute value" },
        { "<r>\n<!-- open\n\n", 2, "unterminated comment" },
        { "<r>\n<![CDATA[ open\n", 2, "unterminated CDATA section" },
        { "<r>\n<!ENTITY x \"y\"></r>", 2, "unexpected '<!'" },
        { "<r>\n<a\n", 2, "unterminated start tag <a>" },
        { "<r>\n< a/></r>", 2, "expected an element name after '<'" },
        { "<r/>\n<r/>", 2, "a document has only one root element" },
        { "hello <r/>", 1, "text outside the root element" },
        { "<r/>\ntail", 2, "text outside the root element" },
        { "<!-- only a comment -->\n", 2, "the document has no root element" },
        { "<!DOCTYPE r><r/>", 1, "document type declarations are not supported" },
        { "<r>\n\xC3\x28</r>", 2, "the text is not valid UTF-8" },
        { "<r>\n\xE0\x80\xAF</r>", 2, "the text is not valid UTF-8" },       // overlong '/'
        { "<r>\n\n\xED\xA0\x80</r>", 3, "the text is not valid UTF-8" },     // surrogate
        { std::string("<r>\n<a>\0</a></r>", 13), 2, "control character 0x00 is not allowed" },
        { "<r>\n\x01</r>", 2, "control character 0x01 is not allowed" },
    };
    for (const Case& c : cases) {
        try {
            read(c.source);
            ADD_FAILURE() << "accepted: " << c.source;
        } catch (const CSourceError& error) {
            EXPECT_EQ(error.line(), c.line) << c.source;
            EXPECT_NE(error.message().find(c.message), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("test.xml:" + std::to_string(c.line) + ": ", 0), 0u)
                << error.what();
        }
    }
}

TEST(XmlReader, RefusesNestingDeeperThanItsStackAllows)
{
    std::string deep;
    for (int i = 0; i < 256; ++i)
        deep += "<a>";
    for (int i = 0; i < 256; ++i)
        deep += "</a>";
    EXPECT_NO_THROW(read(deep));
    EXPECT_THROW(read("<a>" + deep + "</a>"), CSourceError);
}

} // namespace
