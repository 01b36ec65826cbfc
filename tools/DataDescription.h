#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeltools {

// The tag that makes a child a run-time template, and the tag, name and attribute of the
// objects that carry paragraph text.
inline constexpr std::string_view kTemplateTag = "template";
inline constexpr std::string_view kContentTag = "content";
inline constexpr std::string_view kContentValue = "value";

struct CDataAttribute {
    std::string name;
    std::string value;
    int line = 0;
};

// One object of a description, as the compiled data set holds it. The root has an empty
// tag and name; a child tagged "template" is a run-time template whose only child is the
// template's root object.
struct CDataNode {
    std::string tag;
    std::string name;
    std::vector<CDataAttribute> attributes; // in the order of the source
    std::vector<CDataNode> children;
    int line = 0;

    bool isTemplate() const noexcept { return tag == kTemplateTag; }
};

// Reads a description written in our XML syntax (see tools/README.md): the document
// element <zel:data> is the root, every element an object tagged with the element's name,
// the directive "zel:name" its name, every other attribute one of its attributes, and each
// run of text a "content" child whose "value" holds the text.
// Throws CSourceError naming the file and line.
CDataNode parseDescription(std::string_view source, const std::string& fileName);

} // namespace zeltools
