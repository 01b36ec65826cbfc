#pragma once

// What the tests of the decorative views share: the view tree fixture on the window tree of
// ControlsTest.xml, with an empty shared tree.

#include "support/ObjectPasses.h"
#include "support/ViewTreeFixture.h"

#include <vector>

namespace zeltest {
extern const zel::CResourceRecord controlsTestResources[];
}

namespace zel::test {

class ControlsTest : public CViewTreeTest {
protected:
    ControlsTest() : CViewTreeTest(zeltest::controlsTestResources, "ControlsTest.xml", "") {}
};

// A subtree built by a test: each object gets its attributes, then its passes run with its
// children built between its own init and initChilds, as the data-set loader does.
struct CTestNode {
    const char* tag;
    const char* name;
    CAttrList attrs;
    std::vector<CTestNode> children;
};

inline CError* buildTestNode(CObject& parent, const CTestNode& node)
{
    CObject* object = add(parent, node.tag, node.name);
    if (!object) {
        ADD_FAILURE() << "cannot make " << node.tag << " " << node.name;
        return nullptr;
    }
    for (const auto& [key, value] : node.attrs)
        if (CError* error = object->setAttrString(CString(key), CString(value), false))
            return error;
    return runObjectPasses(*object, nullptr, [&]() -> CError* {
        for (const CTestNode& child : node.children)
            if (CError* error = buildTestNode(*object, child))
                return error;
        return nullptr;
    });
}

} // namespace zel::test
