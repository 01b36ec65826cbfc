/*
 * Packs bytes into Quelz format 2 and decodes formats 1 and 2. encodeQuelz() stores short input as
 * one literal block; otherwise it sizes a table of 64-byte buckets and runs CQuelzWriter::pack().
 * pack() hashes the five bytes at each position to find earlier occurrences, and it weighs
 * overlapping candidates by estimated bytes per matched byte. It then writes literal blocks and
 * references, spreading distance bits across neighbouring header bytes. decodeStream() reverses
 * this for both formats and checks every stream read and output write against the given lengths;
 * decodeQuelz() validates sizes and picks the decoder by the prefix.
 */
#include "Core/Quelz.h"

#include "Core/ZelMemAllocator.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace zel {

// load32, load64 and the countr_zero trick in equalBytes all read bytes in little-endian order.
static_assert(std::endian::native == std::endian::little, "Quelz words are read in host order");

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// --- Format constants shared by the writer and the readers

constexpr u32 kFormat2Prefix = 0x25;     // format 2, minimum reference length 5
constexpr i32 kMinMatch = 5;
constexpr i32 kMaxMatch = 529;
constexpr i32 kShortMatchMax = 19;       // longest length held in the header's count field
constexpr i32 kOneByteLengthMax = 274;   // longest length held in one extra length byte
constexpr i32 kTailBytes = 6;            // a format-2 stream ends with at least this many literals
constexpr i32 kShortInput = 16;          // below this the input is stored as one literal block
constexpr u32 kMinDistance = 8;
constexpr u32 kMaxDistance = 8388607;
constexpr u32 kFarDistance = 262144;     // from here a match needs 6 bytes to pay off
constexpr u32 kDistanceMask = 0x7FFFFF;

