/*
 * Reads processor identification through a CpuInfoSource, turns the feature bits into a mask, and
 * maps that mask to one of five build slots. initCpuDispatch stores the slot in a process-wide
 * atomic, which currentBuildSlot reads and useBuildSlot swaps. The host's feature mask and its
 * largest-cache answer are each computed once, in function-local statics, on first call. The
 * detection functions take any source, so made-up registers can be fed in. Cache size comes from
 * leaf 4 enumeration when the processor has that leaf, otherwise from leaf 2 descriptor bytes
 * matched against a table ordered largest first.
 */
#include "CpuDispatch.h"

#include "RealFft.h"

#include <atomic>
#include <cpuid.h>

namespace realfft {

namespace {

// Answers from the running processor: cpuid for a leaf and subleaf, and xgetbv for an extended
// control register, with its 64-bit value built from EDX as the high half and EAX as the low half.
class HostCpu final : public CpuInfoSource {
public:
    CpuidRegisters readCpuid(std::uint32_t leaf, std::uint32_t subLeaf) const override
    {
        CpuidRegisters r;
        __cpuid_count(leaf, subLeaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }

    std::uint64_t readXgetbv(std::uint32_t index) const override
    {
        std::uint32_t lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
        return (std::uint64_t(hi) << 32) | lo;
    }
};

// Bit n of a register; for example, bit(0x10, 4) is true.
constexpr bool bit(std::uint32_t reg, int n) { return (reg >> n) & 1u; }

// Leaf 2 descriptor bytes and the cache size they stand for, largest cache first so that the
// first match is the largest cache the processor reports.
struct DescriptorSize {
    std::uint32_t key;
    std::uint32_t bytes;
};
constexpr DescriptorSize kDescriptorSizes[] = {
    {0xEC, 25165824}, {0xEB, 18874368}, {0x4D, 16777216}, {0xEA, 12582912}, {0x4C, 12582912},
    {0xE4, 8388608},  {0xDE, 8388608},  {0x4B, 8388608},  {0x47, 8388608},  {0x4E, 6291456},
    {0x4A, 6291456},  {0xE3, 4194304},  {0xDD, 4194304},  {0xD8, 4194304},  {0x49, 4194304},
    {0x29, 4194304},  {0x46, 4194304},  {0x48, 3145728},  {0xE2, 2097152},  {0xDC, 2097152},
    {0xD7, 2097152},  {0xD2, 2097152},  {0x25, 2097152},  {0x7D, 2097152},  {0x85, 2097152},
    {0x45, 2097152},  {0xD6, 1048576},  {0xD1, 1048576},  {0x23, 1048576},  {0x87, 1048576},
    {0x7C, 1048576},  {0x78, 1048576},  {0x84, 1048576},  {0x44, 1048576},  {0xD0, 524288},
    {0x22, 524288},   {0x7B, 524288},   {0x80, 524288},   {0x86, 524288},   {0x3E, 524288},
    {0x7F, 524288},   {0x83, 524288},   {0x43, 524288},   {0x3D, 393216},   {0x21, 262144},
    {0x7A, 262144},   {0x82, 262144},   {0x3C, 262144},   {0x3F, 262144},   {0x42, 262144},
    {0x3A, 196608},   {0x79, 131072},   {0x39, 131072},   {0x3B, 131072},   {0x41, 131072},
    {0, 0},
};
static_assert(sizeof(kDescriptorSizes) / sizeof(kDescriptorSizes[0]) == 56, "55 rows and the end row");

// Starts at slot 0, the build that needs no SSE3, so any operation reached before initCpuDispatch
// runs on the generic build.
std::atomic<std::uint32_t> gBuildSlot{kSlotGenericNoSse3};

// The slot follows the features alone; the vendor only picks the status. A non-Intel processor
// gets the not-Intel warning even without SSE3, and an Intel one gets the no-SSE3 warning only
// when its slot is 0.
DispatchChoice choiceFor(std::uint64_t mask, bool intel)
{
    const BuildSlot slot = buildSlotForFeatures(mask);
    if (!intel)
        return {slot, kFftWarningNotIntel};
    return {slot, slot == kSlotGenericNoSse3 ? kFftWarningNoSse3 : kFftOk};
}

} // namespace

const CpuInfoSource& hostCpu()
{
    static const HostCpu cpu;
    return cpu;
}

std::uint32_t getMaxCpuidLeaf(const CpuInfoSource& cpu) { return cpu.readCpuid(0, 0).eax; }

bool isIntelCpu(const CpuInfoSource& cpu)
{
    const CpuidRegisters r = cpu.readCpuid(0, 0);
    // "Genu", "ineI", "ntel" as little-endian words.
    return r.ebx == 0x756E6547u && r.edx == 0x49656E69u && r.ecx == 0x6C65746Eu;
}

// Leaf 1 ECX bits 27 (OSXSAVE) and 28 (AVX) are checked before xgetbv, which faults without
// OSXSAVE. The XCR0 mask 6 needs both bit 1 and bit 2 set.
bool isOsAvxEnabled(const CpuInfoSource& cpu)
{
    const CpuidRegisters r = cpu.readCpuid(1, 0);
    if (!bit(r.ecx, 27) || !bit(r.ecx, 28))
        return false;
    const std::uint64_t xcr0 = cpu.readXgetbv(0);
    return (xcr0 & 6u) == 6u;
}

std::uint64_t detectCpuFeatures(const CpuInfoSource& cpu)
{
    const CpuidRegisters l1 = cpu.readCpuid(1, 0);
    std::uint64_t mask = 0;
    const auto set = [&mask](bool on, std::uint64_t flag) {
        if (on)
            mask |= flag;
    };
    set(bit(l1.edx, 23), kCpuMmx);
    set(bit(l1.edx, 25), kCpuSse);
    set(bit(l1.edx, 26), kCpuSse2);
    set(bit(l1.ecx, 0), kCpuSse3);
    set(bit(l1.ecx, 9), kCpuSsse3);
    set(bit(l1.ecx, 22), kCpuMovbe);
    set(bit(l1.ecx, 19), kCpuSse41);
    set(bit(l1.ecx, 20), kCpuSse42);
    set(bit(l1.ecx, 28), kCpuAvx);
    set(bit(l1.ecx, 25), kCpuAes);
    set(bit(l1.ecx, 1), kCpuPclmulqdq);
    set(bit(l1.ecx, 30), kCpuRdrand);
    set(bit(l1.ecx, 29), kCpuF16c);
    // xgetbv is reached only when both bits are reported; isOsAvxEnabled checks them again itself.
    if (bit(l1.ecx, 27) && bit(l1.ecx, 28))
        set(isOsAvxEnabled(cpu), kCpuOsSavesYmm);
    // The family field, bits 8 to 11 of leaf 1 EAX, must equal 0xB before leaf 0x20000001 is read,
    // so no other family is ever asked for it.
    if (((l1.eax >> 8) & 0xFu) == 0xBu)
        set(bit(cpu.readCpuid(0x20000001u, 0).edx, 1), kCpuLeaf20000001Edx1);
    // Leaf 7 is always read; the combined flag needs leaf 1 ECX bit 12 and leaf 7 EBX bits 3, 5
    // and 8, all four at once.
    const CpuidRegisters l7 = cpu.readCpuid(7, 0);
    set(bit(l1.ecx, 12) && bit(l7.ebx, 5) && bit(l7.ebx, 3) && bit(l7.ebx, 8), kCpuFmaAvx2Bmi);
    return mask;
}

// Checked from the highest slot down, so the first test met wins. For example, a mask with AVX but
// without the OS-saves-YMM bit falls through to SSE4.1 if that bit is set.
BuildSlot buildSlotForFeatures(std::uint64_t mask)
{
    if ((mask & (kCpuAvx | kCpuOsSavesYmm)) == (kCpuAvx | kCpuOsSavesYmm))
        return kSlotAvx;
    if (mask & kCpuSse41)
        return kSlotSse41;
    if (mask & kCpuSsse3)
        return kSlotSsse3;
    if (mask & kCpuSse3)
        return kSlotGeneric;
    return kSlotGenericNoSse3;
}

DispatchChoice chooseBuildSlot(const CpuInfoSource& cpu)
{
    return choiceFor(detectCpuFeatures(cpu), isIntelCpu(cpu));
}

namespace {

// The first row of the descriptor table, from minimumBytes down, that leaf 2 reports.
std::int32_t largestListedCache(const CpuInfoSource& cpu, std::uint32_t minimumBytes)
{
    const CpuidRegisters r = cpu.readCpuid(2, 0);
    // Any repeat count other than 1 in EAX's low byte gives -1.
    if ((r.eax & 0xFFu) != 1u)
        return -1;
    std::uint8_t bytes[16];
    int count = 0;
    const auto addRegister = [&](std::uint32_t reg, int firstByte) {
        // A register with bit 31 set, or one that is all zero, adds no bytes; at most 3 + 4 + 4 +
        // 4 = 15 bytes are gathered.
        if (bit(reg, 31) || reg == 0)
            return;
        for (int i = firstByte; i < 4; ++i)
            bytes[count++] = std::uint8_t(reg >> (8 * i));
    };
    addRegister(r.eax, 1);  // the low byte of EAX is the repeat count, not a descriptor
    addRegister(r.ebx, 0);
    addRegister(r.ecx, 0);
    addRegister(r.edx, 0);
    // Rows are walked largest first and the walk stops at the end row or at the first row below
    // minimumBytes. The first match is therefore the largest listed cache at or above the minimum;
    // only the low byte of each key is compared.
    for (const DescriptorSize* row = kDescriptorSizes; row->key != 0 && row->bytes >= minimumBytes; ++row)
        for (int i = 0; i < count; ++i)
            if (bytes[i] == (row->key & 0xFFu))
                return std::int32_t(row->bytes);
    return -1;
}

} // namespace

std::int32_t cacheSizeFromDescriptors(const CpuInfoSource& cpu) { return largestListedCache(cpu, 0); }

std::int32_t lookupCacheDescriptors(const CpuInfoSource& cpu)
{
    return isIntelCpu(cpu) ? largestListedCache(cpu, 524288) : -1;
}

CacheSizeAnswer detectMaxCacheSize(const CpuInfoSource& cpu)
{
    const std::uint32_t maxLeaf = getMaxCpuidLeaf(cpu);
    // Below leaf 2, or on a non-Intel processor, the no-SSE3 status is reported with size 0.
    if (maxLeaf < 2 || !isIntelCpu(cpu))
        return {kFftWarningNoSse3, 0};
    // A highest leaf of 2 or 3 means descriptors are used; a -1 from them becomes the
    // no-cache-size warning.
    if (maxLeaf < 4) {
        const std::int32_t bytes = cacheSizeFromDescriptors(cpu);
        return bytes >= 0 ? CacheSizeAnswer{kFftOk, bytes} : CacheSizeAnswer{kFftWarningNoCacheSize, 0};
    }
    std::int32_t largest = 0;
    // Subleaves are enumerated until a type of 0 ends the list, capped at 32, and the largest data
    // or unified cache wins.
    for (std::uint32_t subLeaf = 0; subLeaf < 32; ++subLeaf) {
        const CpuidRegisters r = cpu.readCpuid(4, subLeaf);
        const std::uint32_t type = r.eax & 0x1Fu;
        if (type == 0)
            break;
        if (type == 2)  // instruction cache
            continue;
        // Each field is stored minus one. For example, 16 ways, 1 partition, 64-byte lines and ECX
        // = 1023 give 16 * 1 * 64 * 1024 = 1048576 bytes.
        const std::uint32_t ways = (r.ebx >> 22) + 1;
        const std::uint32_t partitions = ((r.ebx >> 12) & 0x3FFu) + 1;
        const std::uint32_t lineSize = (r.ebx & 0xFFFu) + 1;
        // 32-bit arithmetic as the detection has always done: a cache of 2 GiB or more wraps and
        // is not taken.
        const std::int32_t bytes = std::int32_t(ways * partitions * lineSize * (r.ecx + 1));
        if (bytes > largest)
            largest = bytes;
    }
    return largest > 0 ? CacheSizeAnswer{kFftOk, largest} : CacheSizeAnswer{kFftWarningNoCacheSize, 0};
}

std::int32_t initCpuDispatch()
{
    std::uint64_t mask = 0;
    // Uses the cached host mask, so processorRunsBuild later judges by the same features that
    // chose the slot.
    getCpuFeatures(&mask);
    const DispatchChoice choice = choiceFor(mask, isIntelCpu(hostCpu()));
    gBuildSlot.store(choice.slot, std::memory_order_relaxed);
    return choice.status;
}

BuildSlot currentBuildSlot() { return BuildSlot(gBuildSlot.load(std::memory_order_relaxed)); }

bool processorRunsBuild(BuildSlot slot)
{
    std::uint64_t mask = 0;
    getCpuFeatures(&mask);
    // A slot runs if it is at or below the slot the features earn; for example, an SSE4.1
    // processor (slot 3) runs slots 0 to 3 but not AVX.
    return slot <= buildSlotForFeatures(mask);
}

BuildSlot useBuildSlot(BuildSlot slot)
{
    // The previous slot is returned so that the caller can restore it.
    return BuildSlot(gBuildSlot.exchange(slot, std::memory_order_relaxed));
}

std::int32_t getCpuFeatures(std::uint64_t* mask)
{
    // Detected on the first call only; C++ static initialization gives concurrent first callers
    // one shared result.
    static const std::uint64_t detected = detectCpuFeatures(hostCpu());
    *mask = detected;
    return 1;
}

std::int32_t getMaxCacheSize(std::int32_t* bytes)
{
    if (!bytes)
        return kFftNullPointer;
    // Cached on the first call, warning status included, so later calls repeat the same answer.
    static const CacheSizeAnswer answer = detectMaxCacheSize(hostCpu());
    *bytes = answer.bytes;
    return answer.status;
}

} // namespace realfft
