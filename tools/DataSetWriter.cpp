/*
 * Encodes a CDataNode tree into the byte form the loader reads: a header with the string count and
 * pool size, a table of 32-bit string offsets, the NUL-terminated strings, then the node records.
 * CDataSetWriter walks the tree once, appending records to `nodes` and interning each tag, name
 * and text as it meets them, so indices are known while records are written. assemble then lays
 * the string table out in front. Format limits are checked as values are written.
 */
#include "DataSetWriter.h"

#include "SourceError.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace zeltools {

namespace {

// The first byte of each node record: a plain object, or a template whose body follows with its
// byte length.
constexpr std::uint8_t kPlainNode = 0;
constexpr std::uint8_t kTemplateNode = 1;

// Little-endian whatever the host: 0x1234 is written as 34 12.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(v >> shift));
}

// Overwrites four bytes already written at `at`, for a length known only after its body is
// written.
void patchU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

std::string describe(const CDataNode& node)
{
    if (node.tag.empty())
        return "the root object";
    return node.name.empty() ? "<" + node.tag + ">" : "<" + node.tag + "> '" + node.name + "'";
}

// Writes the nodes in reading order and numbers each string where the writing first meets
// it, so the numbering follows the front-to-back order of the output by construction.
class CDataSetWriter {
public:
    explicit CDataSetWriter(const std::string& fileName) : file(fileName) {}

    std::vector<std::uint8_t> write(const CDataNode& root)
    {
        if (!root.tag.empty() || !root.name.empty() || root.isTemplate())
            fail(root, "the root object has neither tag nor name");
        // String 0 is the empty string, met first as the root's tag and name.
        const std::uint16_t empty = intern("", root);
        // The root's tag and name precede its record just as a child's do, so every node record is
        // preceded by two string indices.
        putU16(nodes, empty);
        putU16(nodes, empty);
        writePlain(root);
        return assemble();
    }

private:
    [[noreturn]] void fail(const CDataNode& node, const std::string& message) const
    {
        throw CSourceError(file, node.line, message);
    }

    // Equal texts share one index; only a new text is checked for NUL and for room, so each check
    // runs once per distinct text.
    std::uint16_t intern(const std::string& text, const CDataNode& node)
    {
        const auto found = indices.find(text);
        if (found != indices.end())
            return found->second;
        // The loader reads each string up to its first NUL.
        if (text.find('\0') != std::string::npos)
            fail(node, "a text of " + describe(node) + " holds a NUL character");
        // Indices run from 0 to 65535, so the 65537th distinct text has no 16-bit index left.
        if (strings.size() == kMaxDataStrings)
            fail(node, "the description holds more than " + std::to_string(kMaxDataStrings)
                           + " different texts, the most a data set can number");
        const auto index = std::uint16_t(strings.size());
        // The table points at the map's own keys; unordered_map keeps element addresses across
        // rehashing, so these pointers stay valid as texts are added.
        strings.push_back(&indices.emplace(text, index).first->first);
        return index;
    }

    void putCount(std::size_t count, const CDataNode& node, const char* what)
    {
        if (count > kMaxDataCount)
            fail(node, describe(node) + " has " + std::to_string(count) + " " + what + "; a data set holds at most "
                           + std::to_string(kMaxDataCount) + " per object");
        putU16(nodes, std::uint16_t(count));
    }

    void writeNode(const CDataNode& node)
    {
        if (node.isTemplate())
            writeTemplate(node);
        else
            writePlain(node);
    }

    // A plain record: kind byte, attribute count, a name and a value index per attribute, child
    // count, then for each child its tag and name indices followed by its own record. Attributes
    // are interned before children, which fixes the string numbering.
    void writePlain(const CDataNode& node)
    {
        nodes.push_back(kPlainNode);
        putCount(node.attributes.size(), node, "attributes");
        for (const CDataAttribute& attribute : node.attributes) {
            putU16(nodes, intern(attribute.name, node));
            putU16(nodes, intern(attribute.value, node));
        }
        putCount(node.children.size(), node, "children");
        for (const CDataNode& child : node.children) {
            putU16(nodes, intern(child.tag, child));
            putU16(nodes, intern(child.name, child));
            writeNode(child);
        }
    }

