#pragma once

#include "Core/SpinLock.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstdint>
#include <new>
#include <utility>

namespace zel {

class CError;

// Static storage for one process-wide object that the library's start-up builds and its
// exit handlers destroy, each in a fixed order. The storage is constant-initialised, so a
// reference to the object can be bound before it is built, and no static constructor or
// destructor of another unit decides when it lives.
template <typename T>
class CProcessGlobal {
public:
    constexpr CProcessGlobal() noexcept : unbuilt() {}
    ~CProcessGlobal() {} // only destroy() ends the object

    CProcessGlobal(const CProcessGlobal&) = delete;
    CProcessGlobal& operator=(const CProcessGlobal&) = delete;

    // Builds the object; once, before any use, and again only after destroy().
    template <typename... Args>
    void create(Args&&... args)
    {
        new (&object) T(std::forward<Args>(args)...);
    }
    void destroy() noexcept { object.~T(); }

    // The object; it may be used only between create() and destroy().
    constexpr T& get() noexcept { return object; }

private:
    union {
        char unbuilt;
        T object;
    };
};

// Hands every taker in the process a different 64-bit seed: the value starts from a hash
// of the time and of a few addresses, and each take adds 1.
struct CSeedSource {
    CSpinLock lock;
    std::uint64_t value = 0;
    void* heapByte = nullptr; // its address went into the value; kept until exit
};

using CBuildInfo = CTreeMap<CString, CString>;

// --- The process globals (read-only once the start-up has built them, except the seed)

extern std::uint64_t processStartTime; // nanoseconds of the raw monotonic clock at start-up
extern CSeedSource processSeed;
extern std::int32_t cpuCount;          // processors online
extern const CString& emptyString;
extern CBuildInfo& buildInfo;          // key/value pairs of the compiled build information
extern CString& bundlePath;            // the plug-in's shared library; empty until the application starts
extern CString& bundleFolder;          // the folder that holds the plug-in bundle
extern CString& authorCredit;          // the credit line of the command-line help

// The build information compiled into this library: "key=value" pieces separated by ';'.
extern const char* const buildInfoText;

// --- Builders, one per start-up step, each with its exit counterpart. The library's
// start-up calls them in its fixed order; until it exists, this unit calls them itself.

void initStartTime() noexcept;
void seedRandom(CSeedSource& source) noexcept;
void releaseSeed(CSeedSource& source) noexcept;
void initCpuCount() noexcept;
// Sets the processor count that thread pools are sized from, so that tests run the
// multi-threaded paths on small machines; 0 or less returns to the system's count.
void overrideCpuCount(std::int32_t count) noexcept;
void createEmptyString();
void destroyEmptyString() noexcept;
void createBuildInfo();
void destroyBuildInfo() noexcept;
void createBundlePaths();
void destroyBundlePaths() noexcept;
void createAuthorCredit();
void destroyAuthorCredit() noexcept;

// --- Operations

// Nanoseconds of the raw monotonic clock, the clock of processStartTime.
std::uint64_t monotonicNanos() noexcept;
// Seconds since processStartTime, the time stamp of every timing line.
double secondsSinceStart() noexcept;

// A fresh seed: each call anywhere in the process gets a different one (the previous plus 1).
std::uint64_t takeSeed() noexcept;

// Empties the map and fills it from a text of "key=value" pieces separated by ';'. Empty
// pieces are skipped, a piece without '=' has an empty value, parts after a second '=' are
// ignored and a later duplicate key wins. A null text leaves the map empty.
void parseBuildInfo(CBuildInfo& map, const char* text);

// Hooks that every plug-in instance calls when it is built and destroyed. There is no
// per-instance state at this level, so they do nothing.
[[nodiscard]] CError* initAppInstance();
void finalizeAppInstance();

} // namespace zel
