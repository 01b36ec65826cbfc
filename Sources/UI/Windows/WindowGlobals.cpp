/*
 * Creates the process-wide keyboard-owner guard and the window registry as one module global, and
 * binds the header's references to their storage.
 */
#include "UI/Windows/WindowGlobals.h"

#include "Core/Globals.h"
#include "Core/ModuleInit.h"

namespace zel {

namespace {

CProcessGlobal<CWindowPointerGuard> pointerGuardStore;
CProcessGlobal<CWindowRegistry> registryStore;

// The guard first; destroyed in reverse.
void createWindowGlobals()
{
    pointerGuardStore.create();
    registryStore.create();
}

void destroyWindowGlobals() noexcept
{
    registryStore.destroy();
    pointerGuardStore.destroy();
}

} // namespace

// Hands the create and destroy functions to the module system, which runs them at setup and
// teardown.
ZEL_MODULE_GLOBAL(windowGlobals, 24, createWindowGlobals, destroyWindowGlobals);

constinit CWindowPointerGuard& windowPointerGuard = pointerGuardStore.get();
constinit CWindowRegistry& windowRegistry = registryStore.get();

} // namespace zel
