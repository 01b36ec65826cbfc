#include "Core/Quelz.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

using namespace zel;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pack(const Bytes& raw)
{
    Bytes out(size_t(quelzPackedBound(std::int32_t(raw.size()))));
    const std::int32_t n = encodeQuelz(raw.data(), std::int32_t(raw.size()), out.data(), std::int32_t(out.size()));
    out.resize(size_t(n));
    return out;
}

std::int32_t unpack(const Bytes& packed, Bytes& raw)
{
    return decodeQuelz(packed.data(), std::uint32_t(packed.size()), raw.data(), std::uint32_t(raw.size()));
}

Bytes repeated(std::uint8_t b, size_t n) { return Bytes(n, b); }

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(QuelzCodec, KnownVectors)
{
    struct Case {
        Bytes raw;
        Bytes packed;
    };
    const Case cases[] = {
        { { 0x61, 0x62, 0x63 }, { 0x25, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00 } },
        { repeated(0x61, 16), concat({ { 0x25, 0x00, 0x00 }, repeated(0x61, 16) }) },
        // A literal run of 9 carrying the distance's low bits, a reference (9, 9), a
        // reference (16, 17) and the closing literal run of 6.
        { repeated(0x61, 40),
          concat({ { 0x25, 0x49 }, repeated(0x61, 9), { 0x95, 0x00, 0x5C, 0x04, 0x06 }, repeated(0x61, 6) }) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack(c.raw), c.packed);
        Bytes back(c.raw.size());
        EXPECT_EQ(unpack(c.packed, back), std::int32_t(c.raw.size()));
        EXPECT_EQ(back, c.raw);
    }
}

TEST(QuelzCodec, ShortInputsArePaddedToEightBytes)
{
    for (std::uint8_t n = 1; n < 16; ++n) {
        const Bytes raw(n, 0x7A);
        const Bytes packed = pack(raw);
        EXPECT_EQ(packed.size(), n <= 5 ? 8u : n + 2u) << int(n);
        Bytes back(n);
        EXPECT_EQ(unpack(packed, back), n);
        EXPECT_EQ(back, raw);
    }
}

TEST(QuelzCodec, RefusesWhatItCannotPack)
{
    Bytes raw(100, 1), out(size_t(quelzPackedBound(100)));
    EXPECT_EQ(encodeQuelz(raw.data(), 0, out.data(), std::int32_t(out.size())), 0);
    EXPECT_EQ(encodeQuelz(raw.data(), -1, out.data(), std::int32_t(out.size())), 0);
    EXPECT_EQ(encodeQuelz(nullptr, 100, out.data(), std::int32_t(out.size())), 0);
    EXPECT_EQ(encodeQuelz(raw.data(), 100, raw.data(), 100), 0);
    EXPECT_EQ(encodeQuelz(raw.data(), 100, out.data(), std::int32_t(out.size()) - 1), 0);
    EXPECT_EQ(quelzPackedBound(0), 16);
    EXPECT_EQ(quelzPackedBound(3), 21);
    // The bound of the largest inputs does not fit 31 bits: they are refused before any access.
    EXPECT_EQ(quelzPackedBound(INT32_MAX), INT32_MAX);
    EXPECT_EQ(encodeQuelz(raw.data(), INT32_MAX, out.data(), INT32_MAX), 0);
}

