#include "Core/ClassInfo.h"

#include "Core/Application.h"
#include "Core/Array.h"
#include "Core/Globals.h"
#include "Core/Object.h"

#include <cstdlib>

namespace zel {

namespace {

struct CClassInfoList {
    CPtrArray<ClassInfo> infos; // one per registration, kept until exit
    ClassInfo objectInfo;       // CObject's own: plain objects and roots
};

CProcessGlobal<CClassInfoList> classInfoList;
CProcessGlobal<CTreeMap<CString, CCreatorRecord>> creatorRegistry;

} // namespace

ClassInfo* allocClassInfo() { return classInfoList.get().infos.add(); }

void createClassInfoList() { classInfoList.create(); }
void releaseClassInfoList() noexcept { classInfoList.destroy(); }
ClassInfo& objectClassInfo() noexcept { return classInfoList.get().objectInfo; }

void createCreatorRegistry() { creatorRegistry.create(); }
void releaseCreatorRegistry() noexcept { creatorRegistry.destroy(); }

CError* CObject::registerCreator(const CString& classTag, CreateFunction create, ClassInfo* info)
{
    auto& registry = creatorRegistry.get();
    if (registry.find(classTag))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CObject_registerCreator Creator for '%1' has already been registered.", classTag);
    registry[classTag] = CCreatorRecord { create, info };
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

// Until the library has its own start-up unit, the object model's registries are built
// here, after the process globals, and released before them; the shared tree goes first.
[[gnu::constructor(102)]] static void buildObjectModelGlobals()
{
    createClassInfoList();
    std::atexit(releaseClassInfoList);
    createCreatorRegistry();
    std::atexit(releaseCreatorRegistry);
    createRootContextRegistry();
    std::atexit(releaseRootContextRegistry);
    std::atexit(releaseSharedObject);
}

} // namespace zel
