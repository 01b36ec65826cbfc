/*
 * Collects the palette's dynamic colours from a parsed description. CPaletteReader finds
 * "ui.palette" by dotted path from the root, then walks its colour children depth first, keeping
 * the chain of ancestors. Each colour takes its values from itself or, for a copy, from its
 * nearest ancestor that is not a copy. Attribute texts may refer to a parent's or a path's
 * attribute and are resolved before use.
 */
#include "PaletteDescription.h"

#include "SourceError.h"

#include <cstdlib>
#include <string_view>

namespace zeltools {

namespace {

constexpr std::string_view kColorTag = "ui:dynamic-color";

const CDataNode* findChild(const CDataNode& node, std::string_view name)
{
    for (const CDataNode& child : node.children)
        if (child.name == name && !child.isTemplate())
            return &child;
    return nullptr;
}

const CDataAttribute* findAttribute(const CDataNode& node, std::string_view name)
{
    for (const CDataAttribute& attribute : node.attributes)
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

class CPaletteReader {
public:
    CPaletteReader(const CDataNode& root, const std::string& fileName, CNumberReader numberReader)
        : root(root), file(fileName), numberReader(numberReader)
    {
    }

    std::vector<CPaletteColor> read()
    {
        const CDataNode* palette = findPath("ui.palette");
        if (!palette)
            throw CSourceError(file, 0, "the description has no palette \"ui.palette\"");
        std::vector<const CDataNode*> chain { palette };
        readColors(chain);
        return std::move(colors);
    }

private:
    // Each dot-separated segment picks the first non-template child of that name: "ui.palette"
    // takes the root's child "ui", then its child "palette". An empty path gives the root, a
    // missing segment nullptr.
    const CDataNode* findPath(std::string_view path) const
    {
        const CDataNode* node = &root;
        while (node && !path.empty()) {
            const auto dot = path.find('.');
            node = findChild(*node, path.substr(0, dot));
            path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        }
        return node;
    }

    // chain: the palette, then the colours down to the current one.
    void readColors(std::vector<const CDataNode*>& chain)
    {
        // Only colour children are followed, so a colour nested below any other kind of object is
        // not collected.
        for (const CDataNode& child : chain.back()->children) {
            if (child.tag != kColorTag)
                continue;
            chain.push_back(&child);
            // The colour is added before its descendants, which gives tree order; the chain is
            // popped again so that siblings see the same ancestors.
            colors.push_back(readColor(chain));
            readColors(chain);
            chain.pop_back();
        }
    }

    CPaletteColor readColor(const std::vector<const CDataNode*>& chain) const
    {
        const CDataNode& node = *chain.back();
        CPaletteColor color;
        color.name = node.name;
        color.copy = text(chain, chain.size() - 1, "is-copy-parent-color") == "true";
        // Walks up past copies: for palette P, colour A, copy B and copy C the chain is P, A, B,
        // C; from C the walk stops at A, which supplies every value but the name.
        std::size_t source = chain.size() - 1;
        while (source > 0 && text(chain, source, "is-copy-parent-color") == "true")
            --source;
        // Index 0 is the palette, which is never read as a colour, so a chain of copies reaching
        // it has nothing to copy from.
        if (source == 0)
            throw CSourceError(file, node.line, "copy colour " + node.name + " has no parent colour");
        color.owner = chain[source]->name;
        color.features = text(chain, source, "editable-features");
        color.hoverable = text(chain, source, "is-hoverable") == "true";
        color.gradientSize = std::int32_t(number(chain, source, "gradient-size"));
        color.brightness = number(chain, source, "brightness");
        color.contrast = number(chain, source, "contrast");
        color.opacity = number(chain, source, "opacity");
        color.hoverBrightness = number(chain, source, "hover-brightness");
        color.tone = tone(chain, source, "tone");
        color.tone2 = tone(chain, source, "tone2");
        color.tone3 = tone(chain, source, "tone3");
        return color;
    }

    // The resolved text of an attribute of chain[index]; empty when absent.
    std::string text(const std::vector<const CDataNode*>& chain, std::size_t index, std::string_view name) const
    {
        const CDataAttribute* attribute = findAttribute(*chain[index], name);
        if (!attribute)
            return std::string();
        const std::string& value = attribute->value;
        // Only a text that starts with '{' is a reference; any other text, the empty one included,
        // is returned as written.
        if (value.empty() || value.front() != '{')
            return value;
        const auto space = value.find(' ');
        if (value.back() != '}' || space == std::string::npos)
            throw CSourceError(file, attribute->line, "cannot resolve the reference " + value);
        // For "{/ui.theme base}" the path is "/ui.theme" and the target "base"; the path ends at
        // the first space.
        const std::string_view path = std::string_view(value).substr(1, space - 1);
        const std::string target = value.substr(space + 1, value.size() - space - 2);
        // Resolved recursively, so a parent's attribute that is itself a reference is followed
        // further; at index 0 there is no parent and the reference fails.
        if (path == "*/^" && index > 0)
            return text(chain, index - 1, target);
        if (path.starts_with('/')) {
            if (const CDataNode* node = findPath(path.substr(1))) {
                const std::vector<const CDataNode*> single { node };
                return text(single, 0, target);
            }
        }
        throw CSourceError(file, attribute->line, "cannot resolve the reference " + value);
    }

    double number(const std::vector<const CDataNode*>& chain, std::size_t index, std::string_view name) const
    {
        const std::string value = text(chain, index, name);
        // An absent attribute reads as 0 rather than failing.
        if (value.empty())
            return 0.0;
        double result = 0.0;
        if (!numberReader(value, result))
            throw CSourceError(file, chain[index]->line, std::string(name) + " is not a number: " + value);
        return result;
    }

    std::uint32_t tone(const std::vector<const CDataNode*>& chain, std::size_t index, std::string_view name) const
    {
        return parseToneText(text(chain, index, name));
    }

    const CDataNode& root;
    const std::string& file;
    CNumberReader numberReader;
    std::vector<CPaletteColor> colors;
};

} // namespace

std::uint32_t parseToneText(const std::string& text)
{
    if (text.empty())
        return kNoTone;
    char* end = nullptr;
    // strtoul in base 16 stops at the first non-hex character; leftover text, or a value above
    // 0xFFFFFF such as "1000000", gives kNoTone.
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    return *end == '\0' && value <= 0xFFFFFFu ? std::uint32_t(value) : kNoTone;
}

bool readNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // False when nothing was read, as for an empty text, or when characters follow the number, as
    // in "1.5px".
    return end != text.c_str() && *end == '\0';
}

std::vector<CPaletteColor> readPalette(const CDataNode& root, const std::string& fileName, CNumberReader numberReader)
{
    return CPaletteReader(root, fileName, numberReader).read();
}

} // namespace zeltools
