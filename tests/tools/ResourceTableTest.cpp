#include "Core/ResourceTable.h"
#include "DataCompiler.h"
#include "ResourceTableWriter.h"
#include "SourceError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zeltools;

// Generated at build time from tests/CMakeLists.txt.
namespace zeltest {
extern const zel::CResourceRecord testResourceTable[];
}

namespace {

std::uint32_t byteCount(const zel::CResourceRecord& record)
{
    const unsigned char* p = record.data;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The bytes a record holds, after their count.
std::string payloadOf(const zel::CResourceRecord& record)
{
    return std::string(reinterpret_cast<const char*>(record.data + 4), byteCount(record));
}

TEST(ResourceTable, HoldsTheListedFilesUnderTheirNamesInOrder)
{
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += char(i);
    allBytes += std::string("?\?=\0" "17\"\\", 8);

    struct Expected { const char* name; std::string bytes; };
    const Expected expected[] = {
        { "../../../Gfx/Fonts/base.fnt", allBytes },
        { "Empty", "" },
        { "Small.xml", "" }, // checked below
        { "Small.source", "" },
        { "Twice", "first" },
        { "Twice", "second\n" },
    };
    const zel::CResourceRecord* table = zeltest::testResourceTable;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        ASSERT_NE(table[i].data, nullptr) << i;
        EXPECT_STREQ(table[i].name, expected[i].name);
        if (i != 2 && i != 3) {
            EXPECT_EQ(byteCount(table[i]), expected[i].bytes.size()) << i;
            EXPECT_EQ(payloadOf(table[i]), expected[i].bytes) << i;
        }
    }
    EXPECT_EQ(table[std::size(expected)].data, nullptr);
    EXPECT_STREQ(table[std::size(expected)].name, "");

    // The description was compiled by zeldc in the build; it must equal what the library makes
    // of the embedded source text.
    const std::vector<std::uint8_t> compiled = compileDataSet(payloadOf(table[3]), "Small.xml", productDataRules());
    EXPECT_EQ(payloadOf(table[2]), std::string(compiled.begin(), compiled.end()));
    EXPECT_GT(compiled.size(), 100u);
}

TEST(ResourceTable, ReadsManifests)
{
    const std::string text = "../../../Gfx/Fonts/base_b.fnt\t\tfonts/base_b.fnt\r\n"
                             "\n"
                             "with blanks \t/abs/file.bin\n"
                             "last\tlast.bin";
    const std::vector<CResourceSpec> specs = readResourceManifest(text, "m.txt", "/base");
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_EQ(specs[0].name, "../../../Gfx/Fonts/base_b.fnt");
    EXPECT_EQ(specs[0].file, "/base/fonts/base_b.fnt");
    EXPECT_EQ(specs[0].line, 1);
    EXPECT_EQ(specs[1].name, "with blanks ");
    EXPECT_EQ(specs[1].file, "/abs/file.bin");
    EXPECT_EQ(specs[1].line, 3);
    EXPECT_EQ(specs[2].file, "/base/last.bin");
}

TEST(ResourceTable, RefusesBadManifestLines)
{
    struct Case { const char* text; int line; const char* message; };
    const Case cases[] = {
        { "a\tb\nno tab here\n", 2, "expected a resource name, a tab and a file" },
        { "\n\n\tfile\n", 3, "the resource has no name" },
        { "name\t\n", 1, "resource \"name\" has no file" },
    };
    for (const Case& c : cases) {
        try {
            readResourceManifest(c.text, "m.txt", "/base");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const CSourceError& error) {
            EXPECT_EQ(error.line(), c.line) << c.text;
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(ResourceTable, WritesQualifiedTableNamesOnly)
{
    const CResourceBlob blob { "n", "x" };
    for (const char* name : { "table", "zel::table", "a::b::_t9" })
        EXPECT_NO_THROW(writeResourceTable(name, { &blob, 1 })) << name;
    for (const char* name : { "", "9table", "zel::", "::table", "a:b", "a b", "zel::ta-ble" })
        EXPECT_THROW(writeResourceTable(name, { &blob, 1 }), std::invalid_argument) << name;
}

} // namespace
