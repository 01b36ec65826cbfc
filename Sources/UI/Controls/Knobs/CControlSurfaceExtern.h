#pragma once

#include "Audio/CountedArray.h"
#include "UI/Views/View.h"

#include <cstdint>

namespace zel {

class CUIParam;

// "ui:control-surface-extern": a control surface outside the editor's own controls, which
// parameter controllers that name it in "control-surface" defer to. Its integer "update-fps"
// paces their writes during drags in place of their own rate, and it may hold elements out of
// scale drags: this one holds out those listed in "scale-fixed-elements" (element indices
// separated by blanks), whatever the parameter. Draws nothing. Main thread only.
class CControlSurfaceExtern : public CView {
public:
    static CObject* create() { return new CControlSurfaceExtern(); }

    [[nodiscard]] CError* init() override;
    bool prepare() override { return true; }

    // Whether a scale drag on the proxy's parameter moves the element.
    virtual bool takesPartInScale(CUIParam& param, std::int32_t element);

private:
    CCountedArray<std::int32_t> fixedElements;
};

} // namespace zel
