/*
 * Turns the tree that readXml returns into a CDataNode tree. buildRoot checks the document
 * element, then fill copies each element's line, name directive and plain attributes, and recurses
 * through build for child elements, while text runs become content nodes. Names carrying the
 * directive prefix are refused everywhere except the name directive itself. The first fault throws
 * CSourceError with the file and line.
 */
#include "DataDescription.h"

#include "SourceError.h"
#include "XmlReader.h"

namespace zeltools {

namespace {

// Names of our own in the source carry this prefix, so they never meet a class tag or an
// attribute of an object.
constexpr std::string_view kDirectivePrefix = "zel:";
constexpr std::string_view kRootElement = "zel:data";
constexpr std::string_view kNameDirective = "zel:name";

class CDescriptionBuilder {
public:
    explicit CDescriptionBuilder(const std::string& fileName) : file(fileName) {}

    CDataNode buildRoot(const CXmlNode& element) const
    {
        // The root element gets no tag: fill is called on it directly, so unlike every child its
        // tag stays empty.
        if (element.name != kRootElement)
            fail(element.line, "the document element must be <" + std::string(kRootElement) + ">, not <"
                                   + element.name + ">");
        CDataNode root;
        fill(root, element);
        if (!root.name.empty())
            fail(element.line, "the root object has no name");
        return root;
    }

private:
    [[noreturn]] void fail(int line, const std::string& message) const { throw CSourceError(file, line, message); }

    CDataNode build(const CXmlNode& element) const
    {
        // Checked before anything is copied, so even a nested <zel:data> is refused here, since
        // only buildRoot accepts the root element.
        if (element.name.starts_with(kDirectivePrefix))
            fail(element.line, "unknown element <" + element.name + "> (the prefix \"" + std::string(kDirectivePrefix)
                                   + "\" is reserved)");
        CDataNode node;
        node.tag = element.name;
        fill(node, element);
        return node;
    }

    void fill(CDataNode& node, const CXmlNode& element) const
    {
        node.line = element.line;
        for (const CXmlAttribute& attribute : element.attributes) {
            if (attribute.name == kNameDirective)
                node.name = attribute.value;
            else if (attribute.name.starts_with(kDirectivePrefix))
                fail(attribute.line, "unknown directive '" + attribute.name + "' (the prefix \""
                                         + std::string(kDirectivePrefix) + "\" is reserved)");
            else
                node.attributes.push_back({ attribute.name, attribute.value, attribute.line });
        }
        // Elements and text runs keep their source order among the children, so each content node
        // sits between the objects it was written between.
        for (const CXmlNode& item : element.children)
            node.children.push_back(item.isElement() ? build(item) : contentNode(item));
    }

    static CDataNode contentNode(const CXmlNode& text)
    {
        CDataNode node;
        node.tag = kContentTag;
        node.name = kContentTag;
        node.line = text.line;
        node.attributes.push_back({ std::string(kContentValue), text.text, text.line });
        return node;
    }

    // Refers to the caller's file name, so the builder must not outlive that string;
    // parseDescription uses it within one expression.
    const std::string& file;
};

} // namespace

CDataNode parseDescription(std::string_view source, const std::string& fileName)
{
    return CDescriptionBuilder(fileName).buildRoot(readXml(source, fileName));
}

} // namespace zeltools
