#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeltools {

struct CXmlAttribute {
    std::string name;
    std::string value;
    int line = 0;
};

// One item of a document: an element, or a run of character data inside an element.
struct CXmlNode {
    enum class Type { Element, Text };

    Type type = Type::Element;
    int line = 0;                          // where the item starts
    std::string name;                      // of an element
    std::vector<CXmlAttribute> attributes; // of an element, in the order of the source
    std::vector<CXmlNode> children;        // of an element: elements and text, in order
    std::string text;                      // of a text item

    bool isElement() const noexcept { return type == Type::Element; }
};

// Reads a UTF-8 document and returns its root element. A small reader of our own: unlike
// common XML libraries it guarantees that attributes keep the order they are written in.
//
// Character data is read for text that people write, not for layout: in each run of text
// between two elements every stretch of literal white space (blanks, tabs, line ends)
// becomes one blank and white space at either end is dropped, so a run of white space
// alone gives no item. Characters written as references ("&#10;") are kept as they are,
// comments do not split a run, and a CDATA section is an item of its own, kept verbatim.
// Attribute values are kept as written, apart from references and line ends (CR LF and
// CR read as LF, as everywhere in the document).
//
// Throws CSourceError with the file name, the line and what is wrong.
CXmlNode readXml(std::string_view source, const std::string& fileName);

} // namespace zeltools
