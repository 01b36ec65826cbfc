#pragma once

// What the button tests share: clicks as the window delivers them, and the host moving a
// parameter of the instance.

#include "UI/Controls/ParamControlTestSupport.h"

namespace zel::test {

class CButtonTest : public CParamControlTest {
protected:
    // A press and a release at (3, 3) of the view, then what the processor answered.
    void click(CView& view)
    {
        CAttrMap params;
        params.getOrAdd("x").setDouble(3.0);
        params.getOrAdd("y").setDouble(3.0);
        EXPECT_EQ(messageOf(view.runEvent(CString("mouse-press"), params)), "");
        EXPECT_EQ(messageOf(view.runEvent(CString("mouse-release"), params)), "");
        editor->pollLink();
    }
    // The host moves a parameter (below "plugin.modMain.") to a plain value.
    void automate(const char* param, double plain)
    {
        instance.product.param(param).setValue(0, nullptr, nullptr, plain);
        editor->pollLink();
    }
    double plain(const char* param) { return instance.product.values(param)[0]; }
    std::size_t historySize() { return instance.product.history().size(); }
    // A plug-in control "<name>" of the editor's root following the registry (none: "").
    CObject* addPluginControl(const char* name, const char* registry)
    {
        CObject* ui = editor->root->findObjectByPath(CString("ui"));
        CObject* made = nullptr;
        EXPECT_EQ(messageOf(buildNode(*ui, { "ui:plugin-control", name,
                                             { { "interface-client", "ui.interface-client" }, { "param-registry", registry } },
                                             {} },
                                      &made)),
                  "");
        return made;
    }
};

} // namespace zel::test
