// A shared object that starts and stops like the plug-in: the library's start-up runs when it
// is loaded, its exit handlers when it is unloaded. Its log lines are appended to the file
// named by ZEL_TEST_MODULE_LOG, so that a test can read what both logged. Memory runs out in
// the start of the application where ZEL_TEST_FAIL_ALLOCATION says: "n" fails its allocation n
// (from 0), "n+" that one and every one after it. A few functions let the test reach the
// module's own copy of the library.

#include "Core/AppData.h"
#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/Object.h"
#include "Core/Log.h"
#include "Core/ModuleInit.h"
#include "Core/Profiler.h"
#include "Core/ZelMemAllocator.h"
#include "ProductClasses.h"

#include <cstdint>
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

std::uint64_t startAllocations = 0;

[[gnu::constructor(101)]] void loadModule()
{
    if (const char* path = std::getenv("ZEL_TEST_MODULE_LOG"))
        setLogConsole(new (fileLogStorage) CFileLog(path));
    // moduleInit in its steps, so that memory runs out past the globals: counted always, failing
    // where the test asks.
    openUserLog("Zelmora", "Audio Plug-Ins", "Plinkar");
    initModuleGlobals();
    constexpr std::uint64_t kMany = std::uint64_t(1) << 62;
    std::uint64_t succeeding = kMany;
    bool andLater = false;
    if (const char* failing = std::getenv("ZEL_TEST_FAIL_ALLOCATION")) {
        char* end = nullptr;
        succeeding = std::strtoull(failing, &end, 10);
        andLater = *end == '+';
    }
    CZelMemAllocator::failAllocationsAfter(succeeding, andLater);
    startModule(productCreatorTables, zeltest::moduleResources);
    startAllocations = kMany - CZelMemAllocator::allocationsBeforeFailure();
    CZelMemAllocator::stopFailingAllocations();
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

// The allocations of the start, counted when none was made to fail.
[[gnu::visibility("default")]] std::uint64_t zelModuleStartAllocations() { return startAllocations; }

// Makes an instance root, as an instance of the plug-in does first, and lets it go; 1 when
// it was made.
[[gnu::visibility("default")]] int zelModuleMakeRoot()
{
    CObject* root = nullptr;
    if (CError* error = CApplication::initRootObject(root, emptyString)) {
        showErrorMessage("The test module's instance root could not be made.", error);
        return 0;
    }
    root->release();
    return 1;
}

// Counts one call on the first benchmark timer, whose line the unload prints.
[[gnu::visibility("default")]] void zelModuleCountBenchCall() { addBenchCall(0, 1000); }

} // extern "C"
