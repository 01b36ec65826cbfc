#include "Core/Globals.h"

#include "Core/StringArray.h"

#include <cstdlib>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

namespace zel {

namespace {

CProcessGlobal<CString> emptyStringStore;
CProcessGlobal<CBuildInfo> buildInfoStore;
CProcessGlobal<CString> bundlePathStore;
CProcessGlobal<CString> bundleFolderStore;
CProcessGlobal<CString> authorCreditStore;

// The hash behind the seed: two 64-bit lanes stirred by full 128-bit products.
struct CSeedHash {
    static constexpr std::uint64_t kLane1 = 0x243F6A8885A308D3;
    static constexpr std::uint64_t kLane5 = 0x452821E638D01377;

    std::uint64_t s1, s5;

    void step(std::uint64_t a, std::uint64_t b) noexcept
    {
        const unsigned __int128 product = (unsigned __int128)a * b;
        s5 += std::uint64_t(product >> 64);
        s1 = std::uint64_t(product) ^ s5;
    }
    void mix() noexcept { step(s1, s5); }
    std::uint64_t finish(std::uint64_t r1, std::uint64_t r2) noexcept
    {
        step(r1, r2);
        mix();
        return s1;
    }

    // Hash of one word with a seed.
    static std::uint64_t ofWord(std::uint64_t word, std::uint64_t seed) noexcept
    {
        CSeedHash h { kLane1 ^ (seed & 0x5555555555555555), kLane5 ^ (seed & 0xAAAAAAAAAAAAAAAA) };
        h.mix();
        return h.finish(h.s1 ^ word, h.s5 ^ 1);
    }

    // Hash of two words with seed 0.
    static std::uint64_t ofPair(std::uint64_t a, std::uint64_t b) noexcept
    {
        CSeedHash h { kLane1, kLane5 };
        h.mix();
        h.step(h.s1 ^ a, h.s5 ^ b);
        return h.finish(h.s1 ^ 1, h.s5);
    }
};

std::uint64_t addressOf(const void* p) noexcept { return reinterpret_cast<std::uintptr_t>(p); }

} // namespace

std::uint64_t processStartTime = 0;
constinit CSeedSource processSeed;
std::int32_t cpuCount = 0;
constinit const CString& emptyString = emptyStringStore.get();
constinit CBuildInfo& buildInfo = buildInfoStore.get();
constinit CString& bundlePath = bundlePathStore.get();
constinit CString& bundleFolder = bundleFolderStore.get();
constinit CString& authorCredit = authorCreditStore.get();

const char* const buildInfoText = "_build-arch-list=x86_64;"
                                  "_build-plat=linux;"
                                  "_bundle-id=example.zelmora.plinkar;"
                                  "_is-release-version=true;"
                                  "_plugin-format=VST3";

std::uint64_t monotonicNanos() noexcept
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
}

double secondsSinceStart() noexcept { return double(monotonicNanos() - processStartTime) * 1e-9; }

void initStartTime() noexcept { processStartTime = monotonicNanos(); }

void seedRandom(CSeedSource& source) noexcept
{
    timeval now;
    gettimeofday(&now, nullptr);
    std::uint64_t hash = CSeedHash::ofPair(std::uint64_t(now.tv_sec), std::uint64_t(std::uint32_t(now.tv_usec)));

    // Addresses differ between runs (heap and load address randomisation, the stack), so
    // two processes started in the same microsecond still get different sequences.
    source.heapByte = std::malloc(1);
    hash = CSeedHash::ofWord(addressOf(source.heapByte), hash);
    hash = CSeedHash::ofWord(addressOf(&source.heapByte), hash);
    const int local = 0;
    hash = CSeedHash::ofWord(addressOf(&local), hash);
    source.value = hash;
}

void releaseSeed(CSeedSource& source) noexcept
{
    std::free(source.heapByte);
    source.heapByte = nullptr;
}

std::uint64_t takeSeed() noexcept
{
    CSpinLockGuard hold(processSeed.lock);
    return ++processSeed.value;
}

void initCpuCount() noexcept
{
    // Thread pools are sized from this count: never let a failed query make it 0 or less.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    cpuCount = online > 0 ? std::int32_t(online) : 1;
}

void overrideCpuCount(std::int32_t count) noexcept
{
    if (count > 0)
        cpuCount = count;
    else
        initCpuCount();
}

void createEmptyString() { emptyStringStore.create(); }
void destroyEmptyString() noexcept { emptyStringStore.destroy(); }

void createBuildInfo()
{
    buildInfoStore.create();
    parseBuildInfo(buildInfo, buildInfoText);
}
void destroyBuildInfo() noexcept { buildInfoStore.destroy(); }

void createBundlePaths()
{
    bundlePathStore.create();
    bundleFolderStore.create();
}
void destroyBundlePaths() noexcept
{
    bundleFolderStore.destroy();
    bundlePathStore.destroy();
}

void createAuthorCredit() { authorCreditStore.create("Zelmora"); }
void destroyAuthorCredit() noexcept { authorCreditStore.destroy(); }

void parseBuildInfo(CBuildInfo& map, const char* text)
{
    map.clear();
    if (!text)
        return;
    CStringArray pieces;
    CString(text).split(pieces, ';', true, true);
    CStringArray parts;
    for (const CString& piece : pieces) {
        piece.split(parts, '=', false, true);
        // A piece is never empty, so split gives at least one part.
        map[parts[0]] = parts.count() >= 2 ? parts[1] : emptyString;
    }
}

CError* initAppInstance() { return nullptr; }

void finalizeAppInstance() {}

} // namespace zel
