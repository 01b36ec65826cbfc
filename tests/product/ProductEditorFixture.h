#pragma once

// The product's editor description beside a product instance, for the tests of controls
// that need views, windows and the palette around them: nodes are built below "ui" or the
// main window.

#include "Audio/AudioParam.h"
#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "UI/Meters/MeterTestSupport.h"
#include "UI/Views/View.h"
#include "UI/Windows/WindowSharedData.h"

#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// Stores a list of one bank of colour schemes in the global store: presets of the colour
// registry that hold only their names, which the registry shows as the scheme.
inline void storeSchemes(const std::string& entry, const std::vector<const char*>& names)
{
    CAudioPresetBank bank;
    bank.name = "Schemes";
    for (const char* name : names)
        bank.addPreset()->name = CString((std::string("ZMUS:") + name).c_str());
    CWriteSeqBuffer list;
    ASSERT_EQ(list.writeU32(1), nullptr);
    EXPECT_EQ(messageOf(bank.write(list)), "");
    const Bytes bytes = bytesOf(list);
    CByteBuffer block;
    block.assign(bytes.data(), std::uint32_t(bytes.size()));
    appDataGlobal.writeData(CString(entry.c_str()), block, nullptr, kAppDataList);
    flushAppData();
}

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
    void settle() { editor->settle(); }

    // Opens the settings window as its button does ("ui.main-window.settings"), laid out at
    // the scale the editor has; null, a test failure, when it does not open.
    CView* openSettings()
    {
        auto* shared = editor->find<CWindowSharedData>("ui.window-shared-data");
        EXPECT_EQ(messageOf(shared->openWindow(CString("ui.main-window"), CString("ui:win-settings"), CString("settings"),
                                               CAttrMap(), CString(), false)),
                  "");
        settle();
        auto* window = editor->find<CView>("ui.main-window.settings");
        EXPECT_NE(window, nullptr) << "the settings window did not open";
        if (window) {
            EXPECT_EQ(messageOf(window->updateViewArea()), "");
        }
        return window;
    }

    // The parameters that a running plug-in's graph and wrapper describe take their
    // description from the processor's definitions, as the graph binds them.
    void describeHostParams()
    {
        CAudioParamNameRemaps remaps;
        remaps.add(CAudioParamNameRemap { CString("plugin"), CString("audio") });
        for (const char* name : { "host-offline", "host-latency-change" })
            ASSERT_TRUE(instance.product.param(name).bindInfo(remaps, nullptr, nullptr)) << name;
        settle();
    }
    // What the wrapper does when the host tells it: the parameter's value, from the audio side.
    void hostSets(const char* name, double value)
    {
        instance.product.param(name).setValue(0, nullptr, nullptr, value);
        settle();
        editor->layOut();
    }

    CLinkedInstance instance;
    std::unique_ptr<CProductEditorTree> editor;
};

} // namespace zel::test
