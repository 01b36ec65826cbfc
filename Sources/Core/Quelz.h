#pragma once

#include <cstdint>

namespace zel {

// Quelz: the framework's LZ77-type format, built for fast decoding (the image sets keep
// their pixels in it). The writer produces format 2; the readers take format 2 and the
// older format 1. The functions work only on their arguments and may run on any thread.

// Results of the decoders below zero.
enum QuelzError : std::int32_t {
    kQuelzUndecodable = -1,     // zero or out-of-range sizes
    kQuelzStreamOverrun = -2,   // stream too short, or a block runs past its end
    kQuelzOutputOverrun = -3,   // a block would produce more than the raw size
    kQuelzBadReference = -4,    // distance beyond the output so far, or length above distance
    kQuelzSizeMismatch = -5,    // stream ended with another number of bytes than the raw size
    kQuelzUnknownFormat = -6,   // prefix names neither format
};

// The largest packed size encodeQuelz can produce for n bytes (at most INT32_MAX; inputs
// whose bound would be larger cannot be packed).
std::int32_t quelzPackedBound(std::int32_t n) noexcept;

// Packs n bytes into destination and returns the packed size, or 0 when nothing was packed:
// n of 0 or below, a missing or identical source and destination, a capacity below
// quelzPackedBound(n), or no memory for the match table.
std::int32_t encodeQuelz(const std::uint8_t* source, std::int32_t n, std::uint8_t* destination,
                         std::int32_t capacity) noexcept;

// Decode one stream of the given format into output, which holds rawSize bytes. The result
// is rawSize on success, else one of the QuelzError codes -2 to -5. Never reads or writes
// outside the given ranges, whatever the stream holds.
std::int32_t decodeQuelzFormat2(const std::uint8_t* stream, std::uint32_t streamLength,
                                std::uint8_t* output, std::uint32_t rawSize) noexcept;
std::int32_t decodeQuelzFormat1(const std::uint8_t* stream, std::uint32_t streamLength,
                                std::uint8_t* output, std::uint32_t rawSize) noexcept;

// The block reader's decoding step: checks both sizes (kQuelzUndecodable unless both lie in
// 1 to 2^31 - 1; 0 for an empty stream of an empty buffer), then picks the decoder by the
// prefix's high nibble (kQuelzUnknownFormat for anything but 1 and 2).
std::int32_t decodeQuelz(const std::uint8_t* stream, std::uint32_t streamLength, std::uint8_t* output,
                         std::uint32_t rawSize) noexcept;

} // namespace zel
