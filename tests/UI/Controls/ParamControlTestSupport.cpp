/*
 * Supports parameter-control tests. SetUp pins the UI scale, registers a test view creator and
 * builds a fresh editor over the product. addBridge adds a param bridge under "ui" for a plugin
 * parameter. addControl builds a control holding a ui-param proxy on that bridge, a manual list of
 * active audio groups and a controller, then lays the tree out. The remaining helpers find objects
 * by path under the main window, move the shared pointer reference point, or read and write a
 * proxy's normalised value.
 */
#include "ParamControlTestSupport.h"

#include "Core/AppData.h"
#include "Core/Application.h"

namespace zel::test {

namespace {

const CCreatorTableRecord paramControlTestCreators[] = {
    { "test:param-owner", CParamOwnerView::create, CView::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace

void CParamControlTest::SetUp()
{
    // The editor at its usual scale, whatever a test before this one in the program stored.
    writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
    ensureProduct();
    // The static lambda runs the registration once per test program; later fixtures skip it.
    static const bool registered = [] {
        EXPECT_EQ(messageOf(CApplication::registerCreators(paramControlTestCreators)), "");
        return true;
    }();
    (void)registered;
    // Each test gets its own editor tree, released again in TearDown.
    editor = std::make_unique<CProductEditorTree>(&instance.product.root, &instance);
}

void CParamControlTest::TearDown() { editor.reset(); }

const std::string& CParamControlTest::addBridge(const char* control, const char* param)
{
    CObject* ui = editor->root->findObjectByPath(CString("ui"));
    const std::string bridge = std::string(control) + "-bridge";
    const std::string paramPath = std::string("plugin.modMain.") + param;
    EXPECT_EQ(messageOf(buildNode(*ui, { "ui:param-bridge",
                                         bridge.c_str(),
                                         { { "interface-client", "ui.interface-client" }, { "param", paramPath.c_str() } },
                                         {} })),
              "");
    editor->pollLink();
    // Returns the bridge's path, e.g. "ui.knob-bridge" for control "knob", held in texts rather
    // than in a local.
    return texts.emplace_back("ui." + bridge);
}

CView* CParamControlTest::addControl(const char* name, const char* param, const Attrs& controllerAttrs,
                                     const std::vector<std::int32_t>& activeGroups, const char* controlTag,
                                     const Attrs& controlAttrs, std::vector<CNode> extraChildren)
{
    const std::string& bridgePath = addBridge(name, param);
    std::vector<CNode> items;
    for (std::int32_t g : activeGroups) {
        const std::string number = std::to_string(g);
        // Group g gets the content "G<g>;<g>", e.g. 2 gives "G2;2"; the text is kept in texts
        // because the node takes only its c_str.
        texts.push_back("G" + number + ";" + number);
        items.push_back({ "ui:textview-p", "p", { { "content", texts.back().c_str() } }, {} });
    }
    Attrs controllerAll = { { "ui-param", "^ui-param" },
                            { "active-audio-groups", "^active-audio-groups" },
                            { "interface-client", "ui.interface-client" },
                            { "timer-tag", "ui:update-timer" },
                            { "sensitivity", "1.0" },
                            { "is-vertical", "true" } };
    // Caller attributes come after the defaults, so a repeated key appears twice in the list.
    controllerAll.insert(controllerAll.end(), controllerAttrs.begin(), controllerAttrs.end());
    Attrs controlAll = { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                         { "outer-border", "L20 T40" }, { "width", "60" },          { "height", "20" } };
    controlAll.insert(controlAll.end(), controlAttrs.begin(), controlAttrs.end());
    std::vector<CNode> children = { { "ui:ui-param", "ui-param", { { "bridge", bridgePath.c_str() } }, {} },
                                    { "ui:value-list-manual", "active-audio-groups", {}, items } };
    children.insert(children.end(), extraChildren.begin(), extraChildren.end());
    // The controller is added after the siblings that its "^ui-param" and "^active-audio-groups"
    // attributes name.
    children.push_back({ "ui:ui-param-controller", "ui-param-controller", controllerAll, {} });

    CObject* window = editor->root->findObjectByPath(CString("ui.main-window"));
    CObject* made = nullptr;
    EXPECT_EQ(messageOf(buildNode(*window, { controlTag, name, controlAll, children }, &made)), "");
    // Layout runs before returning so the control has its geometry; the cast gives null if nothing
    // was built or it is no CView.
    editor->layOut();
    return dynamic_cast<CView*>(made);
}

CUIParamController* CParamControlTest::controller(const char* control)
{
    return editor->find<CUIParamController>((std::string("ui.main-window.") + control + ".ui-param-controller").c_str());
}

CUIParam* CParamControlTest::proxy(const char* control)
{
    return editor->find<CUIParam>((std::string("ui.main-window.") + control + ".ui-param").c_str());
}

void CParamControlTest::mouseAt(double x, double y)
{
    CHIDState& hid = editor->find<CWindowSharedData>("ui.window-shared-data")->getHIDState();
    hid.referenceX = x;
    hid.referenceY = y;
}

void CParamControlTest::mouseBy(double dx, double dy)
{
    const CHIDState& hid = editor->find<CWindowSharedData>("ui.window-shared-data")->getHIDState();
    // Moves relative to the last reference point, so successive calls add up.
    mouseAt(hid.referenceX + dx, hid.referenceY + dy);
}

double CParamControlTest::dragFactor() { return editor->find<CGlobalSettings>("ui.global-settings")->getDragFactor(); }

// Reads the first value of index 0 for the given group.
double CParamControlTest::norm(const char* control, std::int32_t group) { return proxy(control)->getNormValue(0, group)[0]; }

void CParamControlTest::setNorm(const char* control, double value, std::int32_t group)
{
    // The write is bracketed by beginChange and endChange, then the link is polled as addBridge
    // does after building.
    proxy(control)->beginChange(false, -1, nullptr, false);
    proxy(control)->setNormValue(0, group, valuesOf(value));
    proxy(control)->endChange(false);
    editor->pollLink();
}

} // namespace zel::test
