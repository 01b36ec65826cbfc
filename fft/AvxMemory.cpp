// The AVX build's fills and copies: 32-byte stores after a short unaligned head, non-temporal
// stores for fills larger than 2 MiB and the largest cache, and the processor's repeated string
// moves for copies of 32 KiB and more.
#include "AvxBuild.h"

#include "CpuDispatch.h"
#include "FftMemory.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#pragma GCC target("avx")

namespace realfft::avx {

namespace {

// zeroBytes sends only fills above this size to fillZeroStreaming, which also keeps to plain
// stores unless the fill is larger than the largest cache.
constexpr std::int32_t kStreamingFillFloor = 2097152;  // fills this large or smaller stay plain
// Also splits fillZeroPlain: below it, aligned 32-byte stores run upward; from it on, 16-byte
// stores run downward.
constexpr std::int32_t kStringCopyFloor = 32768;       // copies from here use repeated string moves

// The size is a template constant, so each piece is one fixed-size memcpy, which needs no
// alignment of either pointer.
template <int Bytes>
inline void move(const unsigned char* src, unsigned char* dst)
{
    std::memcpy(dst, src, Bytes);
}

template <int Bytes>
inline void storeZeros(unsigned char* p)
{
    static constexpr unsigned char kZeros[Bytes] = {};
    std::memcpy(p, kZeros, Bytes);
}

// Pieces of a short fill or copy, by the bits of count (below 256) from the highest: 128, 64 and 32
// bytes as unaligned 32-byte moves, then 16, 8, 4, 2 and 1. piece(offset, bytes) moves one.
template <typename Piece>
inline void byBits(std::int32_t count, Piece piece)
{
    std::int32_t at = 0;
    for (std::int32_t bytes = 128; bytes >= 1; bytes /= 2) {
        if (count & bytes) {
            piece(at, bytes);
            at += bytes;
        }
    }
}

inline void zeroByBits(unsigned char* p, std::int32_t count)
{
    byBits(count, [p](std::int32_t at, std::int32_t bytes) {
        switch (bytes) {
        case 16: storeZeros<16>(p + at); break;
        case 8: storeZeros<8>(p + at); break;
        case 4: storeZeros<4>(p + at); break;
        case 2: storeZeros<2>(p + at); break;
        case 1: storeZeros<1>(p + at); break;
        default:
            // The 128-, 64- and 32-byte pieces are made of 32-byte stores.
            for (std::int32_t i = 0; i < bytes; i += 32)
                storeZeros<32>(p + at + i);
        }
    });
}

inline void copyByBits(const unsigned char* src, unsigned char* dst, std::int32_t count)
{
    byBits(count, [src, dst](std::int32_t at, std::int32_t bytes) {
        switch (bytes) {
        case 16: move<16>(src + at, dst + at); break;
        case 8: move<8>(src + at, dst + at); break;
        case 4: move<4>(src + at, dst + at); break;
        case 2: move<2>(src + at, dst + at); break;
        case 1: move<1>(src + at, dst + at); break;
        default:
            for (std::int32_t i = 0; i < bytes; i += 32)
                move<32>(src + at + i, dst + at + i);
        }
    });
}

std::int32_t largestCache()
{
    std::int32_t bytes = 0;
    // A failed query gives 0, which makes fillZeroStreaming fall back to fillZeroPlain.
    return getMaxCacheSize(&bytes) == kFftOk ? bytes : 0;
}

} // namespace

void fillZeroPlain(void* data, std::int32_t count)
{
    auto* p = static_cast<unsigned char*>(data);
    if (count < 256) {
        zeroByBits(p, count);
        return;
    }
    // -address & 31 is the distance to the next 32-byte boundary. One unaligned 32-byte store
    // covers it, since count is at least 256; p then moves by head only, and the aligned stores
    // rewrite the overlap. Example: an address ending in 0x0C gives head 20.
    if (const std::int32_t head = std::int32_t(-reinterpret_cast<std::uintptr_t>(p) & 31)) {
        storeZeros<32>(p);
        p += head;
        count -= head;
    }
    const __m256i zero = _mm256_setzero_si256();
    if (count < kStringCopyFloor) {
        // p is now 32-byte aligned, as the aligned stores require; the rest, below 256 bytes, goes
        // by bits.
        for (; count >= 256; count -= 256, p += 256)
            for (int i = 0; i < 256; i += 32)
                _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), zero);
        zeroByBits(p, count);
        return;
    }
    // Long fills run from the end down, in 64-byte blocks of 16-byte stores; two unaligned stores
    // first cover the part that is not a whole block.
    if (count % 64 != 0) {
        // These two stores zero the last 64 bytes, so rounding count down to a multiple of 64
        // loses nothing. Example: count 40010 covers bytes 39946 to 40009, then count becomes
        // 40000 and the blocks start at 39936.
        storeZeros<32>(p + count - 64);
        storeZeros<32>(p + count - 32);
        count -= count % 64;
    }
    const __m128i zero16 = _mm_setzero_si128();
    for (std::int32_t at = count - 64; at >= 0; at -= 64)
        for (int i = 48; i >= 0; i -= 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(p + at + i), zero16);
}

