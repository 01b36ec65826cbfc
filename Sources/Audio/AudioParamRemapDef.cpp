#include "Audio/AudioParamRemapDef.h"

#include "Core/AppData.h"
#include "Core/Error.h"
#include "Core/StringArray.h"

namespace zel {

// --- Remap definitions

CObject* CAudioParamRemapDef::create() { return new CAudioParamRemapDef(); }

CError* CAudioParamRemapDef::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());

    const CString& orig = getAttrString("orig");
    const CString& newName = getAttrString("new");
    if (!orig.isEmpty() && !newName.isEmpty())
        pairs.add(CPair { orig, newName });

    static const CString kContent("content");
    for (std::int32_t c = 0; c < getChildCount(); ++c) {
        const CObject* child = getChild(c);
        if (child->getTag() != kContent)
            continue;
        const CString& text = child->getAttrString("value");
        if (text.isEmpty())
            continue;
        CStringArray items;
        text.split(items, text.find(CString(";")) >= 0 ? ';' : ' ', true, true);
        for (const CString& item : items) {
            CStringArray parts;
            item.split(parts, '=', true, true);
            if (parts.count() != 2)
                return addError(nullptr, ZEL_HERE, getFullName(),
                                "@zelstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' defined.",
                                text);
            pairs.add(CPair { parts[0].trim(), parts[1].trim() });
        }
    }
    if (pairs.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
    return nullptr;
}

// --- Shared storage declarations

CObject* CAudioParamSharedStorage::create() { return new CAudioParamSharedStorage(); }

CError* CAudioParamSharedStorage::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    paramName = getAttrString("param");
    if (paramName.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamSharedStorage_init_InvalidParamName Invalid parameter name specified.");
    dataName = getAttrString("data-name");
    if (dataName.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamSharedStorage_init_InvalidDataName Invalid shared data name specified.");
    const CString& type = getAttrString("storage-type");
    if (type == "local")
        store = &appDataLocal;
    else if (type == "group")
        store = &appDataGroup;
    else if (type == "global")
        store = &appDataGlobal;
    else
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamSharedStorage_init_InvalidStorageType Invalid storage type \"%1\" specified.",
                        type);
    return nullptr;
}

} // namespace zel
