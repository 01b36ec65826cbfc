#pragma once

// Typed lookups and child creation of CObject: one-shot operations that check the class of
// what they find or make and report every failure as an error naming the attribute, path,
// tag or name involved. Included by Core/Object.h.

#include "Core/Object.h"

#include <type_traits>

namespace zel {

namespace detail {

// The run-time class test: a checked down- or cross-cast; none for CObject itself.
template <typename T>
T* castObject(CObject* object)
{
    if constexpr (std::is_same_v<T, CObject>)
        return object;
    else
        return dynamic_cast<T*>(object);
}

} // namespace detail

template <typename T>
CError* CObject::findObjectByAttr(T*& out, const CString& attrName, bool required)
{
    const CString path = getAttrString(attrName);
    if (path.isEmpty()) {
        out = nullptr;
        if (!required)
            return nullptr;
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty at %2.",
                        attrName, getFullName());
    }
    CObject* found = findObjectByPath(path);
    if (!found)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent object '%2' ('%3') at %4.",
                        attrName, path, getAbsolutePath(path), getFullName());
    out = detail::castObject<T>(found);
    if (out)
        return nullptr;
    return addError(nullptr, ZEL_HERE, getFullName(),
                    "@zelstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') of incompatible type at %4.",
                    attrName, path, getAbsolutePath(path), getFullName());
}

template <typename T>
CError* CObject::findObjectChecked(T*& out, const CString& path)
{
    CObject* found = findObjectByPath(path);
    if (!found)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2') at %3.", path,
                        getAbsolutePath(path), getFullName());
    out = detail::castObject<T>(found);
    if (out)
        return nullptr;
    return addError(nullptr, ZEL_HERE, getFullName(),
                    "@zelstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2') at %3.", path,
                    getAbsolutePath(path), getFullName());
}

template <typename T>
CError* CObject::createChild(T*& out, const CString& childTag, const CString& name, bool requireTemplate,
                             const CAttrMap* childInitAttrs, const CAttrMap* childAttrs)
{
    out = nullptr;
    if (requireTemplate && !hasTemplate(childTag))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.", childTag);

    CObject* child = nullptr;
    if (CError* error = addChild(child, childTag, name, true))
        return addError(error, ZEL_HERE, getFullName());

    T* typed = child ? detail::castObject<T>(child) : nullptr;
    if (!typed) {
        if (child)
            child->release();
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag '%1', child name '%2').",
                        childTag, name);
    }
    out = typed;

    if (childAttrs) {
        if (CError* error = child->applyAttrs(*childAttrs, false))
            return addError(error, ZEL_HERE, getFullName());
    }

    // The initial attributes belong to the caller, who may drop them once this returns.
    child->initAttrs = childInitAttrs;
    CError* error = child->init();
    child->initAttrs = nullptr;
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = child->initPost())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = child->initChilds())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
