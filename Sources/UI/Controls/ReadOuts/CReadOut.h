#pragma once

#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Text/CTextView.h"

#include <cstdint>

namespace zel {

class CUIParam;
class CUIParamController;

// "ui:readout": a text view that shows one element of a parameter as its converter's text and
// writes the text the user accepts back to it, as one undo entry and only when it differs from
// what is shown. It makes its own children from run-time templates: the proxy "ui-param"
// ("bridge" or "shared-attribute"), an optional fallback proxy "ui-param-def" whose text shows
// while the main one gives none ("bridge-def"), and an optional "ui-param-controller" that
// turns wheel turns and (unless "is-ui-param-controller-drag-disabled") drags into values.
// Disabled while it has no element (-1) or its proxy is inactive. Main thread only.
class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CReadOut(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& params) override;
    bool takesPresses() const override { return true; }
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseWheel(CAttrMap& params) override;
    // An accepted edit: the parameter gets the edited text, the view shows the parameter's.
    [[nodiscard]] CError* onTextChanged() override;
    // A read-only readout is edited through its edit box: a paste stands for the clipboard's
    // first line typed there and accepted. An empty one, or the text shown, changes nothing.
    [[nodiscard]] CError* onPaste() override;

    // CUIParamUpdateHandler: the proxies are told apart by their names.
    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CError* onUIParamValues(CUIParam* param, std::int32_t elementOffset,
                                          std::int32_t elementCount) override;

    [[nodiscard]] virtual CError* attrElement(CAttrValue& value);

    // Lost before the proxy exists; the same index again does nothing.
    [[nodiscard]] CError* setElement(std::int32_t index);
    [[nodiscard]] CError* updateDisabledState();

    std::int32_t getElement() const noexcept { return element; }
    CUIParam* getParam() const noexcept { return uiParam; }
    CUIParam* getDefaultParam() const noexcept { return uiParamDef; }
    CUIParamController* getController() const noexcept { return controller; }

private:
    [[nodiscard]] CError* createChildren();
    void followActivity(CUIParam* param);
    CString firstParagraphText();
    bool reachesController() const noexcept { return controller && !isDragDisabled; }

    CString displayText;
    std::int32_t element = -1;
    bool isSharedAttribute = false;
    bool isDragDisabled = false;
    CUIParam* uiParam = nullptr;               // children of the readout, owned by the tree
    CUIParam* uiParamDef = nullptr;
    CUIParamController* controller = nullptr;
};

} // namespace zel
