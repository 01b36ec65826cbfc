#pragma once

#include "UI/Controls/Pictures/CFrame.h"

namespace zel {

// "ui:status-line-controller": the frame of the editor's hint line, which gets out of the
// mouse's way: every entry moves it between the bottom ("placement" "bottom") and the top of
// its parent.
class CStatusLineController : public CFrame {
public:
    static CObject* create() { return new CStatusLineController(); }

    [[nodiscard]] CError* onMouseEnter() override;
};

} // namespace zel
