#include "Core/WriteSeqBuffer.h"

#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/ZelMemAllocator.h"

#include <cstring>

namespace zel {

namespace {

constexpr std::uint32_t kSmallBlockSize = 2048;
constexpr std::uint32_t kLargeBlockSize = 32768;
constexpr std::int32_t kSmallBlockCount = 6; // the first block and five small ones

} // namespace

CWriteSeqBuffer::CWriteSeqBuffer() noexcept { reset(); }

CWriteSeqBuffer::~CWriteSeqBuffer() { releaseBlocks(); }

void CWriteSeqBuffer::reset() noexcept
{
    blocks.growToHold(0);
    blocks[0] = { firstBlock, 0 };
    blockCount = 1;
    currentSize = kFirstBlockSize;
    freeBytes = kFirstBlockSize;
    writePtr = firstBlock;
}

void CWriteSeqBuffer::releaseBlocks() noexcept
{
    for (std::int32_t i = 1; i < blockCount; ++i)
        memFree(blocks[i].data);
    blockCount = 1;
}

std::uint32_t CWriteSeqBuffer::nextBlockSize(std::uint32_t atLeast) const noexcept
{
    const std::uint32_t usual = blockCount < kSmallBlockCount ? kSmallBlockSize : kLargeBlockSize;
    return atLeast > usual ? atLeast : usual;
}

bool CWriteSeqBuffer::startBlock(std::uint32_t size) noexcept
{
    auto* data = static_cast<std::uint8_t*>(memAlloc(size));
    if (!data)
        return false;
    blocks.growToHold(blockCount);
    blocks[blockCount - 1].used = currentUsed();
    blocks[blockCount++] = { data, 0 };
    currentSize = size;
    freeBytes = size;
    writePtr = data;
    return true;
}

CError* CWriteSeqBuffer::write(const void* data, std::int32_t count)
{
    if (count <= 0)
        return nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t n = std::uint32_t(count);
    if (n <= freeBytes) {
        std::memcpy(writePtr, bytes, n);
        writePtr += n;
        freeBytes -= n;
        return nullptr;
    }
    const std::uint32_t rest = n - freeBytes;
    const std::uint32_t size = nextBlockSize(rest);
    // Take the new block first, so that a failure leaves the contents as they were.
    auto* next = static_cast<std::uint8_t*>(memAlloc(size));
    if (!next)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CWriteSeqBuffer_write_OutOfMemory Unable to allocate %1 bytes.",
                        CString::fromInt(std::int64_t(size)));
    std::memcpy(writePtr, bytes, freeBytes);
    bytes += freeBytes;
    freeBytes = 0;
    blocks.growToHold(blockCount);
    blocks[blockCount - 1].used = currentSize;
    blocks[blockCount++] = { next, 0 };
    currentSize = size;
    std::memcpy(next, bytes, rest);
    writePtr = next + rest;
    freeBytes = size - rest;
    return nullptr;
}

template <typename Char>
CError* CWriteSeqBuffer::encode(const Char* text, bool addZero, std::uint32_t room)
{
    for (;; ++text) {
        if (freeBytes < room && !startBlock(nextBlockSize(0)))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CWriteSeqBuffer_writeUtf8_OutOfMemory Unable to allocate %1 bytes.",
                            CString::fromInt(std::int64_t(nextBlockSize(0))));
        if (!*text)
            break;
        const int n = encodeUtf8(std::uint32_t(*text), writePtr);
        writePtr += n;
        freeBytes -= std::uint32_t(n);
    }
    if (addZero) {
        *writePtr++ = 0;
        --freeBytes;
    }
    return nullptr;
}

CError* CWriteSeqBuffer::writeUtf8(const char* text, bool addZero)
{
    if (CError* e = encode(reinterpret_cast<const std::uint8_t*>(text), addZero, 2))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CWriteSeqBuffer::writeUtf8(const std::uint32_t* text, bool addZero)
{
    if (CError* e = encode(text, addZero, 4))
        return addError(e, ZEL_HERE);
    return nullptr;
}

std::uint32_t CWriteSeqBuffer::getSize() const noexcept
{
    std::uint32_t total = currentUsed();
    for (std::int32_t i = 0; i < blockCount - 1; ++i)
        total += blocks[i].used;
    return total;
}

void CWriteSeqBuffer::clear() noexcept
{
    releaseBlocks();
    reset();
}

CError* CWriteSeqBuffer::moveTo(CByteBuffer& out)
{
    const std::uint32_t total = getSize();
    if (!out.allocate(total))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CWriteSeqBuffer_moveTo_OutOfMemory Unable to allocate %1 bytes.",
                        CString::fromInt(std::int64_t(total)));
    copyTo(out.getData());
    clear();
    return nullptr;
}

CError* CWriteSeqBuffer::writeTo(COutputStream* target) const
{
    for (std::int32_t i = 0; i < blockCount; ++i) {
        const std::uint32_t used = i == blockCount - 1 ? currentUsed() : blocks[i].used;
        if (CError* e = target->write(blocks[i].data, std::int32_t(used)))
            return addError(e, ZEL_HERE);
    }
    return nullptr;
}

void CWriteSeqBuffer::copyTo(std::uint8_t* destination) const noexcept
{
    for (std::int32_t i = 0; i < blockCount; ++i) {
        const std::uint32_t used = i == blockCount - 1 ? currentUsed() : blocks[i].used;
        if (used)
            std::memcpy(destination, blocks[i].data, used);
        destination += used;
    }
}

} // namespace zel
