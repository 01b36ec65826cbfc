// The library's start-up and shut-down: every process-wide object of every subsystem is
// built here, in one fixed order, and each one's exit handler is registered right after it,
// so that exit handlers undo the start-up in reverse. Later steps rely on earlier ones: the
// allocator's teardown is registered before everything that frees pooled memory, the build
// information exists before the application looks for the bundle, and the registries exist
// before the application fills them.

#include "Core/ModuleInit.h"

#include "Audio/AudioParamData.h"
#include "Audio/AudioVizSlotManager.h"
#include "Audio/Processes/FftPlanCache.h"
#include "Core/AppData.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/Object.h"
#include "Core/Profiler.h"
#include "Core/ResourceReader.h"
#include "Core/System.h"
#include "Core/Thread.h"
#include "Core/UpdateNotifier.h"
#include "Core/WorkerThreadPool.h"
#include "Core/ZelMemAllocator.h"
#include "CpuDispatch.h"
#include "UI/UIEventBridge.h"
#include "UI/WindowGlobals.h"

#include <cxxabi.h>

extern "C" void* __dso_handle; // this library's handle, from the C runtime's start files

namespace zel {

CApplication* theApplication = nullptr;

namespace {

// The loader runs the library's destructors at dlclose before the library's exit handlers,
// but at process exit only after every exit handler. So a handler that finds this set runs
// because the library is unloaded, with no thread of the host inside it any more.
bool unloading = false;

[[gnu::destructor]] void markUnloading() { unloading = true; }

// An exit handler of this library: it runs when the library is unloaded, or at process exit
// when the library is part of the program. std::atexit means the same, but a runtime may
// take it over and hold every handler until process exit (ThreadSanitizer does), when an
// unloaded library's code is gone: registering with the library's own handle keeps the
// handler tied to the library.
void atLibraryExit(void (*handler)())
{
    abi::__cxa_atexit([](void* registered) { reinterpret_cast<void (*)()>(registered)(); },
                      reinterpret_cast<void*>(handler), &__dso_handle);
}

// Registers a teardown that runs only when the library is unloaded.
template <auto teardown>
void atUnload()
{
    atLibraryExit([] {
        if (unloading)
            teardown();
    });
}

void releaseProcessSeed() noexcept { releaseSeed(processSeed); }

void finalizeApplication()
{
    if (CApplication* application = theApplication) {
        theApplication = nullptr;
        application->finalize();
    }
}

} // namespace

void initModuleGlobals()
{
    initStartTime();
    seedRandom(processSeed);
    atUnload<releaseProcessSeed>();
    // The log mutex is statically initialised and outlives every exit handler, and the
    // allocator's pools are ready at compile time: only the pools' teardown is registered.
    atUnload<CZelMemAllocator::releasePools>();
    clearBenchTimers();
    atLibraryExit(reportBenchTimers);
    initCpuCount();
    createEmptyString();
    atUnload<destroyEmptyString>();
    createBuildInfo();
    atUnload<destroyBuildInfo>();
    createBundlePaths();
    atUnload<destroyBundlePaths>();
    createAuthorCredit();
    atUnload<destroyAuthorCredit>();
    createThreadNameMap();
    atUnload<destroyThreadNameMap>();
    createIdleThreadList();
    atUnload<destroyIdleThreadList>();
    createNotifierRegistry();
    atUnload<destroyNotifierRegistry>();
    createResourceMap();
    atUnload<destroyResourceMap>();
    createAppDataStores("Zelmora", "Audio Plug-Ins", "Plinkar");
    atUnload<destroyAppDataStores>();
    // The shared root pointer is null until the application creates the tree.
    atUnload<releaseSharedObject>();
    createObjectClassInfo();
    atUnload<releaseObjectClassInfo>();
    createCreatorRegistry();
    atUnload<releaseCreatorRegistry>();
    createRootContextRegistry();
    atUnload<releaseRootContextRegistry>();
    createClassInfoList();
    atUnload<releaseClassInfoList>();
    createVizSlotTable();
    atUnload<destroyVizSlotTable>();
    createEmptyRawData();
    atUnload<destroyEmptyRawData>();
    createWindowGlobals();
    atUnload<destroyWindowGlobals>();
    createEventBridgeRegistry();
    atUnload<destroyEventBridgeRegistry>();
    createFftPlanCache();
    atUnload<destroyFftPlanCache>();
}

CError* startApplication(std::span<const CCreatorTableRecord* const> creatorTables, const CResourceRecord* resources)
{
    realfft::initCpuDispatch();
    CSystem::initBundlePath();

    theApplication = new CApplication();
    if (!theApplication)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_startApplication_NoMemory Not enough memory to start the application.");
    if (CError* error = theApplication->init(creatorTables, resources)) {
        finalizeApplication();
        releaseSharedObject();
        return addError(error, ZEL_HERE);
    }
    return nullptr;
}

void moduleInit(std::span<const CCreatorTableRecord* const> creatorTables, const CResourceRecord* resources)
{
    initModuleGlobals();
    if (CError* error = startApplication(creatorTables, resources))
        showErrorMessage(error);
    atLibraryExit(finalizeApplication);
}

} // namespace zel
