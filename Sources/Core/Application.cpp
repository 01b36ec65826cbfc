#include "Core/Application.h"

#include "Core/Error.h"
#include "Core/EventHub.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/Object.h"
#include "Core/ResourceReader.h"
#include "Core/TreeMap.h"
#include "Core/ZelMemAllocator.h"

#include <atomic>
#include <mutex>

namespace zel {

namespace {

struct CRootContextRegistry {
    std::recursive_mutex mutex;
    CTreeMap<std::int32_t, CRootContext*> contexts;
    std::int32_t lastId = 0;
};

CProcessGlobal<CRootContextRegistry> rootContextRegistry;
// Written by the start and by a root that loads the shared data again; read by every tree.
constinit std::atomic<CObject*> sharedRoot { nullptr };

constexpr const char* kSharedDataName = "SharedData.xml";
// Guards a load of the shared data after the start could not load it; set while one is due.
constinit std::mutex sharedDataRetryMutex;
constinit bool sharedDataRetryDue = false;

constexpr const char* kCreatorsRefused =
    "Parts of the plug-in could not be registered at its start; what is built of them later fails.";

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

CObject* getSharedRoot() noexcept { return sharedRoot.load(std::memory_order_acquire); }

CError* ensureSharedData()
{
    std::lock_guard hold(sharedDataRetryMutex);
    if (!sharedDataRetryDue || getSharedRoot())
        return nullptr;
    if (CError* error = CApplication::initSharedObject(kSharedDataName))
        return addError(error, ZEL_HERE);
    sharedDataRetryDue = false;
    return nullptr;
}

void releaseSharedObject() noexcept
{
    if (CObject* root = sharedRoot.exchange(nullptr, std::memory_order_acq_rel))
        root->release();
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

    for (const CCreatorTableRecord* table : creatorTables)
        showErrorMessage(kCreatorsRefused, registerCreators(table));
    if (resources)
        registerResources(resources);

    // Without its shared data the plug-in can offer the host nothing; the host's next request
    // loads it again, as memory may be back by then.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    if (CError* error = initSharedObject(kSharedDataName)) {
        sharedDataRetryDue = true;
        showErrorMessage(CZelMemAllocator::failedAllocationCount() != failedAllocations
                             ? "The plug-in could not load its shared data at its start: memory ran out. It loads "
                               "it again when the host next asks for the plug-in."
                             : "The plug-in could not load its shared data at its start. It tries again when the host "
                               "next asks for the plug-in.",
                         error);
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
    // The first refusal is returned with the count of the later ones, which memory running out
    // makes many.
    CError* firstError = nullptr;
    std::int32_t laterRefusals = 0;
    for (const CCreatorTableRecord* record = table; record->create; ++record) {
        // A class whose tables lack an entry for want of memory is not registered.
        const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
        ClassInfo* info = allocClassInfo();
        if (info && record->initClassInfo)
            record->initClassInfo(*info);
        CError* error = info && CZelMemAllocator::failedAllocationCount() == failedAllocations
                            ? CObject::registerCreator(record->tag, record->create, info)
                            : addError(nullptr, ZEL_HERE, emptyString,
                                       "@zelstr_CApplication_registerCreators_NoMemory No memory for the class of '%1'.",
                                       CString(record->tag));
        if (error && !firstError) {
            firstError = addError(error, ZEL_HERE);
        } else if (error) {
            destroyError(error);
            ++laterRefusals;
        }
    }
    if (laterRefusals > 0)
        firstError = addError(firstError, ZEL_HERE, emptyString,
                              "@zelstr_CApplication_registerCreators_More Refused after it as well: %1 classes of the table.",
                              decimal(laterRefusals));
    return firstError;
}

CError* CApplication::initSharedObject(const CString& name)
{
    if (getSharedRoot())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CApplication_initSharedObject Shared object already exists.");
    CObject* root = new CObject();
    if (!root)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CApplication_initSharedObject_NoMemory Not enough memory for the shared object.");
    // Stored before anything loads, so that the objects being built find the shared tree. A
    // tree that did not load whole, also for an allocation that a layer below absorbed, is not
    // kept: no instance is built on a part of it.
    sharedRoot.store(root, std::memory_order_release);
    root->initRoot(nullptr);
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    CError* error = name.isEmpty() ? runRootPasses(*root) : root->loadXMLData(name, true);
    if (!error && CZelMemAllocator::failedAllocationCount() != failedAllocations)
        error = addError(nullptr, ZEL_HERE, emptyString,
                         "@zelstr_CApplication_initSharedObject_Incomplete Memory ran out while the shared data was loaded.");
    if (error) {
        releaseSharedObject();
        return addError(error, ZEL_HERE);
    }
    return nullptr;
}

CError* CApplication::initRootObject(CObject*& out, const CString& name)
{
    if (CError* error = ensureSharedData())
        return addError(error, ZEL_HERE);
    if (!getSharedRoot())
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
