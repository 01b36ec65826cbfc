// Processor detection and the choice of the engine's build.
//
// The engine exists in builds for classes of x86-64 processor. initCpuDispatch identifies the
// processor once, at library start-up, and picks one of five build slots; each public operation
// then jumps through a five-entry table indexed by that slot. Detection itself is written against
// CpuInfoSource so that tests can describe made-up processors register by register.
#pragma once

#include <cstdint>

namespace realfft {

struct CpuidRegisters {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Where the identification instructions' answers come from.
class CpuInfoSource {
public:
    virtual ~CpuInfoSource() = default;
    virtual CpuidRegisters readCpuid(std::uint32_t leaf, std::uint32_t subLeaf) const = 0;
    // Only called when the processor reports OSXSAVE, as the instruction faults otherwise.
    virtual std::uint64_t readXgetbv(std::uint32_t index) const = 0;
};

// The processor this code runs on.
const CpuInfoSource& hostCpu();

// Feature mask bits (bits above 15 are always 0).
enum : std::uint64_t {
    kCpuMmx = 1u << 0,
    kCpuSse = 1u << 1,
    kCpuSse2 = 1u << 2,
    kCpuSse3 = 1u << 3,
    kCpuSsse3 = 1u << 4,
    kCpuMovbe = 1u << 5,
    kCpuSse41 = 1u << 6,
    kCpuSse42 = 1u << 7,
    kCpuAvx = 1u << 8,
    kCpuOsSavesYmm = 1u << 9,  // OSXSAVE and AVX set, and xgetbv(0) has bits 1 and 2
    kCpuAes = 1u << 10,
    kCpuPclmulqdq = 1u << 11,
    kCpuLeaf20000001Edx1 = 1u << 12,  // only read on family 11
    kCpuRdrand = 1u << 13,
    kCpuF16c = 1u << 14,
    kCpuFmaAvx2Bmi = 1u << 15,  // FMA, AVX2, BMI1 and BMI2 together
};

// Build slots: 0 and 1 the generic build, 2 SSSE3, 3 SSE4.1, 4 AVX.
enum BuildSlot : std::uint32_t {
    kSlotGenericNoSse3 = 0,
    kSlotGeneric = 1,
    kSlotSsse3 = 2,
    kSlotSse41 = 3,
    kSlotAvx = 4,
};
constexpr int kBuildSlotCount = 5;

std::uint32_t getMaxCpuidLeaf(const CpuInfoSource& cpu);
bool isIntelCpu(const CpuInfoSource& cpu);
bool isOsAvxEnabled(const CpuInfoSource& cpu);
std::uint64_t detectCpuFeatures(const CpuInfoSource& cpu);
BuildSlot buildSlotForFeatures(std::uint64_t mask);

// The slot a processor earns and the status initCpuDispatch reports for it: 0, 20 (vendor is not
// "GenuineIntel"; the slot stands) or 36 (no SSE3: slot 0).
struct DispatchChoice {
    BuildSlot slot;
    std::int32_t status;
};
DispatchChoice chooseBuildSlot(const CpuInfoSource& cpu);

// Largest data or unified cache: leaf 2 descriptors when the highest leaf is 2 or 3, leaf 4
// otherwise. Status 0 with the size, 36 (leaf 2 missing or not "GenuineIntel") or 37 (no size found),
// both with size 0.
struct CacheSizeAnswer {
    std::int32_t status;
    std::int32_t bytes;
};
CacheSizeAnswer detectMaxCacheSize(const CpuInfoSource& cpu);

// Size of the largest cache that cpuid leaf 2 lists, or -1.
std::int32_t cacheSizeFromDescriptors(const CpuInfoSource& cpu);

// The same for the engine's fills and copies, asked afresh on every large one: only on a
// "GenuineIntel" processor and only caches of 512 KiB and more; -1 when there is none.
std::int32_t lookupCacheDescriptors(const CpuInfoSource& cpu);

// Process-wide detection, cached on first use. initCpuDispatch runs once at library start-up,
// before any other thread can reach the engine; until then the slot is 0.
std::int32_t initCpuDispatch();
BuildSlot currentBuildSlot();

// Whether this processor can run the build of a slot: every slot up to the one its features earn.
bool processorRunsBuild(BuildSlot slot);

// Sends every operation to the build of a slot and returns the slot used until now: tests and
// benchmarks run each build this way. The processor must run that build, and plans made under one
// slot must not be used under another.
BuildSlot useBuildSlot(BuildSlot slot);
std::int32_t getCpuFeatures(std::uint64_t* mask);  // always returns 1
std::int32_t getMaxCacheSize(std::int32_t* bytes);  // -8 for a null pointer

} // namespace realfft
