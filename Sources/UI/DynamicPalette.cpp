/*
 * Answers every colour name with one default colour whose ramp init builds, logging each requested
 * name as not found; getColor never returns null.
 */
#include "UI/DynamicPalette.h"

#include "Core/Log.h"

namespace zel {

CError* CDynamicPalette::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE);
    defaultColor.buildRamp(69, 69, 69, 0.5, 1.0, 0.0);
    return nullptr;
}

CColor* CDynamicPalette::getColor(const CString& name, double)
{
    const CString message = CString::concat(CString::concat("Color not found: '", name.toNarrow()), "'");
    logObjectLine(message.text(), getFullName());
    return &defaultColor;
}

} // namespace zel
