#pragma once

// Running the passes of a test-built object as the data-set loader does.

#include "Core/Object.h"

#include <utility>
#include <vector>

namespace zel::test {

// Unless `error` is set already: init, initPost, then `children` (which builds the object's
// children, when given), then initChilds. A failed object is released and the error
// returned.
template <typename Children>
CError* runObjectPasses(CObject& object, CError* error, Children&& children)
{
    if (!error)
        error = object.init();
    if (!error)
        error = object.initPost();
    if (!error)
        error = children();
    if (!error)
        error = object.initChilds();
    if (error)
        object.release();
    return error;
}

inline CError* runObjectPasses(CObject& object, CError* error)
{
    return runObjectPasses(object, error, [] { return static_cast<CError*>(nullptr); });
}

// A tree node to build: tag, name, attributes and children.
struct CNode {
    const char* tag;
    const char* name;
    std::vector<std::pair<const char*, const char*>> attrs;
    std::vector<CNode> children;
};

// Builds the node below parent as the data-set loader does: its attributes, then its passes
// with its children built between its own init and initChilds. A failed node is released and
// its error returned.
inline CError* buildNode(CObject& parent, const CNode& node, CObject** made = nullptr)
{
    CObject* child = nullptr;
    if (CError* error = parent.addChild(child, node.tag, node.name, false))
        return error;
    CError* error = nullptr;
    for (const auto& [attr, value] : node.attrs) {
        if (!error)
            error = child->setAttrString(attr, CString(value), false);
    }
    error = runObjectPasses(*child, error, [&]() -> CError* {
        for (const CNode& grandChild : node.children) {
            if (CError* failed = buildNode(*child, grandChild))
                return failed;
        }
        return nullptr;
    });
    if (error)
        return error;
    if (made)
        *made = child;
    return nullptr;
}

} // namespace zel::test
