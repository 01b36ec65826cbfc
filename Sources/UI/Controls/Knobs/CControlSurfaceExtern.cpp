/*
 * Turns the blank-separated "scale-fixed-elements" into a list at init and answers whether an
 * element joins a scale drag by looking it up there.
 */
#include "UI/Controls/Knobs/CControlSurfaceExtern.h"

namespace zel {

CError* CControlSurfaceExtern::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    CStringArray parts;
    getAttrString("scale-fixed-elements").split(parts, ' ', true, true);
    // Cleared first so that a second init does not add the elements twice.
    fixedElements.clear();
    for (const CString& part : parts) {
        // A part that is not a number holds nothing out, rather than element 0.
        bool isNumber = false;
        const std::int32_t element = part.toInt(0, &isNumber);
        if (isNumber && !fixedElements.add(element))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CControlSurfaceExtern_init_OutOfMemory No memory for the fixed elements.");
    }
    return nullptr;
}

bool CControlSurfaceExtern::takesPartInScale(CUIParam&, std::int32_t element)
{
    // A linear scan; the parameter plays no part in the answer.
    for (std::int32_t i = 0; i < fixedElements.count(); ++i) {
        if (fixedElements[i] == element)
            return false;
    }
    return true;
}

} // namespace zel
