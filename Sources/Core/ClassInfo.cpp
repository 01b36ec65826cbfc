#include "Core/ClassInfo.h"

#include "Core/Array.h"
#include "Core/Globals.h"
#include "Core/Object.h"

namespace zel {

namespace {

CProcessGlobal<ClassInfo> objectInfo;             // CObject's own: plain objects and roots
CProcessGlobal<CPtrArray<ClassInfo>> classInfoList; // one per registration, kept until exit
CProcessGlobal<CTreeMap<CString, CCreatorRecord>> creatorRegistry;

} // namespace

ClassInfo* allocClassInfo() { return classInfoList.get().add(); }

void createObjectClassInfo() { objectInfo.create(); }
void releaseObjectClassInfo() noexcept { objectInfo.destroy(); }
ClassInfo& objectClassInfo() noexcept { return objectInfo.get(); }
void createClassInfoList() { classInfoList.create(); }
void releaseClassInfoList() noexcept { classInfoList.destroy(); }

void createCreatorRegistry() { creatorRegistry.create(); }
void releaseCreatorRegistry() noexcept { creatorRegistry.destroy(); }

CError* CObject::registerCreator(const CString& classTag, CreateFunction create, ClassInfo* info)
{
    auto& registry = creatorRegistry.get();
    if (registry.find(classTag))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CObject_registerCreator Creator for '%1' has already been registered.", classTag);
    if (!registry.set(classTag, CCreatorRecord { create, info }))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CObject_registerCreator_NoMemory No memory to register the class '%1'.", classTag);
    return nullptr;
}

const CCreatorRecord* CObject::findCreator(const CString& classTag)
{
    auto* node = creatorRegistry.get().find(classTag);
    return node ? &node->value : nullptr;
}

void CObject::initClassInfo(ClassInfo& info)
{
    ZEL_EVENT_HANDLER_PARAMS(info, "release-child-bridged", CObject, onReleaseChildBridged);
}

CObject* CObject::createPlain() { return new CObject(); }

} // namespace zel