void fillZeroStreaming(void* data, std::int32_t count, std::int32_t cacheBytes)
{
    // A fill that fits in the largest cache, or an unknown cache size (0), keeps to fillZeroPlain.
    if (count <= kStreamingFillFloor || cacheBytes <= 0 || count <= cacheBytes) {
        fillZeroPlain(data, count);
        return;
    }
    auto* p = static_cast<unsigned char*>(data);
    // Aligns p to 64 bytes; the head is at most 63 bytes, so two unaligned 32-byte stores cover
    // it. The streamed blocks then start on a cache-line boundary and meet the 32-byte alignment
    // that the streaming stores need.
    if (const std::int32_t head = std::int32_t(-reinterpret_cast<std::uintptr_t>(p) & 63)) {
        storeZeros<32>(p);
        storeZeros<32>(p + 32);
        p += head;
        count -= head;
    }
    const __m256i zero = _mm256_setzero_si256();
    for (; count >= 64; count -= 64, p += 64) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), zero);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p + 32), zero);
    }
    // After the loop count is below 64: a 32-byte and a 16-byte streaming store, then the last 15
    // bytes or fewer by plain stores.
    if (count & 32) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), zero);
        p += 32;
    }
    if (count & 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128());
        p += 16;
    }
    zeroByBits(p, count & 15);
    // Orders the non-temporal stores before any later store, so other code sees the zeros.
    _mm_sfence();
}

void copyBytesPlain(const void* source, void* destination, std::int32_t count)
{
    const auto* src = static_cast<const unsigned char*>(source);
    auto* dst = static_cast<unsigned char*>(destination);
    if (count < 256) {
        copyByBits(src, dst, count);
        return;
    }
    // Aligns dst only; src moves by the same head, so its alignment is tested separately below.
    if (const std::int32_t head = std::int32_t(-reinterpret_cast<std::uintptr_t>(dst) & 31)) {
        move<32>(src, dst);
        src += head;
        dst += head;
        count -= head;
    }
    const std::uintptr_t srcAddress = reinterpret_cast<std::uintptr_t>(src);
    // Copies from 16 KiB up take the downward path. copyBytes sends 32 KiB and more to string
    // moves, so this path sees only 16 KiB to below 32 KiB.
    if (count < 16384) {
        // With src 16-byte aligned, 256-byte groups of 32-byte loads are used, aligned loads only
        // if src is 32-byte aligned. Otherwise 16-byte unaligned loads go in 64-byte groups.
        // Stores are always aligned, since dst is.
        if (srcAddress % 16 == 0) {
            const bool aligned32 = srcAddress % 32 == 0;
            for (; count >= 256; count -= 256, src += 256, dst += 256) {
                for (int i = 0; i < 256; i += 32) {
                    const auto* from = reinterpret_cast<const __m256i*>(src + i);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i),
                                       aligned32 ? _mm256_load_si256(from) : _mm256_loadu_si256(from));
                }
            }
        } else {
            for (; count >= 64; count -= 64, src += 64, dst += 64)
                for (int i = 0; i < 64; i += 16)
                    _mm_store_si128(reinterpret_cast<__m128i*>(dst + i),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        }
        // Leaves below 256 or below 64 bytes, within the range byBits handles.
        copyByBits(src, dst, count);
        return;
    }
    // Long copies run from the end down, in 64-byte blocks of 16-byte moves; two unaligned moves first
    // cover the part that is not a whole block.
    if (count % 64 != 0) {
        // Copies the last 64 bytes first, so count can drop to a multiple of 64.
        move<32>(src + count - 64, dst + count - 64);
        move<32>(src + count - 32, dst + count - 32);
        count -= count % 64;
    }
    // A 32-byte aligned src is also 16-byte aligned, as the aligned 16-byte loads need.
    const bool aligned32 = srcAddress % 32 == 0;
    for (std::int32_t at = count - 64; at >= 0; at -= 64) {
        for (int i = 48; i >= 0; i -= 16) {
            const auto* from = reinterpret_cast<const __m128i*>(src + at + i);
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + at + i),
                            aligned32 ? _mm_load_si128(from) : _mm_loadu_si128(from));
        }
    }
}

