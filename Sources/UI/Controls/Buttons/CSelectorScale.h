#pragma once

#include "Core/Target.h"
#include "UI/Views/View.h"

namespace zel {

class CSharedAttribute;

// The editor's size choice (class tag "ui:selector-scale"): its drop-down button
// ("dropdown-button-path") shows "scale" as a percentage and selects the matching entry of
// the child value list ".ui-scale-titles" (entries "label;factor"); "select-scale" with the
// chosen entry's "text" stores the factor with four decimals in "shared-attribute" and, when
// the host gives the editor no scale of its own ("VisualScale" 0), has every window lay
// itself out again around the change. "shared-attribute2" must resolve for a choice to be
// applied. Main thread only.
class CSelectorScale : public CView {
public:
    static CObject* create() { return new CSelectorScale(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* initChilds() override;

    [[nodiscard]] virtual CError* attrScale(CAttrValue& value);
    [[nodiscard]] virtual CError* attrScale2(CAttrValue& value);
    [[nodiscard]] virtual CError* attrScaleUsesr(CAttrValue& value);
    [[nodiscard]] virtual CError* onSelectScale(CAttrMap& params);

    [[nodiscard]] CError* updateButton();
    // A factor that is not a positive number is ignored: a stored scale of 0 would size the
    // window to nothing.
    [[nodiscard]] CError* applyScale(double scale);

    // The percentage shown for a factor: "1.25" gives "125%".
    static CString percentText(double scale);
    // The stored form of a factor: four decimals, "1.5" gives "1.5000".
    static CString storedText(double scale);

private:
    // Raises "update-window-scale" with the mode on every window of the editor.
    [[nodiscard]] CError* notifyWindows(std::int32_t mode);

    CTarget<CObject*> dropdownButton;
    CTarget<CSharedAttribute*> sharedAttr;
    CTarget<CSharedAttribute*> sharedAttr2;
};

} // namespace zel
