#pragma once

#include "Core/Application.h"
#include "Core/ResourceTable.h"

#include <span>

namespace zel {

class CError;

// The one application object: set while the application runs, null before its start, after
// a failed start and after its finalisation.
extern CApplication* theApplication;

// The library's start-up. A plug-in's shared object calls it from its first static
// initialiser (an ELF constructor), before any other code of the library runs: it builds
// the process globals, starts the application with the product's creator tables and
// resources, and registers the application's exit handler. A failed start is logged; the
// library stays loaded, without a shared root.
//
// Exit handlers run in the reverse order of the start-up. When the library is unloaded
// (dlclose) they tear everything down. When the process ends with the library still loaded,
// host threads may still be inside it, so they only finalise the application and report the
// benchmark timers; everything else is left to the system.
void moduleInit(std::span<const CCreatorTableRecord* const> creatorTables, const CResourceRecord* resources);

// The first part of moduleInit: the process globals in their fixed order, each followed by
// its exit handler. Programs that link the library statically and start no application of
// their own making (unit tests, benchmarks) call it once, before anything else.
void initModuleGlobals();

// Detects the processor for the FFT engine, finds the bundle and starts the application:
// the creator tables, the resources and the shared data set. On failure the application
// and the shared root are gone again.
CError* startApplication(std::span<const CCreatorTableRecord* const> creatorTables, const CResourceRecord* resources);

} // namespace zel