inline u32 load32(const u8* p) noexcept
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline u64 load64(const u8* p) noexcept
{
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// --- Writer

// A 64-byte bucket of the match table: seven (first 4 bytes, position) pairs in a ring whose
// newest pair starts at word `newest` (0, 2, ..., 12); older pairs follow at +2, wrapping.
struct Bucket {
    u32 words[14];
    u32 newest;
    u32 unused;
};
// One bucket fills one 64-byte unit, which matches the 64-byte alignment that mask gives the hash.
static_assert(sizeof(Bucket) == 64);

constexpr int kPairsPerBucket = 7;
constexpr u32 kMinTableBytes = 8192;
constexpr u32 kMaxTableBytes = 8388608;

struct Match {
    i32 start = 0;
    i32 length = 0;
    u32 distance = 0;
    i32 end() const noexcept { return start + length; }
};

class CQuelzWriter {
public:
    CQuelzWriter(const u8* source, i32 n, u8* destination, Bucket* table, u32 tableBytes) noexcept
        : src(source), n(n), out(destination), table(table), mask((tableBytes - 1) & ~u32(63))
    {
        const u32 first = load32(src);
        for (u32 b = 0; b < tableBytes / sizeof(Bucket); ++b) {
            for (int i = 0; i < 14; i += 2) {
                table[b].words[i] = first;
                table[b].words[i + 1] = 0;
            }
            table[b].newest = 0;
        }
    }

    // Returns the end of the packed bytes.
    u8* pack() noexcept
    {
        *out++ = kFormat2Prefix;
        // pending holds a found match that has not yet been written, so the next position's match
        // can compete with it.
        bool hasPending = false;
        Match pending;
        i32 p = 0;
        // Stopping 16 bytes before the end keeps findMatch's 4-byte and 5th-byte reads inside the
        // input.
        while (p < n - 15) {
            // Matches never cover the last kTailBytes bytes, so the final literal block always
            // holds at least six bytes.
            const i32 maxLen = std::min(n - kTailBytes - p, kMaxMatch);
            Match found;
            if (!findMatch(p, maxLen, found)) {
                ++p;
                continue;
            }
            if (!hasPending) {
                pending = found;
                hasPending = true;
                ++p;
                continue;
            }
            // Cross-multiplied cost per matched byte avoids division: pending of length 6 and cost
            // 4 against found of length 10 and cost 5 gives 5*6=30 <= 4*10=40, so found is written
            // and pending is dropped into its literals.
            if (cost(found) * pending.length <= cost(pending) * found.length) {
                emitMatch(found);
                // Entering a position inside the emitted match gives later searches a candidate
                // there, since positions up to found.end() are skipped.
                enter(found.start + 4);
                p = found.end();
                hasPending = false;
            } else {
                emitMatch(pending);
                // A found match that does not overlap pending survives as the new pending one; an
                // overlapping one is discarded.
                if (pending.end() <= found.start) {
                    pending = found;
                    ++p;
                } else {
                    hasPending = false;
                    p = std::max(p + 1, pending.end());
                }
            }
        }
        if (hasPending)
            emitMatch(pending);
        // Writes the remaining literals with no distance bits, ending the stream.
        writeLiteralBlock(0, n - anchor);
        return out;
    }

private:
    Bucket& bucketOf(u32 word, u8 fifth) const noexcept
    {
        // Hashes the first five bytes; masking with low six bits cleared yields a byte offset of a
        // bucket, which is then divided into an index.
        const u32 h = (((fifth ^ 0x85A308D3u) * (word ^ 0x243F6A88u)) >> 8) & mask;
        return table[h / sizeof(Bucket)];
    }

    static void insert(Bucket& b, u32 word, i32 position) noexcept
    {
        // newest steps back one pair and wraps from 0 to 12, overwriting the oldest of the seven
        // pairs.
        b.newest = b.newest == 0 ? 12 : b.newest - 2;
        b.words[b.newest] = word;
        b.words[b.newest + 1] = u32(position);
    }

    void enter(i32 position) noexcept
    {
        const u32 word = load32(src + position);
        insert(bucketOf(word, src[position + 4]), word, position);
    }

    // Equal bytes of a and b counted up to max.
    static i32 equalBytes(const u8* a, const u8* b, i32 max) noexcept
    {
        i32 k = 0;
        while (k + 8 <= max) {
            const u64 diff = load64(a + k) ^ load64(b + k);
            if (diff)
                return k + (std::countr_zero(diff) >> 3);
            k += 8;
        }
        while (k < max && a[k] == b[k])
            ++k;
        return k;
    }

    // Searches p's bucket, enters p, and tells whether the best candidate is worth a
    // reference; an accepted match is extended backwards over equal bytes.
    bool findMatch(i32 p, i32 maxLen, Match& match) noexcept
    {
        const u32 word = load32(src + p);
        Bucket& b = bucketOf(word, src[p + 4]);
        // Starting at 1 means a candidate is recorded only with a length of at least 2.
        i32 bestLen = 1;
        u32 bestDist = 0;
        u32 i = b.newest;
        for (int k = 0; k < kPairsPerBucket; ++k, i = i == 12 ? 0 : i + 2) {
            if (b.words[i] != word)
                continue;
            const u32 d = u32(p) - b.words[i + 1];
            // Limiting to the distance keeps a match from overlapping its own source, which format
            // 2 rejects.
            const i32 limit = i32(std::min<u32>(u32(maxLen), d));
            const i32 len = limit <= 4 ? limit : 4 + equalBytes(src + p + 4, src + b.words[i + 1] + 4, limit - 4);
            if (len > bestLen) {
                bestLen = len;
                bestDist = d;
            }
        }
        // When the best length equals its distance, as in a pattern repeating every d bytes, p is
        // not entered, so older pairs stay in the ring.
        if (bestDist != u32(bestLen))
            insert(b, word, p);

        if (bestDist < kMinDistance || bestDist > kMaxDistance)
            return false;
        // Distances from kFarDistance on need three offset bytes, so those matches need six bytes
        // instead of five.
        if (bestLen < (bestDist < kFarDistance ? kMinMatch : kMinMatch + 1))
            return false;

        const i32 d = i32(bestDist);
        // Extension stays within maxLen and the distance, stops at the anchor so emitted bytes are
        // not reused, and stops at the input start.
        i32 extend = std::min({ std::min(maxLen, d) - bestLen, p - anchor, p - d });
        i32 start = p;
        while (extend-- > 0 && src[start - 1] == src[start - 1 - d]) {
            --start;
            ++bestLen;
        }
        match = { start, bestLen, bestDist };
        return true;
    }

    // Estimated packed bytes of a match and the literals before it.
    i64 cost(const Match& m) const noexcept
    {
        const i64 r = m.start - anchor;
        // Applies the same shifts as emitMatch, so the distance compared with the thresholds is
        // the one actually stored.
        u32 d = m.distance >> carryShift;
        if (r > 0)
            d >>= 2;
        // For example, 20 literals before a match whose stored distance is 1250 cost 20+1+1+2+1+0
        // = 25.
        return r + (r > 0) + (r >= 16) + 2 + (d >= 1024) + (d >= kFarDistance);
    }

    void writeLiteralBlock(u32 distanceBits, i32 count) noexcept
    {
        // A count below 16 sits in the low nibble; a zero nibble announces the extended count.
        if (count < 16) {
            *out++ = u8((distanceBits << 6) | u32(count));
        } else {
            *out++ = u8(distanceBits << 6);
            // count - 16 is written seven bits at a time, low group first, with the high bit
            // meaning more follows; 200 becomes 0xB8, 0x01.
            u32 v = u32(count - 16);
            while (v >= 0x80) {
                *out++ = u8(v | 0x80);
                v >>= 7;
            }
            *out++ = u8(v);
        }
        std::memcpy(out, src + anchor, size_t(count));
        out += count;
    }

    // Writes the literals from the anchor up to the match, then the reference, spreading the
    // distance's low bits over the spare bits of the blocks before it.
    void emitMatch(const Match& m) noexcept
    {
        u32 d = m.distance;
        // The lowest bits of this distance go into the top bits of the previous reference's last
        // offset byte.
        if (carryShift > 0) {
            *carryByte |= u8((d & ((1u << carryShift) - 1)) << (8 - carryShift));
            d >>= carryShift;
        }
        const i32 r = m.start - anchor;
        if (r > 0) {
            writeLiteralBlock(d & 3, r);
            d >>= 2;
        }
        // t is the number of offset bytes and doubles as the type field in bits 4 and 5.
        const u32 t = d < 1024 ? 1 : d < kFarDistance ? 2 : 3;
        const i32 len = m.length;
        *out++ = u8(((d & 3) << 6) | (t << 4) | (len <= kShortMatchMax ? u32(len - 4) : 0));
        u32 offset = d >> 2;
        for (u32 k = 0; k < t; ++k, offset >>= 8)
            *out++ = u8(offset);
        // A distance below 2^23 leaves an offset of at most 21 bits, so a three-byte offset has
        // three spare top bits for the next distance.
        carryByte = out - 1;
        carryShift = t == 3 ? 3 : 0;
        // Lengths 20 to 274 take one byte of len - 20; longer ones take 255 then len - 275, so 300
        // becomes 255, 25.
        if (len > kShortMatchMax) {
            if (len <= kOneByteLengthMax) {
                *out++ = u8(len - 20);
            } else {
                *out++ = 255;
                *out++ = u8(len - 275);
            }
        }
        anchor = m.end();
    }

    const u8* src;
    const i32 n;
    u8* out;
    Bucket* table;
    const u32 mask;
    i32 anchor = 0;
    u8* carryByte = nullptr;
    u32 carryShift = 0;
};

// --- Readers

// One decoder for both formats; Format selects the differences.
template <int Format>
i32 decodeStream(const u8* in, u32 length, u8* out, u32 rawSize) noexcept
{
    // Format 2 ends with six literals and format 1 with five; the minimum length is that tail plus
    // the prefix and a header.
    constexpr u32 minLength = Format == 2 ? 8 : 7;
    constexpr u32 tail = Format == 2 ? 6 : 5;
    if (length < minLength)
        return kQuelzStreamOverrun;

    // m is the minimum reference length from the prefix's low nibble, 5 for the writer's prefix.
    const u32 m = in[0] & 15;
    const u32 stopAt = length - tail;
    u32 pos = 1;
    u64 produced = 0;
    u32 carry = 0;
    u32 shift = 0;
    bool referenceNext = false;

    for (;;) {
        if (pos >= length)
            return kQuelzStreamOverrun;
        const u32 h = in[pos++];
        const u32 type = (h >> 4) & 3;
        const u32 c = h & 15;
        const u32 top = h >> 6;

        // Right after a literal block, a type-0 header is read as a reference with no offset
        // bytes.
        if (type == 0 && !referenceNext) {
            u64 count = c;
            if (c == 0) {
                if constexpr (Format == 2) {
                    u64 v = 0;
                    for (int k = 0; k < 5; ++k) {
                        if (pos >= length)
                            return kQuelzStreamOverrun;
                        const u32 b = in[pos++];
                        v |= u64(b & 0x7F) << (7 * k);
                        if (!(b & 0x80))
                            break;
                    }
                    // Five groups can hold 35 bits; masking keeps the count within 31 bits.
                    count = (v & 0x7FFFFFFF) + 16;
                } else {
                    if (pos >= length)
                        return kQuelzStreamOverrun;
                    const u32 b1 = in[pos++];
                    count = 16 + b1;
                    if (b1 == 255) {
                        if (pos >= length)
                            return kQuelzStreamOverrun;
                        count += in[pos++];
                    }
                }
            }
            // produced is 64-bit, so adding count cannot wrap before the comparison.
            if (produced + count > rawSize)
                return kQuelzOutputOverrun;
            if (count > length - pos)
                return kQuelzStreamOverrun;
            std::memcpy(out + produced, in + pos, size_t(count));
            pos += u32(count);
            produced += count;
            // Format 2 stacks two bits per literal block above the carried bits; format 1 keeps
            // only the latest block's bits.
            if constexpr (Format == 2) {
                carry |= top << shift;
                shift += 2;
            } else {
                carry = top;
                shift = 2;
            }
            // A stream that ends exactly after literals has reached its normal end.
            if (pos == length)
                break;
            referenceNext = true;
        } else {
            if (type > length - pos)
                return kQuelzStreamOverrun;
            u32 offset = 0;
            for (u32 k = 0; k < type; ++k)
                offset |= u32(in[pos + k]) << (8 * k);
            pos += type;

            // With m of 5, header counts 1 to 15 give lengths 5 to 19, matching the writer's len -
            // 4.
            u64 len = c + m - 1;
            if (c == 0) {
                if (pos >= length)
                    return kQuelzStreamOverrun;
                const u32 b1 = in[pos++];
                len = m + 15 + b1;
                if (Format == 2 && b1 == 255) {
                    if (pos >= length)
                        return kQuelzStreamOverrun;
                    len += in[pos++];
                }
            }

            u64 distance;
            if constexpr (Format == 2) {
                // Reverses emitMatch: the header and offset bits are masked to 23 bits, shifted
                // above the carried low bits, and combined with them.
                distance = (u64((top | (offset << 2)) & kDistanceMask) << shift) | carry;
                // Only a three-byte offset passes its top three bits to the next reference.
                carry = type == 3 ? offset >> 21 : 0;
                shift = type == 3 ? 3 : 0;
            } else if (type == 3) {
                distance = (u64(offset) << shift) | carry;
                carry = top;
                shift = 2;
            } else {
                distance = (u64(top | (offset << 2)) << shift) | carry;
                carry = 0;
                shift = 0;
            }

            if (distance == 0 || distance > produced)
                return kQuelzBadReference;
            // Format 2 matches never overlap their source, so a longer length marks a damaged
            // stream.
            if (Format == 2 && len > distance)
                return kQuelzBadReference;
            if (produced + len > rawSize)
                return kQuelzOutputOverrun;

            u8* dst = out + produced;
            const u8* from = dst - distance;
            if (len <= distance) {
                std::memcpy(dst, from, size_t(len));
            } else {
                // An older stream may repeat its last `distance` bytes by copying its own output.
                for (u64 k = 0; k < len; ++k)
                    dst[k] = from[k];
            }
            produced += len;
            referenceNext = false;
        }
        // After a reference, reaching the tail region ends decoding; a valid stream still has its
        // final literal block there.
        if (pos >= stopAt)
            break;
    }
    // A stream that stops early or produces extra bytes is reported instead of a partial result.
    return produced == rawSize ? i32(rawSize) : kQuelzSizeMismatch;
}

} // namespace

