#include "DataCompiler.h"
#include "DataSetWriter.h"
#include "SourceError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using namespace zeltools;

namespace {

// Builds expected bytes the way one reads the format: little-endian fields and NUL-ended texts.
struct CBytes {
    std::vector<std::uint8_t> bytes;

    CBytes& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    CBytes& u16(std::uint16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
    CBytes& u32(std::uint32_t v) { return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16)); }
    CBytes& text(const char* s)
    {
        for (; *s; ++s)
            u8(std::uint8_t(*s));
        return u8(0);
    }
};

std::vector<std::uint8_t> compile(const std::string& source, std::span<const CDataRule> rules = {})
{
    return compileDataSet(source, "test.xml", rules);
}

CDataNode parse(const std::string& source) { return parseDescription(source, "test.xml"); }

// Runs `action`, which must throw CSourceError, and checks the line and the message.
template<typename Action>
void expectSourceError(Action action, int line, const std::string& message, const std::string& what)
{
    try {
        action();
        ADD_FAILURE() << "accepted: " << what;
    } catch (const CSourceError& error) {
        EXPECT_EQ(error.line(), line) << what;
        EXPECT_NE(error.message().find(message), std::string::npos) << error.what();
    }
}

TEST(DataCompiler, WritesTheCompiledFormByteForByte)
{
    const char* source = R"(<?xml version="1.0" encoding="UTF-8"?>
<zel:data version="1">
  <project zel:name="project" b="2" a="1"/>
  <template zel:name="x">
    <core:object c="" a="1">Hi</core:object>
  </template>
</zel:data>
)";
    // Strings by first meeting: 0 "", 1 "version", 2 "1", 3 "project", 4 "b", 5 "2", 6 "a",
    // 7 "template", 8 "x", 9 "core:object", 10 "c", 11 "content", 12 "value", 13 "Hi".
    // Their bytes lie in ascending byte order, from offset 56 (after 14 table entries).
    CBytes expected;
    expected.u32(14).u32(123);
    for (std::uint32_t offset : { 56, 113, 57, 90, 66, 59, 64, 98, 121, 78, 68, 70, 107, 61 })
        expected.u32(offset);
    for (const char* s : { "", "1", "2", "Hi", "a", "b", "c", "content", "core:object", "project", "template",
                           "value", "version", "x" })
        expected.text(s);
    expected.u16(0).u16(0)                                 // the root's tag and name
        .u8(0).u16(1).u16(1).u16(2)                        // root: version="1"
        .u16(2)                                            // two children
        .u16(3).u16(3)                                     // <project> 'project'
        .u8(0).u16(2).u16(4).u16(5).u16(6).u16(2).u16(0)   //   b="2" a="1", no children
        .u16(7).u16(8)                                     // <template> 'x'
        .u8(1).u16(9).u32(30)                              //   kind 1, base tag, body length
        .u16(9).u16(0)                                     //   body: base tag again, no name
        .u8(0).u16(2).u16(10).u16(0).u16(6).u16(2).u16(1)  //   c="" a="1", one child
        .u16(11).u16(11)                                   //   <content> 'content'
        .u8(0).u16(1).u16(12).u16(13).u16(0);              //     value="Hi"
    EXPECT_EQ(compile(source), expected.bytes);
}

TEST(DataCompiler, SortsStringBytesAsUnsignedBytes)
{
    const std::vector<std::uint8_t> data = compile("<zel:data><a v=\"\xC3\xA9\" w=\"z\"/></zel:data>");
    const std::string all(data.begin(), data.end());
    EXPECT_LT(all.find(std::string("z\0", 2)), all.find("\xC3\xA9"));
}

