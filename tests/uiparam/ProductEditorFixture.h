#pragma once

// The product's editor description beside a product instance, for the tests of controls
// that need views, windows and the palette around them: nodes are built below "ui" or the
// main window.

#include "MeterTestSupport.h"

#include <memory>
#include <string>

namespace zel::test {

class CProductEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestClasses();
        editor = std::make_unique<CProductEditorTree>(&instance.product.root, &instance);
    }
    void TearDown() override { editor.reset(); }

    // Builds the node below the object at the path ("ui", "ui.main-window"); expects success.
    CObject* build(const char* parentPath, const CNode& node)
    {
        CObject* parent = editor->root->findObjectByPath(CString(parentPath));
        EXPECT_NE(parent, nullptr) << parentPath;
        CObject* made = nullptr;
        if (parent) {
            EXPECT_EQ(messageOf(buildNode(*parent, node, &made)), "") << node.name;
        }
        return made;
    }
    CObject* find(const std::string& path) { return editor->root->findObjectByPath(CString(path.c_str())); }
    CAudioInterfaceClient* client() { return editor->find<CAudioInterfaceClient>("ui.interface-client"); }

    CLinkedInstance instance;
    std::unique_ptr<CProductEditorTree> editor;
};

} // namespace zel::test
