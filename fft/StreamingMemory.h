// The zero fill and the streaming copy loop of the generic, SSSE3 and SSE4.1 builds, on 16-byte
// stores of SSE2. A fill or copy much larger than the largest cache goes around it with
// non-temporal stores: the cache size comes from cpuid leaf 2 (lookupCacheDescriptors), asked
// afresh for each one large enough to need it.
//
// Each build includes this file after its own target pragma, if any, and gets its own copy
// (everything here has internal linkage). Include the standard headers first.
#pragma once

#include "CpuDispatch.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace realfft {
namespace {

constexpr std::int32_t kStreamingFillFloor = 524288;  // fills this large or smaller stay in the cache

template <int Bytes>
inline void storeZeros(unsigned char* p)
{
    static constexpr unsigned char kZeros[Bytes] = {};
    std::memcpy(p, kZeros, Bytes);
}

template <int Bytes>
inline void copyUnit(const unsigned char* src, unsigned char* dst)
{
    std::memcpy(dst, src, Bytes);
}

// Fewer than 16 bytes: two stores that may overlap, or single bytes.
inline void zeroShort(unsigned char* p, std::int32_t count)
{
    if (count >= 8) {
        storeZeros<8>(p);
        storeZeros<8>(p + count - 8);
    } else if (count >= 4) {
        storeZeros<4>(p);
        storeZeros<4>(p + count - 4);
    } else {
        for (std::int32_t i = 0; i < count; ++i)
            p[i] = 0;
    }
}

// Clears count >= 1 bytes at any alignment: a head of 1, 2, 4 and 8 bytes to the 16-byte boundary,
// then aligned 16-byte stores, streaming when more than 512 KiB remain and at least the size of
// the largest cache, then the tail.
inline void fillZeroSse(void* data, std::int32_t count, const CpuInfoSource& cpu)
{
    auto* p = static_cast<unsigned char*>(data);
    if (count < 16) {
        zeroShort(p, count);
        return;
    }
    const std::int32_t head = std::int32_t(-reinterpret_cast<std::uintptr_t>(p) & 15);
    if (head & 1)
        *p++ = 0;
    if (head & 2) {
        storeZeros<2>(p);
        p += 2;
    }
    if (head & 4) {
        storeZeros<4>(p);
        p += 4;
    }
    if (head & 8) {
        storeZeros<8>(p);
        p += 8;
    }
    count -= head;
    const __m128i zero = _mm_setzero_si128();
    if (count > kStreamingFillFloor) {
        const std::int32_t cache = lookupCacheDescriptors(cpu);
        if (cache > 0 && count >= cache) {
            for (; count >= 16; count -= 16, p += 16)
                _mm_stream_si128(reinterpret_cast<__m128i*>(p), zero);
            _mm_sfence();
            zeroShort(p, count);
            return;
        }
    }
    for (; count >= 64; count -= 64, p += 64) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), zero);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), zero);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), zero);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), zero);
    }
    for (; count >= 16; count -= 16, p += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(p), zero);
    zeroShort(p, count);
}

// Reads one byte of every `line` bytes of [p, p + count), from the start or from the end down, so
// that the lines are on their way in before the stores that follow need them.
inline void readAhead(const unsigned char* p, std::int32_t count, std::int32_t line, bool fromEnd)
{
    unsigned char sink = 0;
    if (fromEnd) {
        for (std::int32_t offset = count - 1; offset >= 0; offset -= line)
            sink |= *static_cast<const volatile unsigned char*>(p + offset);
    } else {
        for (std::int32_t offset = 0; offset < count; offset += line)
            sink |= *static_cast<const volatile unsigned char*>(p + offset);
    }
    static_cast<void>(sink);
}

// Copies the whole 16-byte units of count bytes to a 16-byte aligned dst with non-temporal stores,
// 256 KiB of source read ahead at a time; returns the bytes left (fewer than 16). Ends with a store
// fence, so that later stores of the thread follow.
inline std::int32_t copyStreaming(const unsigned char*& src, unsigned char*& dst, std::int32_t count,
                                  std::int32_t line)
{
    constexpr std::int32_t kPiece = 262144;
    const auto streamUnits = [&](std::int32_t bytes) {
        for (; bytes >= 16; bytes -= 16, count -= 16, src += 16, dst += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
    };
    while (count >= kPiece) {
        readAhead(src, kPiece, line, false);
        streamUnits(kPiece);
    }
    readAhead(src, count, line, true);
    streamUnits(count);
    _mm_sfence();
    return count;
}

} // namespace
} // namespace realfft
