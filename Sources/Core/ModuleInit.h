#pragma once

#include "Core/Application.h"
#include "Core/ResourceTable.h"

#include <cstdint>
#include <span>

namespace zel {

class CError;

// The one application object: set while the application runs, null before its start, after
// a failed start and after its finalisation.
extern CApplication* theApplication;

// A process-wide object of a layer above Core, at its step of the start-up order: `create`
// builds it, `destroy` (may be null) undoes it when the library is unloaded. Core builds its
// own globals in steps 1 to 7 and 9 to 21; the layers' globals take step 8 and steps 22 to
// 29, built in ascending order after Core's step before it (entries of one step in the order
// the linker laid them out: give each global a step of its own).
struct CModuleGlobal {
    std::int32_t step;
    void (*create)();
    void (*destroy)() noexcept;
};

// Hands a layer's global to the start-up order. The linker gathers every entry of the
// program or plug-in into one table that the start-up reads, so Core names nothing of the
// layers above it. Put the entry in the unit that owns the global: wherever the global can be
// used, its entry is linked in too. A plug-in's bundle links the framework's libraries whole
// (zel_vst3_bundle's WHOLE), so that it carries the entries of units nothing else references. The entries keep their natural alignment, so that the
// compiler pads none of them and they lie back to back.
#define ZEL_MODULE_GLOBAL(name, step, create, destroy)                                               \
    [[gnu::used, gnu::retain, gnu::section("zel_module_globals"), gnu::aligned(alignof(::zel::CModuleGlobal))]] \
    constinit const ::zel::CModuleGlobal name                                                        \
    {                                                                                                \
        step, create, destroy                                                                        \
    }

// The library's start-up. A plug-in's shared object calls it from its first static
// initialiser (an ELF constructor), before any other code of the library runs: it builds
// the process globals, starts the application with the product's creator tables and
// resources, and registers the application's exit handler. A failed start is logged; the
// library stays loaded, without a shared root.
//
// Exit handlers run in the reverse order of the start-up. When the library is unloaded
// (dlclose) they tear everything down. When the process ends with the library still loaded,
// host threads may still be inside it, so they only finalise the application, store what the
// app data stores still hold and report the benchmark timers; everything else is left to the
// system.
void moduleInit(std::span<const CCreatorTableRecord* const> creatorTables, const CResourceRecord* resources);

// The first part of moduleInit: the process globals in their fixed order, each followed by
// its exit handler. Programs that link the library statically and start no application of
// their own making (unit tests, benchmarks) call it once, before anything else.
void initModuleGlobals();

// The rest of moduleInit, once the globals are there: starts the application, tells the
// user's log when that fails (also for memory that ran out in a layer that throws), and
// registers the application's exit handler.
void startModule(std::span<const CCreatorTableRecord* const> creatorTables, const CResourceRecord* resources) noexcept;

// Detects the processor for the FFT engine, finds the bundle and starts the application:
// the creator tables, the resources and the shared data set. On failure the application
// and the shared root are gone again.
[[nodiscard]] CError* startApplication(std::span<const CCreatorTableRecord* const> creatorTables,
                                       const CResourceRecord* resources);

} // namespace zel
