#pragma once

#include <cstdint>

namespace zel {

class CByteBuffer;
class CError;
class CString;

// Every byte the system stores, loads or exchanges passes through these interfaces. All
// integers on the wire are little-endian; a string is a u32 byte count and UTF-8 without
// terminator; a raw block is a u32 byte count and the bytes. Operations return an error
// object, null on success. A stream is used by one thread at a time and takes no lock.

// The longest string the readers accept, in UTF-8 bytes; the writers refuse longer ones
// too, so that everything written can be read back.
inline constexpr std::int32_t kMaxStreamString = 61440;

// The largest raw block or compressed block contents a stream may declare. Counts read from
// a stream are checked against it (or against the bytes left, when the stream can tell)
// before anything is allocated, so damaged data cannot ask for gigabytes.
inline constexpr std::uint32_t kMaxStreamBlock = 64u << 20;

// A source of bytes.
class CInputStream {
public:
    virtual ~CInputStream() = default;

    // The unread bytes, when the stream lies in memory that stays valid while it lives; else null.
    virtual const std::uint8_t* getReadPtr() const { return nullptr; }
    // Advances over count bytes; a count below 1 does nothing. By default reads and discards.
    [[nodiscard]] virtual CError* skip(std::int32_t count);
    // Delivers exactly count bytes or fails.
    [[nodiscard]] virtual CError* read(void* buffer, std::int32_t count) = 0;
    // Delivers up to *count bytes and sets *count to the number delivered (0: the data has
    // ended). By default an exact read of *count bytes.
    [[nodiscard]] virtual CError* read(void* buffer, std::int32_t* count);

    [[nodiscard]] CError* readU32(std::uint32_t& value);
    // A string: u32 count, then UTF-8 (8-bit while every code point is below 256). Counts
    // above kMaxStreamString fail; negative ones give the empty string.
    [[nodiscard]] CError* readString(CString& text);
    // count bytes of 8-bit characters; the text ends at the first zero byte.
    [[nodiscard]] CError* readStringFixed(std::int32_t count, CString& text);
    // A raw block; the buffer is reallocated to its size.
    [[nodiscard]] CError* readRawBlock(CByteBuffer& block);
    // Passes over a raw block, checking that its bytes are there; count receives their number.
    [[nodiscard]] CError* skipRawBlock(std::uint32_t& count);
    // A zlib tagged block whose tag must be id; data receives its contents. A block that
    // states more than maxSize bytes (at most kMaxStreamBlock) is refused before anything is
    // inflated, and one whose stream inflates to more (the bytes past the stated size are
    // checked, then dropped) as soon as it passes maxSize. Every reader states the bound of
    // what it holds. The block must be the last thing read from this stream: the inflater
    // reads ahead.
    [[nodiscard]] CError* readCompressedData(CByteBuffer& data, std::uint32_t id, std::uint32_t maxSize);
    // A Quelz tagged block whose tag must be id; decoded in place when the stream lies in memory.
    [[nodiscard]] CError* readCompressedDataQuelz(CByteBuffer& data, std::uint32_t id);

    // The bytes left when the stream knows its position and size, else -1. Streams that know
    // both cheaply answer without the general lookup: link messages ask for every packet.
    virtual std::int64_t bytesLeft();

protected:
    // Fails unless count bytes may be taken from this stream: no more than are left, or, when
    // the stream cannot tell, no more than kMaxStreamBlock.
    [[nodiscard]] CError* checkAvailable(std::uint64_t count, const char* message);
};

// A sink of bytes.
class COutputStream {
public:
    virtual ~COutputStream() = default;

    // Takes exactly count bytes or fails.
    [[nodiscard]] virtual CError* write(const void* data, std::int32_t count) = 0;
    // Zero-terminated 8-bit (code points 0 to 255) or 32-bit text as UTF-8, then one zero byte
    // if addZero. Surrogates and values above U+10FFFF are dropped. By default staged through
    // 512 bytes on the stack.
    [[nodiscard]] virtual CError* writeUtf8(const char* text, bool addZero);
    [[nodiscard]] virtual CError* writeUtf8(const std::uint32_t* text, bool addZero);

    [[nodiscard]] CError* writeU32(std::uint32_t value);
    // Refuses strings of more than kMaxStreamString UTF-8 bytes.
    [[nodiscard]] CError* writeString(const CString& text);
    // Refuses blocks above kMaxStreamBlock bytes.
    [[nodiscard]] CError* writeRawBlock(const CByteBuffer& block);
    // A zlib tagged block (level 5); refuses contents above kMaxStreamBlock bytes.
    [[nodiscard]] CError* writeCompressedData(const CByteBuffer& data, std::uint32_t id);
    // A Quelz tagged block.
    [[nodiscard]] CError* writeCompressedDataQuelz(const CByteBuffer& data, std::uint32_t id);
};

// A byte position and size.
class CPosStream {
public:
    virtual ~CPosStream() = default;

    // Bytes from the start. A position past the end is the stream's to refuse or to take
    // (a file's writer grows the file there).
    [[nodiscard]] virtual CError* getPosition(std::int64_t* position) = 0;
    [[nodiscard]] virtual CError* setPosition(std::int64_t position) = 0;
    [[nodiscard]] virtual CError* getSize(std::int64_t* size) = 0;

    // The 64-bit values as 32-bit ones; 2 GB and above (or negative) fail and leave the output.
    [[nodiscard]] CError* getPositionInt(std::int32_t* position);
    [[nodiscard]] CError* getSizeInt(std::int32_t* size);
};

// The position base is virtual so that a file class supplies it once for its reader and writer.
class CPosInputStream : public CInputStream, public virtual CPosStream {};
class CPosOutputStream : public COutputStream, public virtual CPosStream {};

// Writes the UTF-8 form of code point c to out (room for 4 bytes) and returns its length;
// surrogates and values above U+10FFFF give 0.
inline int encodeUtf8(std::uint32_t c, std::uint8_t* out) noexcept
{
    if (c < 0x80) {
        out[0] = std::uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = std::uint8_t(0xC0 | (c >> 6));
        out[1] = std::uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    if (c < 0x10000) {
        out[0] = std::uint8_t(0xE0 | (c >> 12));
        out[1] = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = std::uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = std::uint8_t(0xF0 | (c >> 18));
    out[1] = std::uint8_t(0x80 | ((c >> 12) & 0x3F));
    out[2] = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[3] = std::uint8_t(0x80 | (c & 0x3F));
    return 4;
}

} // namespace zel
