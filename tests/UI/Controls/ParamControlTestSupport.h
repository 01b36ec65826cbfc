#pragma once

// What the tests of the parameter controls share: the product's editor description beside a
// product instance, with a control of their own in the main window (a view, its proxy on a
// parameter of the instance, a value list of active groups and a parameter controller), and
// a scripted mouse that moves the reference position the drag tracker reads.

#include "UI/Controls/Knobs/CUIParamController.h"
#include "UI/Meters/MeterTestSupport.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/WindowSharedData.h"

#include <deque>
#include <memory>
#include <string>

namespace zel::test {

// The product's hardness parameter, which the control tests drive.
inline constexpr const char* kHardness = "modPlinkar.hardness";

// "test:param-owner": the plainest parameter control, a view that owns a proxy.
class CParamOwnerView : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CParamOwnerView(); }
};

class CParamControlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A bridge "ui.<control>-bridge" on the parameter (below "plugin.modMain."), its
    // description arrived; returns its path.
    const std::string& addBridge(const char* control, const char* param);
    // A control "<name>" on the parameter (below "plugin.modMain.") with the controller's
    // extra attributes; the active-group list names the given groups ("G<n>;<n>").
    CView* addControl(const char* name, const char* param, const Attrs& controllerAttrs,
                      const std::vector<std::int32_t>& activeGroups = {}, const char* controlTag = "test:param-owner",
                      const Attrs& controlAttrs = {}, std::vector<CNode> extraChildren = {});
    CUIParamController* controller(const char* control);
    CUIParam* proxy(const char* control);

    // The mouse at window pixel (x, y), as the window's input would leave it.
    void mouseAt(double x, double y);
    // The mouse moved by (dx, dy) pixels from where it is (the drag tracker may have wrapped it).
    void mouseBy(double dx, double dy);
    // The global drag factor of the settings.
    double dragFactor();
    // Normalised value of element 0 in a group of the control's parameter.
    double norm(const char* control, std::int32_t group = -1);
    void setNorm(const char* control, double value, std::int32_t group = -1);

    CLinkedInstance instance;
    std::unique_ptr<CProductEditorTree> editor;
    std::deque<std::string> texts; // attribute texts of the built nodes
};

} // namespace zel::test
