#pragma once

#include "Core/Object.h"

namespace zel {

class CView;

// "ui:view-color-slot": names one colour slot of its parent view at init: "slot-index" and
// "color", with a "/" in front when "is-color-abs-path" is set.
class CViewColorSlot : public CObject {
public:
    static CObject* create() { return new CViewColorSlot(); }

    [[nodiscard]] CError* init() override;

private:
    CView* view = nullptr;
};

} // namespace zel
