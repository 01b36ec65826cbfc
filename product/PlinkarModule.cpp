// The plug-in's shared object: the library's start-up when a host loads it, and the VST3
// module entry points. Everything else of the library stays hidden (see ZelBundle.cmake).

#include "Audio/VST/AudioWrapperVST3Factory.h"
#include "Core/ModuleInit.h"
#include "ProductClasses.h"

namespace {

// Runs before any other initialiser of the module, so the shared tree exists by the time
// the host asks for the factory. A failed start is logged and leaves no shared root; the
// factory entry then answers null.
[[gnu::constructor(101)]] void loadModule()
{
    zel::setAppDataTitles(zel::productDataTitles);
    zel::moduleInit(zel::productCreatorTables, zel::productResources);
}

} // namespace

#define ZEL_EXPORT extern "C" [[gnu::visibility("default")]]

ZEL_EXPORT zel::vst::IPluginFactory* GetPluginFactory() { return zel::getPluginFactory(); }

// Start-up and shut-down follow the library's loading and unloading, so the entry and exit
// calls of the host have nothing left to do.
ZEL_EXPORT bool ModuleEntry(void*) { return true; }
ZEL_EXPORT bool ModuleExit() { return true; }
ZEL_EXPORT bool bundleEntry(void*) { return true; }
ZEL_EXPORT bool bundleExit() { return true; }
