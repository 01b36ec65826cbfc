/*
 * Binds an attribute of the object to a string record of an app data store and keeps the two in
 * step. init picks the store and record, ties the listener to them and sets the attribute once
 * from the record. After that, a write through storeValue makes the listener, on the writing
 * thread, post "update". onUpdate then reads the record again and sets the attribute on the
 * object's own thread.
 */
#include "Core/SharedAttribute.h"

#include "Core/Error.h"

namespace zel {

// The listener gets this object as its owner, and update uses it to post the event.
CSharedAttribute::CSharedAttribute() : listener(this) {}

CSharedAttribute::~CSharedAttribute()
{
    // Before the listener's own part goes, so that a write on another thread cannot reach a
    // half-destroyed listener.
    listener.setNotifier(nullptr);
}

CObject* CSharedAttribute::create() { return new CSharedAttribute(); }

void CSharedAttribute::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    // onUpdate becomes the handler of "update", the event the listener posts.
    ZEL_EVENT_HANDLER(info, "update", CSharedAttribute, onUpdate);
}

CError* CSharedAttribute::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());

    // Any other value fails init and leaves store null, so onUpdate and storeValue then do
    // nothing.
    const CString& storageType = getAttrString("storage-type");
    if (storageType == "local")
        store = &appDataLocal;
    else if (storageType == "group")
        store = &appDataGroup;
    else if (storageType == "global")
        store = &appDataGlobal;
    else
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CSharedAttribute_init_InvalidStorageType Invalid storage type \"%1\" specified.",
                        storageType);

    attribute = getAttrString("attribute");
    if (attribute.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
    dataName = getAttrString("data-name");
    // Without "data-name", the object's short name is the record name.
    if (dataName.isEmpty())
        dataName = getShortName();
    defaultValue = getAttrString("def-value");

    // The listener is tied to the store and record before the first read, so the attribute starts
    // from the record in force.
    listener.setStore(store, dataName);
    // The first value is set directly during init, not through a posted update.
    if (CError* error = onUpdate())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CSharedAttribute::detachListeners()
{
    // Stops hearing writes before the base class detaches the rest.
    listener.setNotifier(nullptr);
    CObject::detachListeners();
}

CError* CSharedAttribute::onUpdate()
{
    // Store is null when init stopped before picking one.
    if (!store)
        return nullptr;
    // The record is stored data, perhaps from a file anyone could edit: its braces are text,
    // not references to resolve.
    const CString value = readAppDataString(*store, dataName, defaultValue);
    if (CError* error = setAttrStringVerbatim(attribute, value, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSharedAttribute::storeValue(const CString& text)
{
    // Null is returned even without a store; nothing is written then.
    if (store)
        writeAppDataString(*store, dataName, text, this);
    return nullptr;
}

void CSharedAttribute::CSharedAttributeListener::update(const CUpdateMessage*)
{
    // The event carries no parameters, because onUpdate reads the record itself.
    CAttrMap params;
    // This runs on the writing thread. Posting by the owner's fixed full name makes the handler
    // run on the owner's own thread.
    owner->postBridgedEvent(owner->getFixedFullName(), "update", params);
}

} // namespace zel
