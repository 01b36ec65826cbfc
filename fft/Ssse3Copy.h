// The copy of the SSSE3 and SSE4.1 builds (both include this file after their target pragma and get
// their own copy; everything here has internal linkage). Needs SSSE3 for the byte shifts that
// join aligned loads.
#pragma once

#include "CpuDispatch.h"
#include "StreamingMemory.h"

#include <cstdint>
#include <cstring>
#include <tmmintrin.h>

namespace realfft {
namespace {

// Pieces of 32, 16, 8 and 4 bytes from the start as the bits of count (< 64) say, then the last 1
// to 3 bytes from the end.
inline void copyPiecesForward(const unsigned char* src, unsigned char* dst, std::int32_t count)
{
    if (count & 32) {
        copyUnit<32>(src, dst);
        src += 32;
        dst += 32;
    }
    if (count & 16) {
        copyUnit<16>(src, dst);
        src += 16;
        dst += 16;
    }
    if (count & 8) {
        copyUnit<8>(src, dst);
        src += 8;
        dst += 8;
    }
    if (count & 4) {
        copyUnit<4>(src, dst);
        src += 4;
        dst += 4;
    }
    for (std::int32_t i = (count & 3) - 1; i >= 0; --i)
        dst[i] = src[i];
}

// Moves of 16-byte units, 64 bytes per step, to an aligned dst.
template <bool AlignedLoads>
inline void copy64(const unsigned char*& src, unsigned char*& dst, std::int32_t& count, std::int32_t stopBelow)
{
    for (; count >= stopBelow; count -= 64, src += 64, dst += 64) {
        for (int i = 0; i < 64; i += 16) {
            const __m128i v = AlignedLoads ? _mm_load_si128(reinterpret_cast<const __m128i*>(src + i))
                                           : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), v);
        }
    }
}

// For a source Shift bytes past a 16-byte boundary: aligned loads joined pairwise by a byte shift,
// 64 bytes per step. The loads read up to 16 - Shift bytes past the step's end, so the loop keeps
// 16 bytes of the source in hand.
template <int Shift>
inline void copyShifted(const unsigned char*& src, unsigned char*& dst, std::int32_t& count)
{
    const auto* aligned = reinterpret_cast<const __m128i*>(src - Shift);
    __m128i previous = _mm_load_si128(aligned);
    for (; count >= 80; count -= 64, src += 64, dst += 64, aligned += 4) {
        __m128i next[4];
        for (int i = 0; i < 4; ++i)
            next[i] = _mm_load_si128(aligned + 1 + i);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), _mm_alignr_epi8(next[0], previous, Shift));
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_alignr_epi8(next[1], next[0], Shift));
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_alignr_epi8(next[2], next[1], Shift));
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 48), _mm_alignr_epi8(next[3], next[2], Shift));
        previous = next[3];
    }
}

// Both 16-byte aligned. Copies whose source lies up to 160 bytes ahead of dst within a 4 KiB page
// (or far behind it) run forward, all others backward from the end, so that a load never waits on
// a store to an address that matches it in the low 12 bits.
inline void copyAligned(const unsigned char* src, unsigned char* dst, std::int32_t count)
{
    const std::int32_t d = std::int32_t(reinterpret_cast<std::uintptr_t>(src) & 4095) -
                           std::int32_t(reinterpret_cast<std::uintptr_t>(dst) & 4095);
    if ((d > 0 && d <= 160) || d < -3936) {
        copy64<true>(src, dst, count, 64);
        for (std::int32_t piece = 32; piece >= 1; piece /= 2) {
            if (count & piece) {
                std::memcpy(dst, src, std::size_t(piece));
                src += piece;
                dst += piece;
            }
        }
        return;
    }
    for (std::int32_t piece = 1; piece <= 32; piece *= 2) {
        if (count & piece) {
            count -= piece;
            std::memcpy(dst + count, src + count, std::size_t(piece));
        }
    }
    for (count -= 64; count >= 0; count -= 64) {
        for (int i = 48; i >= 0; i -= 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + count + i),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(src + count + i)));
    }
}

// The copy core: no checks, count >= 1, src and dst not overlapping. Streams from 1 MiB on, once
// the count reaches half the largest cache that leaf 2 lists.
inline void copyBytesSsse3(const void* source, void* destination, std::int32_t count, const CpuInfoSource& cpu)
{
    const auto* src = static_cast<const unsigned char*>(source);
    auto* dst = static_cast<unsigned char*>(destination);
    if (count < 64) {
        copyPiecesForward(src, dst, count);
        return;
    }
    const bool dstAlignedOnEntry = (reinterpret_cast<std::uintptr_t>(dst) & 15) == 0;
    if (!dstAlignedOnEntry) {
        copyUnit<16>(src, dst);
        const std::int32_t step = 16 - std::int32_t(reinterpret_cast<std::uintptr_t>(dst) & 15);
        src += step;
        dst += step;
        count -= step;
        if (count < 64) {
            copyPiecesForward(src, dst, count);
            return;
        }
    }
    const std::int32_t srcOffset = std::int32_t(reinterpret_cast<std::uintptr_t>(src) & 15);
    if (count >= 1048576 && (dstAlignedOnEntry || srcOffset != 0)) {
        const std::int32_t cache = lookupCacheDescriptors(cpu);
        if (cache > 0 && count >= cache / 2) {
            count = copyStreaming(src, dst, count, 64);
            copyPiecesForward(src, dst, count);
            return;
        }
    }
    if (srcOffset == 0) {
        copyAligned(src, dst, count);
        return;
    }
    if (srcOffset % 4 == 0) {
        copyUnit<16>(src, dst);
        src += 16;
        dst += 16;
        count -= 16;
        switch (srcOffset) {
        case 4: copyShifted<4>(src, dst, count); break;
        case 8: copyShifted<8>(src, dst, count); break;
        default: copyShifted<12>(src, dst, count); break;
        }
    }
    copy64<false>(src, dst, count, 64);
    copyPiecesForward(src, dst, count);
}

} // namespace
} // namespace realfft
