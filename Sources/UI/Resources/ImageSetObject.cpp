/*
 * Holds the image set loaded from an object's "file" attribute, and lets views find images by
 * object path and range name. attrFile builds and loads a new set and swaps it in only after
 * success. It keeps the old set alive in replacedSets for the life of the object. findImage
 * resolves the path from the shared root and reads the set held by that object.
 */
#include "UI/Resources/ImageSetObject.h"

#include "Core/Application.h"
#include "Core/Error.h"

namespace zel {

CImageSetObject::~CImageSetObject() { delete imageSet; }

CObject* CImageSetObject::create() { return new CImageSetObject(); }

void CImageSetObject::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "file", CImageSetObject, attrFile);
}

CError* CImageSetObject::attrFile(CAttrValue& value)
{
    if (isReadOnly())
        return nullptr;
    const CString name = value.getString();
    if (name.isEmpty())
        return nullptr;
    // Room to keep the set held now is made first, so that a loaded set is never dropped.
    CImageSet* loaded = new CImageSet;
    if (!loaded || !replacedSets.growToAtLeast(replacedSets.count() + 1)) {
        delete loaded;
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CImageSetObject_attrFile_OutOfMemory Unable to allocate an image set.");
    }
    if (CError* e = loaded->loadFromResource(name)) {
        delete loaded;
        return addError(e, ZEL_HERE, getFullName());
    }
    // The earlier set moves into replacedSets and is not deleted, since the room for it was
    // reserved before loading.
    if (imageSet)
        replacedSets.adopt(imageSet);
    imageSet = loaded;
    return nullptr;
}

CImage* CImageSetObject::findImage(const CString& path, const CString& rangeName, bool useFallback)
{
    CObject* root = getSharedRoot();
    // A path that names no object, or an object of another class, gives null, as does an object
    // with no set loaded.
    auto* object = root ? dynamic_cast<CImageSetObject*>(root->findObjectByPath(path)) : nullptr;
    if (!object || !object->imageSet)
        return nullptr;
    const CImageSet& set = *object->imageSet;
    if (CImage* image = set.getImage(set.findRange(rangeName)))
        return image;
    return useFallback ? set.getImage(0) : nullptr;
}

} // namespace zel