void copyBytesString(const void* source, void* destination, std::int32_t count)
{
    // The ABI keeps the direction flag clear, so the string moves run upward.
    const auto* src = static_cast<const unsigned char*>(source);
    auto* dst = static_cast<unsigned char*>(destination);
    // Zero low bits in the xor mean src and dst share their alignment to that unit. Example: src
    // ending 0x13 and dst ending 0x2B give 0x38, so the unit is 8. Head 5 is moved as 1 then 4
    // bytes, leaving both at 8-byte boundaries.
    const std::uintptr_t agree = reinterpret_cast<std::uintptr_t>(src) ^ reinterpret_cast<std::uintptr_t>(dst);
    const std::int32_t unit = agree % 8 == 0 ? 8 : agree % 4 == 0 ? 4 : agree % 2 == 0 ? 2 : 1;
    std::size_t bytes = std::size_t(count);
    if (unit > 1) {
        // Single moves up to dst's boundary of the unit (the count always covers it: at least 32 KiB).
        const std::size_t head = std::size_t(-reinterpret_cast<std::uintptr_t>(dst) & std::uintptr_t(unit - 1));
        for (std::size_t piece = 1; piece < std::size_t(unit); piece *= 2) {
            if (head & piece) {
                std::memcpy(dst, src, piece);
                src += piece;
                dst += piece;
                bytes -= piece;
            }
        }
    }
    // The asm constraints advance dst, src and units, so the tail below continues where the string
    // move stopped.
    std::size_t units = bytes / std::size_t(unit);
    switch (unit) {
    case 8: __asm__ volatile("rep movsq" : "+D"(dst), "+S"(src), "+c"(units) : : "memory"); break;
    case 4: __asm__ volatile("rep movsl" : "+D"(dst), "+S"(src), "+c"(units) : : "memory"); break;
    case 2: __asm__ volatile("rep movsw" : "+D"(dst), "+S"(src), "+c"(units) : : "memory"); break;
    default: __asm__ volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(units) : : "memory"); break;
    }
    // The remainder is below the unit, so at most 7 bytes, which the 4-, 2- and 1-byte pieces
    // cover.
    bytes %= std::size_t(unit);
    for (std::size_t piece = 4; piece >= 1; piece /= 2) {
        if (bytes & piece) {
            std::memcpy(dst, src, piece);
            src += piece;
            dst += piece;
        }
    }
}

std::int32_t zeroBytes(void* data, std::int32_t count)
{
    // largestCache is queried on every fill larger than 2 MiB.
    return guardedFill(data, count, [](void* p, std::int32_t bytes) {
        if (bytes > kStreamingFillFloor)
            fillZeroStreaming(p, bytes, largestCache());
        else
            fillZeroPlain(p, bytes);
    });
}

std::int32_t zeroDoubles(double* data, std::int32_t count) { return zeroDoublesWith(data, count, avx::zeroBytes); }

std::int32_t copyBytes(const void* src, void* dst, std::int32_t count)
{
    return guardedCopy(src, dst, count, [](const void* from, void* to, std::int32_t bytes) {
        // The same 32 KiB threshold as in fillZeroPlain chooses string moves over vector moves.
        if (bytes >= kStringCopyFloor)
            copyBytesString(from, to, bytes);
        else
            copyBytesPlain(from, to, bytes);
    });
}

} // namespace realfft::avx