// Inputs that reach every part of the writer: incompressible runs, short and long
// references, long literal counts, far distances whose low bits travel in the carry, and
// the 529-byte length limit.
TEST(QuelzCodec, RoundTripsVariedBuffers)
{
    std::mt19937 rng(12345);
    auto noise = [&](size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = std::uint8_t(rng());
        return b;
    };
    auto lowEntropy = [&](size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = std::uint8_t(rng() % 4);
        return b;
    };
    const Bytes block = noise(300000);
    std::vector<Bytes> inputs = {
        noise(16), noise(17), noise(1000), lowEntropy(5000), repeated(0, 100000), lowEntropy(70000),
        concat({ block, noise(10), block }),                         // distance above 262144
        concat({ noise(5000), repeated(9, 2000), noise(3000) }),      // runs longer than 529
    };
    for (size_t n : { 20u, 64u, 255u, 4096u, 65536u })
        inputs.push_back(concat({ noise(n), noise(n / 3), lowEntropy(n) }));
    // Text-like data with many medium matches.
    Bytes text;
    const char* words[] = { "gain ", "hardness ", "clip ", "residue ", "oversample ", "meter " };
    for (int i = 0; i < 20000; ++i)
        for (const char* c = words[rng() % 6]; *c; ++c)
            text.push_back(std::uint8_t(*c));
    inputs.push_back(text);

    for (const Bytes& raw : inputs) {
        const Bytes packed = pack(raw);
        ASSERT_GT(packed.size(), 0u);
        EXPECT_LE(packed.size(), size_t(quelzPackedBound(std::int32_t(raw.size()))));
        EXPECT_EQ(pack(raw), packed) << "packing is deterministic";
        Bytes back(raw.size());
        ASSERT_EQ(unpack(packed, back), std::int32_t(raw.size())) << raw.size();
        EXPECT_EQ(back, raw);
    }
    EXPECT_LT(pack(repeated(0, 100000)).size(), 2000u);
    EXPECT_LT(pack(concat({ block, noise(10), block })).size(), 306000u) << "the copy costs about 6 bytes per 529";
}

TEST(QuelzCodec, DecoderErrorCodes)
{
    const Bytes abc = { 0x25, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00 };
    struct Case {
        const char* what;
        Bytes stream;
        std::uint32_t rawSize;
        std::int32_t expected;
    };
    const Case cases[] = {
        { "empty stream, empty buffer", {}, 0, 0 },
        { "empty stream, raw size above 0", {}, 3, kQuelzUndecodable },
        { "raw size 0, stream above 0", abc, 0, kQuelzUndecodable },
        { "unknown format", { 0x35, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00 }, 3, kQuelzUnknownFormat },
        { "shorter than 8 bytes", { 0x25, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00 }, 3, kQuelzStreamOverrun },
        { "literal past the end", { 0x25, 0x0A, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00 }, 10, kQuelzStreamOverrun },
        { "more data than the raw size", abc, 2, kQuelzOutputOverrun },
        { "less data than the raw size", abc, 4, kQuelzSizeMismatch },
        // One literal, then a reference 256 bytes back.
        { "distance before the start", { 0x25, 0x01, 0x61, 0x11, 0x10, 0, 0, 0, 0, 0, 0 }, 6, kQuelzBadReference },
        // Two literals carrying distance 2, then a reference of length 5.
        { "length above distance", { 0x25, 0x82, 0x61, 0x62, 0x11, 0x00, 0, 0, 0, 0, 0, 0 }, 7, kQuelzBadReference },
        { "long literal past the end", { 0x25, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 }, 100, kQuelzStreamOverrun },
    };
    for (const Case& c : cases) {
        Bytes out(c.rawSize);
        EXPECT_EQ(decodeQuelz(c.stream.data(), std::uint32_t(c.stream.size()), out.data(), c.rawSize), c.expected)
            << c.what;
    }
}

TEST(QuelzCodec, ReadsFormatOne)
{
    // "abc", a reference 3 back of length 9 that copies its own output, then "xyzuv".
    const Bytes overlap = { 0x15, 0xC3, 'a', 'b', 'c', 0x15, 0x00, 0x05, 'x', 'y', 'z', 'u', 'v' };
    Bytes out(17);
    ASSERT_EQ(unpack(overlap, out), 17);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcabcabcabcxyzuv");

    // A literal count of 16 + 255 + 4 in two extra bytes.
    const Bytes tail = repeated('q', 275);
    const Bytes longLiteral = concat({ { 0x15, 0x00, 0xFF, 0x04 }, tail });
    Bytes out2(275);
    ASSERT_EQ(unpack(longLiteral, out2), 275);
    EXPECT_EQ(out2, tail);

    // Format 1 allows no stream shorter than 7 bytes.
    Bytes out3(1);
    EXPECT_EQ(decodeQuelzFormat1(overlap.data(), 6, out3.data(), 1), kQuelzStreamOverrun);
}

} // namespace
