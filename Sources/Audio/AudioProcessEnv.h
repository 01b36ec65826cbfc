#pragma once

#include "Core/SpinLock.h"

#include <atomic>
#include <cstdint>

namespace zel {

class CAudioBufferPoolSet;
class CAudioEnv;
class CAudioParamCollector;
class CAudioVizCollector;
class CError;
class CString;

// The faults of building an instance's graphs. A build step that cannot be done (memory ran
// out, a process could not be made) leaves its part of the graph consistent but incomplete and
// notes a fault here, on whichever thread builds; the wrapper takes the faults on the main
// thread after each build, and a graph with a fault never runs. Noting allocates nothing and
// never waits, so the audio thread notes faults too.
class CAudioBuildFaults {
public:
    CAudioBuildFaults() noexcept = default;
    ~CAudioBuildFaults();
    CAudioBuildFaults(const CAudioBuildFaults&) = delete;
    CAudioBuildFaults& operator=(const CAudioBuildFaults&) = delete;

    // Memory ran out while the process of that full name was built.
    void noteOutOfMemory(const CString& where) noexcept;
    // A fault with its error, which the record takes over.
    void note(CError* error) noexcept;
    // Faults noted since the last take.
    std::uint32_t count() const noexcept { return countOf(record.load(std::memory_order_acquire)); }
    // The first fault noted since the last take as an error (null when there was none), and
    // forgets them all.
    [[nodiscard]] CError* take();

    // The error of memory that ran out while the process of that full name was built.
    [[nodiscard]] static CError* outOfMemoryError(const CString& where);

private:
    static constexpr std::uint32_t kNameBytes = 160;
    // The state of the first fault's record: empty, claimed by the noter that fills it, or
    // holding an error or the name of the process that ran out of memory.
    enum : std::uint32_t { kFirstEmpty, kFirstFilling, kFirstIsError, kFirstIsOutOfMemory };
    static std::uint32_t countOf(std::uint64_t record) noexcept { return std::uint32_t(record); }
    static std::uint32_t stateOf(std::uint64_t record) noexcept { return std::uint32_t(record >> 32); }
    // Counts a fault and, when none is kept since the last take, claims the record for it; one
    // step, so that a take sees the count and the first fault's state together.
    bool countAndClaimFirst() noexcept;
    // Ends the claim: the record holds the first fault, in that state.
    void keepFirst(std::uint32_t state) noexcept;

    CSpinLock takeLock; // one take at a time; noters never take it
    std::atomic<std::uint64_t> record { 0 }; // the count of faults, and the state above it
    CError* firstError = nullptr;
    char outOfMemoryAt[kNameBytes] = {};
};

// What every process of one plug-in instance shares: the wrapper makes it, hands it to the
// creation of both graphs, and keeps it alive for as long as any process lives.
struct CAudioProcessEnv {
    CAudioEnv* audioEnv = nullptr;
    CAudioBufferPoolSet* poolSet = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    CAudioBuildFaults* buildFaults = nullptr; // none: faults are logged where they happen
};

} // namespace zel
