#pragma once

#include "Core/String.h"
#include "Core/TreeMap.h"

#include <atomic>
#include <cstdint>
#include <x86intrin.h>

namespace zel {

class CError;
class CFileReader;

// The developer build's profiler list file.
#ifndef ZEL_PROFILER_LIST_PATH
#define ZEL_PROFILER_LIST_PATH "ProfilerList.txt"
#endif

// A persistent table that gives every name a stable number: a UTF-8 text file of
// "number;name" lines. open() reads it (and may keep it locked), getId() hands out numbers,
// save() writes it back in ascending order of number.
class CProfilerList {
public:
    explicit CProfilerList(const CString& path = ZEL_PROFILER_LIST_PATH);
    ~CProfilerList();

    CProfilerList(const CProfilerList&) = delete;
    CProfilerList& operator=(const CProfilerList&) = delete;

    // Reads the file (created empty when missing) into the table. lockTimeoutMs goes to the
    // file lock: below 0 waits as long as it takes and closes the file after reading; 0 or
    // more keeps the file open and locked for save(), waiting that long for the lock.
    [[nodiscard]] CError* open(std::int32_t lockTimeoutMs);
    // The number of a name; a new name gets the next one. The table is written by save().
    std::int32_t getId(const CString& name);
    // Writes the table into the file that open() kept (which this releases), else rewrites it.
    [[nodiscard]] CError* save();

    std::int32_t getLastId() const noexcept { return lastId; }

private:
    [[nodiscard]] CError* readEntries();
    void enter(const CString& name, std::int32_t id);

    CString path;
    std::int32_t lastId = -1;
    CFileReader* file = nullptr;
    CTreeMap<std::int32_t, const CString*> idToName; // names are the keys of nameToId
    CTreeMap<CString, std::int32_t> nameToId;
};

// --- Benchmark timers: ten process-wide counters of calls and processor ticks, for
// measuring code in developer builds. Their statistics go to the log when the library
// unloads, assuming 3.5e9 ticks per second.

struct CBenchTimer {
    std::atomic<std::uint64_t> calls { 0 };
    std::atomic<std::uint64_t> totalTicks { 0 };
    std::atomic<std::uint64_t> peakTicks { 0 };
};

inline constexpr std::int32_t kBenchTimerCount = 10;
extern CBenchTimer benchTimers[kBenchTimerCount];

// The processor's time-stamp counter.
inline std::uint64_t readTicks() noexcept { return __rdtsc(); }

// Counts one call of the given duration on timer index (0 to 9); any thread, no lock.
void addBenchCall(std::int32_t index, std::uint64_t ticks) noexcept;

// Measures the scope it lives in on one timer.
class CBenchScope {
public:
    explicit CBenchScope(std::int32_t index) noexcept : index(index), start(readTicks()) {}
    ~CBenchScope() { addBenchCall(index, readTicks() - start); }
    CBenchScope(const CBenchScope&) = delete;
    CBenchScope& operator=(const CBenchScope&) = delete;

private:
    std::int32_t index;
    std::uint64_t start;
};

// Start-up: every timer back to zero.
void clearBenchTimers() noexcept;
// Unload: logs a "BENCH" line for each timer that counted calls, from the tenth to the
// first, and clears them, so a second report writes nothing.
void reportBenchTimers();

} // namespace zel
