#include "Core/Application.h"

#include "Core/Error.h"
#include "Core/EventHub.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/Object.h"
#include "Core/ResourceReader.h"
#include "Core/TreeMap.h"

#include <mutex>

namespace zel {

namespace {

struct CRootContextRegistry {
    std::recursive_mutex mutex;
    CTreeMap<std::int32_t, CRootContext*> contexts;
    std::int32_t lastId = 0;
};

CProcessGlobal<CRootContextRegistry> rootContextRegistry;
constinit CObject* sharedRoot = nullptr;

// Runs the three passes on a root that has no data set.
[[nodiscard]] CError* runRootPasses(CObject& root)
{
    if (CError* error = root.init())
        return error;
    if (CError* error = root.initPost())
        return error;
    return root.initChilds();
}

} // namespace

void createRootContextRegistry() { rootContextRegistry.create(); }
void releaseRootContextRegistry() noexcept { rootContextRegistry.destroy(); }

CObject* getSharedRoot() noexcept { return sharedRoot; }

void releaseSharedObject() noexcept
{
    if (CObject* root = sharedRoot) {
        sharedRoot = nullptr;
        root->release();
    }
}

CRootContext::CRootContext()
{
    CRootContextRegistry& registry = rootContextRegistry.get();
    std::lock_guard hold(registry.mutex);
    id = std::uint32_t(++registry.lastId);
    // Unregistered for lack of memory, the context hears no broadcast; whoever builds its
    // tree learns of the failure from the allocator.
    (void)registry.contexts.set(std::int32_t(id), this);
}

CRootContext::~CRootContext()
{
    {
        CRootContextRegistry& registry = rootContextRegistry.get();
        std::lock_guard hold(registry.mutex);
        registry.contexts.erase(std::int32_t(id));
    }
    destroySenders();
}

CError* broadcastToRootContext(std::int32_t contextId, const CString& senderPath, const CString& eventName,
                               CAttrMap& params)
{
    CRootContextRegistry& registry = rootContextRegistry.get();
    // Held for the whole broadcast, so that the context cannot go away meanwhile.
    std::lock_guard hold(registry.mutex);
    const auto* entry = registry.contexts.find(contextId);
    if (!entry)
        return nullptr;
    if (CError* error = entry->value->broadcastEvent(senderPath, eventName, params, true))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CApplication::init(std::span<const CCreatorTableRecord* const> creatorTables, const CResourceRecord* resources)
{
    logLine("Initializing application...", true);
    CObject::initClassInfo(objectClassInfo());

    for (const CCreatorTableRecord* table : creatorTables) {
        if (CError* error = registerCreators(table)) {
            logErrors(*error);
            destroyError(error);
        }
    }
    if (resources)
        registerResources(resources);

    if (CError* error = initSharedObject("SharedData.xml")) {
        logErrors(*error);
        destroyError(error);
    }
    return nullptr;
}

void CApplication::finalize()
{
    logLine("Finalizing application...", true);
    delete this;
}

CError* CApplication::registerCreators(const CCreatorTableRecord* table)
{
    // A repeated tag costs only its own class: the rest of the table is still registered.
    // The first refusal is returned, any later one logged.
    CError* firstError = nullptr;
    for (const CCreatorTableRecord* record = table; record->create; ++record) {
        ClassInfo* info = allocClassInfo();
        if (record->initClassInfo)
            record->initClassInfo(*info);
        CError* error = CObject::registerCreator(record->tag, record->create, info);
        if (error && !firstError) {
            firstError = addError(error, ZEL_HERE);
        } else if (error) {
            logErrors(*error);
            destroyError(error);
        }
    }
    return firstError;
}

CError* CApplication::initSharedObject(const CString& name)
{
    if (sharedRoot)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CApplication_initSharedObject Shared object already exists.");
    CObject* root = new CObject();
    if (!root)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CApplication_initSharedObject_NoMemory Not enough memory for the shared object.");
    // Stored before anything loads, so that the objects being built find the shared tree.
    sharedRoot = root;
    root->initRoot(nullptr);
    CError* error = name.isEmpty() ? runRootPasses(*root) : root->loadXMLData(name, true);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CApplication::initRootObject(CObject*& out, const CString& name)
{
    if (!sharedRoot)
        return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CApplication_initRootObject No shared object created.");
    CObject* root = new CObject();
    CRootContext* context = root ? new CRootContext() : nullptr;
    if (!context) {
        delete root;
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CApplication_initRootObject_NoMemory Not enough memory for a root object.");
    }
    root->initRoot(context);
    if (CError* error = name.isEmpty() ? runRootPasses(*root) : root->loadXMLData(name, true)) {
        root->release();
        return addError(error, ZEL_HERE);
    }
    out = root;
    return nullptr;
}

} // namespace zel
