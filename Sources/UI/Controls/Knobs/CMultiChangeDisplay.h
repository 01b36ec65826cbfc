#pragma once

#include "Core/StringArray.h"
#include "Core/Target.h"
#include "UI/Controls/Pictures/CFrame.h"

namespace zel {

class CUIParamController;

// "ui:multichange-display": the framed overlay a knob or slider shows while it is dragged
// with Alt on a parameter with channel groups. While shown it has the control's parameter
// controller move the element in every active group, and lists per active group the group's
// label and the element's value there, one item each (from "multichange-item-tag") in its
// child ".items". It is centred over its owner, inside the window. Main thread only.
class CMultiChangeDisplay : public CFrame {
public:
    static CObject* create() { return new CMultiChangeDisplay(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;

    [[nodiscard]] CError* setShown(bool show);
    [[nodiscard]] CError* updateItems();
    // The label and value text of the element in each group that "active-audio-groups" names.
    [[nodiscard]] CError* collectGroupValues(CStringArray& labels, CStringArray& values);

    bool isShownNow() const noexcept { return isShown; }

private:
    // Surplus items go at once, each by its own identity: they all share the name "item".
    [[nodiscard]] CError* dropSurplusItems(CView& items, std::int32_t keep);
    [[nodiscard]] CError* placeOverOwner(CView& ownerView);

    std::int32_t element = 0;
    bool isShown = false;
    double offsetY = 0.0;
    CTarget<CView*> owner;
    CTarget<CUIParamController*> controller;
};

} // namespace zel