TEST(DataCompiler, KeepsTheNameApartFromAttributes)
{
    const CDataNode root = parse("<zel:data>\n<ui:knob zel:name=\"gain\" name=\"attr\" z=\"1\" a=\"2\"/></zel:data>");
    EXPECT_EQ(root.tag, "");
    EXPECT_EQ(root.name, "");
    ASSERT_EQ(root.children.size(), 1u);
    const CDataNode& knob = root.children[0];
    EXPECT_EQ(knob.tag, "ui:knob");
    EXPECT_EQ(knob.name, "gain");
    EXPECT_EQ(knob.line, 2);
    ASSERT_EQ(knob.attributes.size(), 3u);
    EXPECT_EQ(knob.attributes[0].name, "name");
    EXPECT_EQ(knob.attributes[0].value, "attr");
    EXPECT_EQ(knob.attributes[1].name, "z");
    EXPECT_EQ(knob.attributes[2].name, "a");
}

TEST(DataCompiler, TurnsParagraphTextIntoContentChildren)
{
    const CDataNode root = parse(R"(<zel:data>
  <ui:textview-p zel:name="p">
    First line,
    continued &amp;<ui:textview-br/>second&#10;line<![CDATA[ <raw> ]]>
  </ui:textview-p>
</zel:data>)");
    const std::vector<CDataNode>& items = root.children.at(0).children;
    ASSERT_EQ(items.size(), 4u);
    struct Expected { const char* tag; const char* value; int line; };
    const Expected expected[] = {
        { "content", "First line, continued &", 3 },
        { "ui:textview-br", nullptr, 4 },
        { "content", "second\nline", 4 },
        { "content", " <raw> ", 4 },
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].tag, expected[i].tag);
        EXPECT_EQ(items[i].line, expected[i].line);
        if (!expected[i].value)
            continue;
        EXPECT_EQ(items[i].name, "content");
        ASSERT_EQ(items[i].attributes.size(), 1u);
        EXPECT_EQ(items[i].attributes[0].name, "value");
        EXPECT_EQ(items[i].attributes[0].value, expected[i].value);
    }
}

TEST(DataCompiler, RefusesWhatTheSyntaxOrTheFormatDoesNotAllow)
{
    struct Case { const char* source; int line; const char* message; };
    const Case cases[] = {
        { "<data/>", 1, "the document element must be <zel:data>, not <data>" },
        { "<zel:data zel:name=\"r\"/>", 1, "the root object has no name" },
        { "<zel:data>\n<a zel:nmae=\"x\"/></zel:data>", 2, "unknown directive 'zel:nmae'" },
        { "<zel:data>\n<zel:object/></zel:data>", 2, "unknown element <zel:object>" },
        { "<zel:data>\n<zel:data/></zel:data>", 2, "unknown element <zel:data>" },
        { "<zel:data>\n<template><a/></template></zel:data>", 2, "a template needs a name" },
        { "<zel:data>\n<template zel:name=\"t\" v=\"1\"><a/></template></zel:data>", 2,
          "template 't' has attributes" },
        { "<zel:data>\n<template zel:name=\"t\"/></zel:data>", 2,
          "must hold exactly one object, its root (it holds 0)" },
        { "<zel:data>\n<template zel:name=\"t\"><a/>\n<b/></template></zel:data>", 2, "(it holds 2)" },
        { "<zel:data>\n<template zel:name=\"t\">text<a/></template></zel:data>", 2, "(it holds 2)" },
        { "<zel:data>\n<template zel:name=\"t\">\n<a zel:name=\"n\"/></template></zel:data>", 3,
          "the root object of template 't' cannot have a name" },
        { "<zel:data>\n<template zel:name=\"t\">\n<template zel:name=\"u\"><a/></template></template></zel:data>", 3,
          "the root object of template 't' cannot be a template" },
    };
    for (const Case& c : cases)
        expectSourceError([&] { compile(c.source); }, c.line, c.message, c.source);
}

