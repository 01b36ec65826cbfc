// A write of an app data block on the calling thread: the drag of a setting makes one per
// step, so it must stay well under a millisecond (the disk is written off that thread).
#include "Core/AppData.h"
#include "Core/Globals.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace zel;

void BM_AppDataWriteString(benchmark::State& state)
{
    char pattern[] = "/tmp/zel-bench-appdata-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("XDG_CONFIG_HOME", pattern, 1);
    const CString saved = bundleFolder;
    bundleFolder = CString();
    {
        CAppDataLocal store("Zelmora", "Audio Plug-Ins", "Plinkar");
        int step = 0;
        for (auto _ : state)
            writeAppDataString(store, "drag-precision", CString::fromInt(std::int32_t(step++ % 1000)), nullptr);
    }
    bundleFolder = saved;
    std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_AppDataWriteString)->Unit(benchmark::kMicrosecond);

} // namespace
