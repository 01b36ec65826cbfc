// CObject: reading and writing attributes, their handlers and the objects linked to them.

#include "Core/Object.h"

#include "Core/Globals.h"

namespace zel {

// --- Reading

const CString& CObject::getAttrString(const char* name) const
{
    const CAttrValue* value = attrs.get(name);
    return value ? value->getString() : emptyString;
}

const CString& CObject::getAttrString(const CString& name) const
{
    const CAttrValue* value = attrs.get(name);
    return value ? value->getString() : emptyString;
}

std::int32_t CObject::getAttrInt(const char* name) const
{
    const CAttrValue* value = attrs.get(name);
    return value ? value->getInt() : 0;
}

bool CObject::getAttrBool(const char* name) const
{
    const CAttrValue* value = attrs.get(name);
    return value && value->getBool();
}

double CObject::getAttrDouble(const char* name) const
{
    const CAttrValue* value = attrs.get(name);
    return value ? value->getDouble() : 0.0;
}

double CObject::getAttrDouble(const CString& name) const
{
    const CAttrValue* value = attrs.get(name);
    return value ? value->getDouble() : 0.0;
}

void* CObject::getAttrPtr(const char* name) const
{
    const CAttrValue* value = attrs.get(name);
    return value ? value->getPtr() : nullptr;
}

const CString& CObject::getFullName() const { return getAttrString("full-name"); }

CString CObject::getShortName() const
{
    const CString& fullName = getFullName();
    const std::int32_t dot = fullName.findLast(".");
    return dot < 0 ? fullName : fullName.mid(dot + 1);
}

// --- Writing

CError* CObject::setAttr(const CString& name, const CAttrValue& value, bool apply)
{
    if (name.isEmpty())
        return nullptr;
    if (value.getType() != AttributeType::String)
        return setAttrVerbatim(name, value, apply);

    // Substitution runs before the entry exists, so that a reference to the attribute's own
    // name ("{}", "{?default}") reaches the ancestors while the object does not hold it yet.
    CString text = value.getString();
    const bool replaced = substituteReferences(text, name);
    CAttrValue* entry = nullptr;
    if (CError* error = attrEntry(name, entry))
        return error;
    if (replaced)
        entry->setFromText(text);
    else
        entry->assign(value);
    CObjectGuard alive(*this);
    if (CError* error = finishSet(name, *entry, apply, alive))
        return alive.isAlive() ? addError(error, ZEL_HERE, getFullName()) : error;
    return nullptr;
}

CError* CObject::setAttrString(const CString& name, const CString& text, bool apply)
{
    if (name.isEmpty())
        return nullptr;
    CString substituted = text;
    substituteReferences(substituted, name);
    return setAttrStringVerbatim(name, substituted, apply);
}

CError* CObject::setAttrVerbatim(const CString& name, const CAttrValue& value, bool apply)
{
    if (name.isEmpty())
        return nullptr;
    CAttrValue* entry = nullptr;
    if (CError* error = attrEntry(name, entry))
        return error;
    entry->assign(value);
    CObjectGuard alive(*this);
    if (CError* error = finishSet(name, *entry, apply, alive))
        return alive.isAlive() ? addError(error, ZEL_HERE, getFullName()) : error;
    return nullptr;
}

CError* CObject::setAttrStringVerbatim(const CString& name, const CString& text, bool apply)
{
    if (name.isEmpty())
        return nullptr;
    CAttrValue* entry = nullptr;
    if (CError* error = attrEntry(name, entry))
        return error;
    entry->setFromText(text);
    CObjectGuard alive(*this);
    if (CError* error = finishSet(name, *entry, apply, alive))
        return alive.isAlive() ? addError(error, ZEL_HERE, getFullName()) : error;
    return nullptr;
}

CError* CObject::attrEntry(const CString& name, CAttrValue*& entry)
{
    CAttrMap::Node* node = attrs.findOrInsert(name);
    if (!node)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_attrEntry_OutOfMemory No memory for the attribute \"%1\".", name);
    entry = &node->value;
    return nullptr;
}

// The part of every set after the store: the handler, then the linked objects. A handler
// may release the object (its guard, which the setter holds, then says so): nobody is left
// to tell.
CError* CObject::finishSet(const CString& name, CAttrValue& entry, bool apply, const CObjectGuard& alive)
{
    if (CError* error = invokeAttrHandler(name, entry, apply))
        return error;
    return alive.isAlive() ? notifyAttrListeners(name, entry) : nullptr;
}

CError* CObject::invokeAttrHandler(const CString& name, CAttrValue& value, bool apply)
{
    if (!(value.flags & CAttrValue::kHandlerKnown)) {
        const auto* node = classAttrHandlers ? classAttrHandlers->find(name) : nullptr;
        value.handler = node ? node->value : nullptr;
        value.flags |= CAttrValue::kHandlerKnown;
    }
    if (!value.handler)
        return nullptr;
    if (apply) {
        if (CError* error = value.handler(*this, value))
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    if (value.flags & CAttrValue::kQueued)
        return nullptr;
    value.pendingNext = pendingHandlers;
    pendingHandlers = &value;
    value.flags |= CAttrValue::kQueued;
    return nullptr;
}

CObject* CObject::nextListenerAfter(std::uint64_t key) const
{
    const CTreeMap<std::uint64_t, CNameList>::Node* best = nullptr;
    for (auto* node = attrListeners.getRoot(); node;) {
        if (node->key > key) {
            best = node;
            node = node->left;
        } else {
            node = node->right;
        }
    }
    return best ? reinterpret_cast<CObject*>(std::uintptr_t(best->key)) : nullptr;
}

CError* CObject::notifyAttrListeners(const CString& name, CAttrValue& value)
{
    // A value already being passed on is not passed on again: a cycle of links (x of A
    // follows x of B and the other way round) ends when it comes back to where it started.
    if (attrListeners.isEmpty() || (value.flags & CAttrValue::kNotifying))
        return nullptr;
    value.flags |= CAttrValue::kNotifying;

    // A listener may detach itself or others while it is told, so the map is searched
    // afresh for the next listener after each call instead of being walked. Identities are
    // addresses, never 0.
    // A listener may also release this object: then the loop ends at once.
    CObjectGuard alive(*this);
    CError* error = nullptr;
    std::uint64_t last = 0;
    while (CObject* listener = nextListenerAfter(last)) {
        last = identity(listener);
        const CNameList& names = attrListeners.find(last)->value;
        if (names.isEmpty()) {
            error = listener->onLinkedAttrChanged(this, name, value);
        } else if (const auto* mapped = names.find(name)) {
            const CString target = mapped->value; // the list may change during the call
            error = listener->onLinkedAttrChanged(this, target, value);
        }
        if (!alive.isAlive())
            return error;
        if (error)
            break;
    }
    value.flags &= std::uint8_t(~CAttrValue::kNotifying);
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CObject::onLinkedAttrChanged(CObject*, const CString& name, const CAttrValue& value)
{
    // The value is stored data: its braces are not references to resolve here.
    if (CError* error = setAttrVerbatim(name, value, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