TEST(DataCompiler, WritesTemplatesNestedInTemplateBodies)
{
    const std::vector<std::uint8_t> data = compile(
        "<zel:data><template zel:name=\"o\"><a><template zel:name=\"i\"><b/></template></a></template></zel:data>");
    // Strings: 0 "", 1 "template", 2 "o", 3 "a", 4 "i", 5 "b"; the pool takes 24 + 18 bytes.
    CBytes nodes;
    nodes.u16(0).u16(0).u8(0).u16(0).u16(1)
        .u16(1).u16(2).u8(1).u16(3).u32(29)      // outer template, base tag "a"
        .u16(3).u16(0).u8(0).u16(0).u16(1)       //   body: <a>, one child
        .u16(1).u16(4).u8(1).u16(5).u32(9)       //   inner template, base tag "b"
        .u16(5).u16(0).u8(0).u16(0).u16(0);      //     body: <b>
    ASSERT_EQ(data.size(), 8 + 42 + nodes.bytes.size());
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 50, data.end()), nodes.bytes);
}

CDataNode nodeAt(int line, std::string tag = "t")
{
    CDataNode node;
    node.tag = std::move(tag);
    node.line = line;
    return node;
}

TEST(DataCompiler, KeepsToTheLimitsOfTheFormat)
{
    CDataNode root = nodeAt(1, "");
    root.attributes.assign(kMaxDataCount, CDataAttribute { "a", "", 1 });
    EXPECT_NO_THROW(writeDataSet(root, "test.xml"));
    root.attributes.push_back({ "a", "", 1 });
    expectSourceError([&] { writeDataSet(root, "test.xml"); }, 1, "has 65536 attributes", "attributes");

    root.attributes.clear();
    root.children.assign(kMaxDataCount, nodeAt(2));
    EXPECT_NO_THROW(writeDataSet(root, "test.xml"));
    root.children.push_back(nodeAt(2));
    expectSourceError([&] { writeDataSet(root, "test.xml"); }, 1, "has 65536 children", "children");

    // The empty string and 65,535 different tags make the most strings a data set can number.
    root.children.clear();
    for (std::size_t i = 0; i + 1 < kMaxDataStrings; ++i)
        root.children.push_back(nodeAt(int(i) + 2, std::to_string(i)));
    EXPECT_NO_THROW(writeDataSet(root, "test.xml"));
    root.children[5].name = "one more";
    expectSourceError([&] { writeDataSet(root, "test.xml"); }, 65536, "more than 65536 different texts",
                      "strings");
}

TEST(DataCompiler, RefusesWhatTheLoaderWouldMisread)
{
    CDataNode root = nodeAt(1, "");
    root.children.push_back(nodeAt(3));
    root.children[0].attributes.push_back({ "v", std::string("a\0b", 3), 3 });
    expectSourceError([&] { writeDataSet(root, "test.xml"); }, 3, "holds a NUL character", "NUL");

    CDataNode named = nodeAt(1, "");
    named.name = "root";
    expectSourceError([&] { writeDataSet(named, "test.xml"); }, 1, "the root object has neither tag nor name",
                      "root name");
}

std::string requireBypassState(const CDataNode& object)
{
    for (const CDataAttribute& attribute : object.attributes)
        if (attribute.name == "bypass-state-id")
            return {};
    return "process '" + object.name + "' has no \"bypass-state-id\"";
}

std::string refuseHash(const CDataNode& object)
{
    return object.name.find('#') == std::string::npos ? std::string() : "'#' in the name '" + object.name + "'";
}

TEST(DataCompiler, HoldsDescriptionsToTheRulesGiven)
{
    const CDataRule rules[] = { { "audio:process-def", requireBypassState }, { "", refuseHash } };
    EXPECT_NO_THROW(compile("<zel:data><audio:process-def zel:name=\"a\" bypass-state-id=\"-1\"/></zel:data>", rules));
    // Rules reach into template bodies too.
    expectSourceError([&] {
        compile("<zel:data>\n<template zel:name=\"t\">\n<core:object>\n<audio:process-def zel:name=\"b\"/>"
                "</core:object></template></zel:data>",
                rules);
    }, 4, "process 'b' has no \"bypass-state-id\"", "missing attribute");
    expectSourceError([&] { compile("<zel:data>\n\n<x zel:name=\"a#1\"/></zel:data>", rules); }, 3,
                      "'#' in the name 'a#1'", "every object");
    EXPECT_NO_THROW(compile("<zel:data><audio:process-def zel:name=\"b\"/></zel:data>"));
}

} // namespace
