#pragma once

#include "UI/Controls/Buttons/CButton.h"

namespace zel {

class CPluginControl;

// "ui:button-ab": the A/B comparison button. The plug-in keeps two whole states, A (the
// current program) and B (the shadow preset); a click swaps them through "on-ab" of the
// plug-in control "ui.plugin-control" and writes the A/B parameter (proxy
// ".ui-param-ab-state", plain 0 for A and 1 for B) without a gesture. The button shows the
// current state with its view state "b-state" (also on the copy button of
// "copy-button-path") and the colours of its labels ".labels.a" and ".labels.b"; a change of
// the A/B parameter from elsewhere only updates that display. While the plug-in control
// does not listen to a registry nothing would be swapped: the button shows disabled.
class CButtonAB : public CButton {
public:
    static CObject* create() { return new CButtonAB(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;
    [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdateInfo& info) override;
    [[nodiscard]] CError* onPushedChanged(bool pushed) override;

    // Event "copy-button-ready": a copy button made after this one shows the state too.
    [[nodiscard]] virtual CError* onCopyButtonReady();

    bool isStateA() const noexcept { return stateA; }

protected:
    bool isUsable() override;

private:
    [[nodiscard]] CError* setABState(bool a, bool send);

    bool stateA = true;
    CView* labels = nullptr;
    CView* labelA = nullptr;
    CView* labelB = nullptr;
    CPluginControl* pluginControl = nullptr;
    std::int32_t abSlot = -1;
    CTarget<CButton*> copyButton;
};

} // namespace zel
