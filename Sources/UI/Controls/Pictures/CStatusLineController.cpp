/*
 * On every mouse entry the frame's own handling runs first, then "placement" flips; "bottom"
 * becomes "top", and any other value becomes "bottom".
 */
#include "UI/Controls/Pictures/CStatusLineController.h"

namespace zel {

CError* CStatusLineController::onMouseEnter()
{
    if (CError* error = CFrame::onMouseEnter())
        return addError(error, ZEL_HERE, getFullName());
    const bool atBottom = getAttrString("placement") == "bottom";
    if (CError* error = setAttrString(CString("placement"), CString(atBottom ? "top" : "bottom"), true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