    // A template keeps its root object as a body that instantiation walks again each time.
    void writeTemplate(const CDataNode& node)
    {
        if (node.name.empty())
            fail(node, "a template needs a name (zel:name) to be found by");
        if (!node.attributes.empty())
            fail(node, "template '" + node.name + "' has attributes; they belong on its root object");
        if (node.children.size() != 1)
            fail(node, "template '" + node.name + "' must hold exactly one object, its root (it holds "
                           + std::to_string(node.children.size()) + ")");
        const CDataNode& body = node.children.front();
        if (body.isTemplate())
            fail(body, "the root object of template '" + node.name + "' cannot be a template");
        if (!body.name.empty())
            fail(body, "the root object of template '" + node.name
                           + "' cannot have a name: it takes the name it is created with");

        // Template record: kind byte, the body's tag index, a 32-bit length, then the body exactly
        // as a child would be written, its tag and an empty name followed by its plain record, so
        // instantiation can read it like any child.
        nodes.push_back(kTemplateNode);
        const std::uint16_t baseTag = intern(body.tag, body);
        putU16(nodes, baseTag);
        const std::size_t lengthAt = nodes.size();
        putU32(nodes, 0);
        putU16(nodes, baseTag);
        putU16(nodes, intern("", body));
        writePlain(body);
        // Counts every byte after the length field, the repeated tag and name included: a body
        // with no attributes or children takes 5 bytes of record, so the length is 4 + 5 = 9.
        const std::size_t length = nodes.size() - lengthAt - 4;
        if (length > std::numeric_limits<std::uint32_t>::max())
            fail(node, "template '" + node.name + "' is larger than 4 GiB");
        patchU32(nodes, lengthAt, std::uint32_t(length));
    }

    std::vector<std::uint8_t> assemble() const
    {
        // Offsets are counted from the start of the offset table; the bytes follow it,
        // stored in ascending byte order of the strings.
        std::vector<std::uint16_t> sorted(strings.size());
        for (std::size_t i = 0; i < sorted.size(); ++i)
            sorted[i] = std::uint16_t(i);
        // std::string compares its characters as unsigned char, which is byte order.
        std::sort(sorted.begin(), sorted.end(),
                  [this](std::uint16_t a, std::uint16_t b) { return *strings[a] < *strings[b]; });
        std::vector<std::uint32_t> offsets(strings.size());
        // Offsets start at the offset table, so the first string sits at 4 times the count.
        // Example: texts "", "b", "a" sort to "", "a", "b" and get offsets 12, 15 and 13; the pool
        // size ends at 17, table included.
        std::uint64_t poolSize = 4 * std::uint64_t(strings.size());
        for (std::uint16_t index : sorted) {
            offsets[index] = std::uint32_t(poolSize);
            poolSize += strings[index]->size() + 1;
            if (poolSize > std::numeric_limits<std::uint32_t>::max())
                throw CSourceError(file, 0, "the texts of the description take more than 4 GiB");
        }

        std::vector<std::uint8_t> out;
        out.reserve(8 + poolSize + nodes.size());
        // The pool size already includes the offset table, so the node records start at byte 8
        // plus the pool size.
        putU32(out, std::uint32_t(strings.size()));
        putU32(out, std::uint32_t(poolSize));
        for (std::uint32_t offset : offsets)
            putU32(out, offset);
        for (std::uint16_t index : sorted) {
            out.insert(out.end(), strings[index]->begin(), strings[index]->end());
            out.push_back(0);
        }
        out.insert(out.end(), nodes.begin(), nodes.end());
        return out;
    }

    const std::string& file;
    std::unordered_map<std::string, std::uint16_t> indices;
    std::vector<const std::string*> strings; // by index; the keys of `indices`
    std::vector<std::uint8_t> nodes;
};

} // namespace

std::vector<std::uint8_t> writeDataSet(const CDataNode& root, const std::string& fileName)
{
    return CDataSetWriter(fileName).write(root);
}

} // namespace zeltools
