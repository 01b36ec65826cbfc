// A shared object that starts and stops like the plug-in: the library's start-up runs when it
// is loaded, its exit handlers when it is unloaded. Its log lines are appended to the file
// named by ZEL_TEST_MODULE_LOG, so that a test can read what both logged. A few functions let
// the test reach the module's own copy of the library.

#include "Core/AppData.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/ModuleInit.h"
#include "Core/Profiler.h"
#include "ProductClasses.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zeltest {
extern const zel::CResourceRecord moduleResources[];
}

using namespace zel;

namespace {

// Never destroyed: the exit handlers log until the very end.
class CFileLog final : public CConsole {
public:
    explicit CFileLog(const char* file) { std::snprintf(path, sizeof path, "%s", file); }
    void clear() override {}
    void addLine(const char* text) override
    {
        if (std::FILE* out = std::fopen(path, "a")) {
            std::fprintf(out, "%s\n", text);
            std::fclose(out);
        }
    }

private:
    char path[4096];
};

alignas(CFileLog) unsigned char fileLogStorage[sizeof(CFileLog)];

[[gnu::constructor(101)]] void loadModule()
{
    if (const char* path = std::getenv("ZEL_TEST_MODULE_LOG"))
        setLogConsole(new (fileLogStorage) CFileLog(path));
    moduleInit(productCreatorTables, zeltest::moduleResources);
}

CAppData* storeNamed(const char* name)
{
    if (!std::strcmp(name, "global"))
        return &appDataGlobal;
    if (!std::strcmp(name, "group"))
        return &appDataGroup;
    return &appDataLocal;
}

} // namespace

extern "C" {

[[gnu::visibility("default")]] int zelModuleIsRunning() { return theApplication && getSharedRoot() ? 1 : 0; }

// The text of the string record, or `fallback`; as much of it as fits into out.
[[gnu::visibility("default")]] void zelModuleReadString(const char* store, const char* name, const char* fallback,
                                                        char* out, int capacity)
{
    const CString text = readAppDataString(*storeNamed(store), name, fallback).toNarrow();
    std::snprintf(out, std::size_t(capacity), "%s", text.text());
}

[[gnu::visibility("default")]] void zelModuleWriteString(const char* store, const char* name, const char* text)
{
    writeAppDataString(*storeNamed(store), name, text, nullptr);
}

[[gnu::visibility("default")]] void zelModuleBundleFolder(char* out, int capacity)
{
    std::snprintf(out, std::size_t(capacity), "%s", bundleFolder.toNarrow().text());
}

// Counts one call on the first benchmark timer, whose line the unload prints.
[[gnu::visibility("default")]] void zelModuleCountBenchCall() { addBenchCall(0, 1000); }

} // extern "C"
