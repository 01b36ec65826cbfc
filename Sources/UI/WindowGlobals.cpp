#include "UI/WindowGlobals.h"

#include "Core/Globals.h"

namespace zel {

namespace {

CProcessGlobal<CWindowPointerGuard> pointerGuardStore;
CProcessGlobal<CWindowRegistry> registryStore;

} // namespace

constinit CWindowPointerGuard& windowPointerGuard = pointerGuardStore.get();
constinit CWindowRegistry& windowRegistry = registryStore.get();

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

} // namespace zel
