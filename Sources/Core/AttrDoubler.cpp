/*
 * Checks the targets once in init and copies values out in the "value" handler. init runs the base
 * init, splits "target" into paths, checks that each path resolves, and keeps the paths and the
 * "attr" name. attrValue resolves each path again and sets that attribute from the value's text.
 */
#include "Core/AttrDoubler.h"

#include "Core/Error.h"

namespace zel {

CObject* CAttrDoubler::create() { return new CAttrDoubler(); }

void CAttrDoubler::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "value", CAttrDoubler, attrValue);
}

CError* CAttrDoubler::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());

    CStringArray paths;
    getAttrString("target").split(paths, ' ', true, true);
    if (paths.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAttrDoubler_init_NoTargets No target objects specified.");
    for (const CString& path : paths) {
        if (!findObjectByPath(path))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", path);
        targets.add(path);
    }
    attrName = getAttrString("attr");
    return nullptr;
}

CError* CAttrDoubler::attrValue(CAttrValue& value)
{
    const CString text = value.getString(); // a target's handler may store this value again
    for (const CString& path : targets) {
        CObject* target = findObjectByPath(path);
        // A target that has gone since init is skipped.
        if (!target)
            continue;
        // The first target that fails stops the copy, and the later targets keep their old value.
        if (CError* error = target->setAttrString(attrName, text, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

} // namespace zel
