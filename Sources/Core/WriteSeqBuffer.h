#pragma once

#include "Core/Array.h"
#include "Core/Stream.h"

#include <cstdint>

namespace zel {

// An output stream that collects everything written to it in a chain of blocks that is never
// copied while it grows: the way to build a message or a record whose size is known only at
// the end. The first 1024 bytes live in the object, so a local buffer with short contents
// costs no allocation; then come five blocks of 2048 bytes and after them blocks of 32768
// (a single larger write gets a block of its own size). Blocks come from the small-object
// allocator, so a buffer can be filled on the audio thread. No lock: one thread at a time.
class CWriteSeqBuffer : public COutputStream {
public:
    static constexpr std::uint32_t kFirstBlockSize = 1024;

    CWriteSeqBuffer() noexcept;
    ~CWriteSeqBuffer() override;
    CWriteSeqBuffer(const CWriteSeqBuffer&) = delete;
    CWriteSeqBuffer& operator=(const CWriteSeqBuffer&) = delete;

    // Appends; fails only when a new block cannot be had (nothing of the write is kept then).
    [[nodiscard]] CError* write(const void* data, std::int32_t count) override;
    // Encode straight into the blocks.
    [[nodiscard]] CError* writeUtf8(const char* text, bool addZero) override;
    [[nodiscard]] CError* writeUtf8(const std::uint32_t* text, bool addZero) override;

    // The total number of bytes held.
    std::uint32_t getSize() const noexcept;
    // Back to empty; the block list keeps its capacity.
    void clear() noexcept;
    // Moves all bytes into out (replacing its contents) and empties this buffer. Fails, leaving
    // both unchanged, only when out's storage cannot be had.
    [[nodiscard]] CError* moveTo(CByteBuffer& out);
    // One write per block, in order; the buffer keeps its contents.
    [[nodiscard]] CError* writeTo(COutputStream* target) const;
    // Copies all bytes into caller memory of at least getSize() bytes.
    void copyTo(std::uint8_t* destination) const noexcept;

private:
    struct Block {
        std::uint8_t* data;
        std::uint32_t used; // not kept for the current (last) block
    };

    std::uint32_t currentUsed() const noexcept { return currentSize - freeBytes; }
    std::uint32_t nextBlockSize(std::uint32_t atLeast) const noexcept;
    // Closes the current block and makes a new one of the given size current.
    bool startBlock(std::uint32_t size) noexcept;
    void releaseBlocks() noexcept;
    void reset() noexcept;
    template <typename Char>
    [[nodiscard]] CError* encode(const Char* text, bool addZero, std::uint32_t room);

    std::uint32_t currentSize;
    std::uint32_t freeBytes;
    std::uint8_t* writePtr;
    CArray<Block> blocks;
    std::int32_t blockCount;
    std::uint8_t firstBlock[kFirstBlockSize];
};

} // namespace zel
