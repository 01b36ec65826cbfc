// The library's start-up and shut-down: every process-wide object of every subsystem is
// built here, in one fixed order, and each one's exit handler is registered right after it,
// so that exit handlers undo the start-up in reverse. Later steps rely on earlier ones: the
// allocator's teardown is registered before everything that frees pooled memory, the build
// information exists before the application looks for the bundle, and the registries exist
// before the application fills them.

#include "Core/ModuleInit.h"

#include "Core/AppData.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/Object.h"
#include "Core/Profiler.h"
#include "Core/ResourceReader.h"
#include "Core/System.h"
#include "Core/Thread.h"
#include "Core/UpdateNotifier.h"
#include "Core/WorkerThreadPool.h"
#include "Core/ZelMemAllocator.h"
#include "CpuDispatch.h"

#include <climits>
#include <cstdlib>
#include <cxxabi.h>

extern "C" void* __dso_handle; // this library's handle, from the C runtime's start files

namespace zel {

CApplication* theApplication = nullptr;

namespace {

// The loader runs the library's destructors at dlclose before the library's exit handlers,
// but at process exit only after every exit handler. So a handler that finds this set runs
// because the library is unloaded, with no thread of the host inside it any more.
bool unloading = false;

// Where the product keeps its settings and its log: "<maker>/<group>/<product>/" below the
// user's settings folder.
constexpr const char* kMakerName = "Zelmora";
constexpr const char* kGroupFolderName = "Audio Plug-Ins";
constexpr const char* kProductName = "Plinkar";

[[gnu::destructor]] void markUnloading() { unloading = true; }

// The exit handlers of the start-up order, undone in reverse by one handler of the C
// library, registered before any of them.
struct CExitHandler {
    void (*run)() noexcept;
    bool atProcessExit; // also when the process ends with the library loaded
};

constexpr int kMaxExitHandlers = 64;
CExitHandler exitHandlers[kMaxExitHandlers];
int exitHandlerCount = 0;

void runExitHandlers()
{
    while (exitHandlerCount > 0) {
        const CExitHandler& handler = exitHandlers[--exitHandlerCount];
        if (handler.atProcessExit || unloading)
            handler.run();
    }
}

void addExitHandler(void (*run)() noexcept, bool atProcessExit)
{
    // std::atexit means the same, but a runtime may take it over and hold every handler until
    // process exit (ThreadSanitizer does), when an unloaded library's code is gone: registering
    // with the library's own handle keeps the handler tied to the library.
    if (exitHandlerCount == 0)
        abi::__cxa_atexit([](void*) { runExitHandlers(); }, nullptr, &__dso_handle);
    if (exitHandlerCount < kMaxExitHandlers)
        exitHandlers[exitHandlerCount++] = { run, atProcessExit };
}

// A teardown that runs only when the library is unloaded.
void atUnload(void (*teardown)() noexcept) { addExitHandler(teardown, false); }

// The layers' entries, gathered by the linker (see ZEL_MODULE_GLOBAL).
extern "C" const CModuleGlobal __start_zel_module_globals[];
extern "C" const CModuleGlobal __stop_zel_module_globals[];

// Builds, in ascending order, the layers' globals of the steps after the last one built, up
// to and including `lastStep`.
void buildLayerGlobals(std::int32_t lastStep)
{
    static std::int32_t built = 0;
    for (;;) {
        std::int32_t step = INT_MAX;
        for (const CModuleGlobal* entry = __start_zel_module_globals; entry != __stop_zel_module_globals; ++entry)
            if (entry->step > built && entry->step < step)
                step = entry->step;
        if (step > lastStep)
            break;
        for (const CModuleGlobal* entry = __start_zel_module_globals; entry != __stop_zel_module_globals; ++entry) {
            if (entry->step != step)
                continue;
            entry->create();
            if (entry->destroy)
                atUnload(entry->destroy);
        }
        built = step;
    }
    built = lastStep;
}

// The section exists even when no layer hands over a global.
ZEL_MODULE_GLOBAL(noLayerGlobal, INT_MAX, [] {}, nullptr);

void releaseProcessSeed() noexcept { releaseSeed(processSeed); }

void finalizeApplication() noexcept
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
    atUnload(releaseProcessSeed);
    // The log mutex is statically initialised and outlives every exit handler, and the
    // allocator's pools are ready at compile time: only the pools' teardown is registered.
    atUnload(CZelMemAllocator::releasePools);
    clearBenchTimers();
    addExitHandler([]() noexcept { reportBenchTimers(); }, true);
    initCpuCount();
    createEmptyString();
    atUnload(destroyEmptyString);
    buildLayerGlobals(8);
    createBuildInfo();
    atUnload(destroyBuildInfo);
    createBundlePaths();
    atUnload(destroyBundlePaths);
    createAuthorCredit();
    atUnload(destroyAuthorCredit);
    createThreadNameMap();
    atUnload(destroyThreadNameMap);
    createIdleThreadList();
    atUnload(destroyIdleThreadList);
    createNotifierRegistry();
    atUnload(destroyNotifierRegistry);
    createResourceMap();
    atUnload(destroyResourceMap);
    createAppDataStores(kMakerName, kGroupFolderName, kProductName);
    atUnload(destroyAppDataStores);
    // Also when the process ends with the library loaded: what was written is stored.
    addExitHandler(finishAppDataWrites, true);
    // The shared root pointer is null until the application creates the tree.
    atUnload(releaseSharedObject);
    createObjectClassInfo();
    atUnload(releaseObjectClassInfo);
    createCreatorRegistry();
    atUnload(releaseCreatorRegistry);
    createRootContextRegistry();
    atUnload(releaseRootContextRegistry);
    createClassInfoList();
    atUnload(releaseClassInfoList);
    buildLayerGlobals(29);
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

void startModule(std::span<const CCreatorTableRecord* const> creatorTables, const CResourceRecord* resources) noexcept
{
    constexpr const char* kNotStarted =
        "The plug-in could not start; the host is refused every instance until it loads the plug-in again.";
    // Nothing thrown may leave the host's load of the library.
    try {
        showErrorMessage(kNotStarted, startApplication(creatorTables, resources));
    } catch (...) {
        finalizeApplication();
        releaseSharedObject();
        logProblem(kNotStarted);
        logProblem("An exception left the start: memory ran out, or a part of the plug-in failed.");
    }
    addExitHandler(finalizeApplication, true);
}

void moduleInit(std::span<const CCreatorTableRecord* const> creatorTables, const CResourceRecord* resources)
{
    openUserLog(kMakerName, kGroupFolderName, kProductName);
    initModuleGlobals();
    startModule(creatorTables, resources);
}

} // namespace zel
