#include "Audio/AudioParamAllocDef.h"

#include "Core/Error.h"

namespace zel {

CObject* CAudioParamAllocDef::create() { return new CAudioParamAllocDef(); }

CError* CAudioParamAllocDef::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    paramName = getAttrString("param-name");
    if (paramName.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    index = getAttrInt("index");
    if (index < 0)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' specified.",
                        paramName, CString::fromInt(index));
    useAllGroups = getAttrBool("use-all-groups");
    useAllElements = getAttrBool("use-all-elements");
    smoothUpdate = getAttrBool("is-smooth-update");
    return nullptr;
}

} // namespace zel
