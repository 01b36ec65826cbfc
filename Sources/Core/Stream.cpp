#include "Core/Stream.h"

#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/LittleEndian.h"
#include "Core/WriteSeqBuffer.h"
#include "Core/ZelMemAllocator.h"

#include <algorithm>
#include <cstring>

namespace zel {

namespace {

constexpr std::int32_t kStackScratch = 64;
constexpr std::int32_t kMaxSkipScratch = 32768;
constexpr std::int32_t kUtf8Staging = 512;

// A scratch area: 64 bytes on the stack for small counts, else a block of the allocator.
class CScratch {
public:
    explicit CScratch(std::int32_t n) noexcept
        : bytes(n <= kStackScratch ? local : static_cast<std::uint8_t*>(memAlloc(size_t(n))))
    {
    }
    ~CScratch()
    {
        if (bytes && bytes != local)
            memFree(bytes);
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    std::uint8_t* get() const noexcept { return bytes; }

private:
    std::uint8_t local[kStackScratch];
    std::uint8_t* bytes;
};

// Collects UTF-8 in a stack area and passes it on in pieces of at most 512 bytes.
template <typename Char>
[[nodiscard]] CError* writeUtf8Staged(COutputStream& out, const Char* text, bool addZero)
{
    std::uint8_t staging[kUtf8Staging];
    std::int32_t held = 0;
    for (; *text; ++text) {
        std::uint8_t bytes[4];
        const int n = encodeUtf8(std::uint32_t(*text), bytes);
        if (held + n > kUtf8Staging) {
            if (CError* e = out.write(staging, held))
                return addError(e, ZEL_HERE);
            held = 0;
        }
        std::memcpy(staging + held, bytes, size_t(n));
        held += n;
    }
    if (addZero) {
        if (held == kUtf8Staging) {
            if (CError* e = out.write(staging, held))
                return addError(e, ZEL_HERE);
            held = 0;
        }
        staging[held++] = 0;
    }
    if (held > 0) {
        if (CError* e = out.write(staging, held))
            return addError(e, ZEL_HERE);
    }
    return nullptr;
}

} // namespace

// --- CInputStream

CError* CInputStream::skip(std::int32_t count)
{
    if (count < 1)
        return nullptr;
    const std::int32_t chunk = std::min(count, kMaxSkipScratch);
    CScratch scratch(chunk);
    if (!scratch.get())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_skip_OutOfMemory Unable to allocate %1 bytes.", decimal(chunk));
    for (std::int32_t left = count; left > 0;) {
        const std::int32_t n = std::min(left, chunk);
        if (CError* e = read(scratch.get(), n))
            return addError(e, ZEL_HERE);
        left -= n;
    }
    return nullptr;
}

CError* CInputStream::read(void* buffer, std::int32_t* count)
{
    if (CError* e = read(buffer, *count))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CInputStream::readU32(std::uint32_t& value)
{
    std::uint8_t b[4];
    if (CError* e = read(b, 4))
        return addError(e, ZEL_HERE);
    value = loadU32LE(b);
    return nullptr;
}

CError* CInputStream::readString(CString& text)
{
    text.assign("");
    std::uint32_t field;
    if (CError* e = readU32(field))
        return addError(e, ZEL_HERE);
    const std::int32_t count = std::int32_t(field);
    if (count > kMaxStreamString)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
                        decimal(count));
    if (count <= 0)
        return nullptr;
    CScratch scratch(count);
    if (!scratch.get())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readString_OutOfMemory Unable to allocate %1 bytes.", decimal(count));
    if (CError* e = read(scratch.get(), count))
        return addError(e, ZEL_HERE);
    text.fromUtf8(scratch.get(), std::uint32_t(count));
    return nullptr;
}

CError* CInputStream::readStringFixed(std::int32_t count, CString& text)
{
    text.assign("");
    if (count <= 0)
        return nullptr;
    char* chars = static_cast<char*>(text.resize(std::uint32_t(count), false));
    if (!chars)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readStringFixed_OutOfMemory Unable to allocate %1 bytes.", decimal(count));
    if (CError* e = read(chars, count)) {
        text.resize(0, false);
        return addError(e, ZEL_HERE);
    }
    text.resize(std::uint32_t(strnlen(chars, size_t(count))), true);
    return nullptr;
}

CError* CInputStream::readRawBlock(CByteBuffer& block)
{
    std::uint32_t count;
    if (CError* e = readU32(count))
        return addError(e, ZEL_HERE);
    if (CError* e = checkAvailable(count, "@zelstr_CInputStream_readRawBlock_BlockTooLarge "
                                          "Raw block of %1 bytes exceeds the %2 bytes available."))
        return addError(e, ZEL_HERE);
    if (!block.allocate(count))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readRawBlock_OutOfMemory Unable to allocate %1 bytes.", decimal(count));
    if (CError* e = read(block.getData(), std::int32_t(count)))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CInputStream::skipRawBlock(std::uint32_t& count)
{
    if (CError* e = readU32(count))
        return addError(e, ZEL_HERE);
    if (CError* e = checkAvailable(count, "@zelstr_CInputStream_skipRawBlock_BlockTooLarge "
                                          "Raw block of %1 bytes exceeds the %2 bytes available."))
        return addError(e, ZEL_HERE);
    if (CError* e = skip(std::int32_t(count)))
        return addError(e, ZEL_HERE);
    return nullptr;
}

std::int64_t CInputStream::bytesLeft()
{
    auto* positioned = dynamic_cast<CPosStream*>(this);
    std::int64_t position = 0, size = 0;
    if (!positioned)
        return -1;
    // A stream that cannot tell where it is or how long it is has an unknown rest.
    if (CError* e = positioned->getPosition(&position)) {
        destroyError(e);
        return -1;
    }
    if (CError* e = positioned->getSize(&size)) {
        destroyError(e);
        return -1;
    }
    return std::max<std::int64_t>(size - position, 0);
}

CError* CInputStream::checkAvailable(std::uint64_t count, const char* message)
{
    const std::int64_t left = bytesLeft();
    const std::uint64_t limit = left >= 0 ? std::uint64_t(left) : kMaxStreamBlock;
    if (count <= limit)
        return nullptr;
    return addError(nullptr, ZEL_HERE, emptyString, message, decimal(std::int64_t(count)), decimal(std::int64_t(limit)));
}

// --- COutputStream

CError* COutputStream::writeUtf8(const char* text, bool addZero)
{
    return writeUtf8Staged(*this, reinterpret_cast<const std::uint8_t*>(text), addZero);
}

CError* COutputStream::writeUtf8(const std::uint32_t* text, bool addZero)
{
    return writeUtf8Staged(*this, text, addZero);
}

CError* COutputStream::writeU32(std::uint32_t value)
{
    std::uint8_t b[4];
    storeU32LE(b, value);
    if (CError* e = write(b, 4))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* COutputStream::writeString(const CString& text)
{
    CWriteSeqBuffer encoded;
    if (CError* e = text.isWide() ? encoded.writeUtf8(text.wideChars(), false)
                                  : encoded.writeUtf8(text.text(), false))
        return addError(e, ZEL_HERE);
    const std::uint32_t count = encoded.getSize();
    if (count > std::uint32_t(kMaxStreamString))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputStream_writeString_StringDataTooLong String length %1 too long in writeString().",
                        decimal(count));
    if (CError* e = writeU32(count))
        return addError(e, ZEL_HERE);
    if (CError* e = encoded.writeTo(this))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* COutputStream::writeRawBlock(const CByteBuffer& block)
{
    const std::uint32_t count = block.getSize();
    if (count > kMaxStreamBlock)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputStream_writeRawBlock_BlockTooLarge Raw block of %1 bytes exceeds the allowed %2 bytes.",
                        decimal(count), decimal(kMaxStreamBlock));
    if (CError* e = writeU32(count))
        return addError(e, ZEL_HERE);
    if (CError* e = write(block.getData(), std::int32_t(count)))
        return addError(e, ZEL_HERE);
    return nullptr;
}

// --- CPosStream

namespace {

[[nodiscard]] CError* toInt32(std::int64_t value, std::int32_t* out, const char* message)
{
    if (value < 0 || value > 0x7FFFFFFF)
        return addError(nullptr, ZEL_HERE, emptyString, message);
    *out = std::int32_t(value);
    return nullptr;
}

} // namespace

CError* CPosStream::getPositionInt(std::int32_t* position)
{
    std::int64_t value = 0;
    if (CError* e = getPosition(&value))
        return addError(e, ZEL_HERE);
    if (CError* e = toInt32(value, position,
                            "@zelstr_CPosStream_getPositionInt_Greater2GB The size of the stream is above allowed 2 GB."))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CPosStream::getSizeInt(std::int32_t* size)
{
    std::int64_t value = 0;
    if (CError* e = getSize(&value))
        return addError(e, ZEL_HERE);
    if (CError* e = toInt32(value, size,
                            "@zelstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB."))
        return addError(e, ZEL_HERE);
    return nullptr;
}

} // namespace zel