namespace {

i64 packedBound(i32 n) noexcept
{
    if (n <= 0)
        return 16;
    const i64 m = n;
    const i64 k = m / 21;
    // For n of 100, k is 4 and the bound is 100+16+2*5-4 = 122.
    return m + 16 + 2 * ((m - 5 * k + 15) / 16) - k;
}

} // namespace

i32 quelzPackedBound(i32 n) noexcept { return i32(std::min<i64>(packedBound(n), INT32_MAX)); }

i32 encodeQuelz(const u8* source, i32 n, u8* destination, i32 capacity) noexcept
{
    if (n <= 0 || !source || !destination || source == destination || capacity < packedBound(n))
        return 0;

    if (n < kShortInput) {
        u8* out = destination;
        *out++ = kFormat2Prefix;
        *out++ = u8(n);
        std::memcpy(out, source, size_t(n));
        out += n;
        // For n = 3 the stream is 0x25, 3, three bytes, three zeros: eight bytes, the decoder's
        // minimum; decoding stops at stopAt before the zeros.
        for (i32 k = n; k < kTailBytes; ++k)
            *out++ = 0;
        return i32(out - destination);
    }

    u32 tableBytes = kMinTableBytes;
    // The table grows from 8 KiB until it has 4 bytes per input byte or reaches 8 MiB: 100000
    // bytes get 512 KiB.
    while (u64(tableBytes) / 4 < u64(n) && tableBytes < kMaxTableBytes)
        tableBytes *= 2;
    auto* table = static_cast<Bucket*>(memAlloc(tableBytes));
    if (!table)
        return 0;
    CQuelzWriter writer(source, n, destination, table, tableBytes);
    const u8* end = writer.pack();
    memFree(table);
    return i32(end - destination);
}

i32 decodeQuelzFormat2(const u8* stream, u32 streamLength, u8* output, u32 rawSize) noexcept
{
    return decodeStream<2>(stream, streamLength, output, rawSize);
}

i32 decodeQuelzFormat1(const u8* stream, u32 streamLength, u8* output, u32 rawSize) noexcept
{
    return decodeStream<1>(stream, streamLength, output, rawSize);
}

i32 decodeQuelz(const u8* stream, u32 streamLength, u8* output, u32 rawSize) noexcept
{
    constexpr u32 kMaxSize = 0x7FFFFFFF;
    if (streamLength == 0)
        return rawSize == 0 ? 0 : kQuelzUndecodable;
    if (streamLength > kMaxSize || rawSize == 0 || rawSize > kMaxSize)
        return kQuelzUndecodable;
    // The prefix's high nibble is the format, so the writer's 0x25 selects format 2.
    switch (stream[0] >> 4) {
    case 2:
        return decodeQuelzFormat2(stream, streamLength, output, rawSize);
    case 1:
        return decodeQuelzFormat1(stream, streamLength, output, rawSize);
    default:
        return kQuelzUnknownFormat;
    }
}

} // namespace zel
