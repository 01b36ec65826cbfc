#pragma once

#include <cstdint>

namespace zel {

// A run of bytes that streams read into and write from. Contents of up to 64 bytes live in
// the buffer itself, so short strings and records cost no allocation; larger ones take a
// block of the small-object allocator. The buffer owns its storage.
class CByteBuffer {
public:
    static constexpr std::uint32_t kInlineSize = 64;

    CByteBuffer() noexcept = default;
    ~CByteBuffer() { release(); }

    // Copies the bytes; when the copy's storage cannot be had the copy is left empty.
    CByteBuffer(const CByteBuffer& other) noexcept;
    CByteBuffer& operator=(const CByteBuffer& other) noexcept;

    // Takes over a heap block, or copies inline contents; the source is left empty.
    CByteBuffer(CByteBuffer&& other) noexcept;
    CByteBuffer& operator=(CByteBuffer&& other) noexcept;

    // Gives up the storage held and makes room for n bytes (inline up to 64). The old
    // contents are not kept and the new bytes are undefined. Returns false, leaving the
    // buffer empty, only when the memory for a heap block cannot be had.
    bool allocate(std::uint32_t n) noexcept;

    // allocate(n), then copies n bytes from `bytes` (which must not lie in this buffer).
    bool assign(const void* bytes, std::uint32_t n) noexcept;

    // Makes room for n bytes keeping the first min(size, n) of them; on failure to get a
    // heap block returns false and leaves the buffer as it was.
    bool resize(std::uint32_t n) noexcept;

    // Records that only the first n bytes are in use (n no more than the size), keeping the
    // storage: a writer sizes the buffer for the worst case and then states what it wrote.
    void setSize(std::uint32_t n) noexcept { size = n; }

    // Back to empty: no bytes, no storage.
    void release() noexcept;

    std::uint8_t* getData() noexcept { return data; }
    const std::uint8_t* getData() const noexcept { return data; }
    std::uint32_t getSize() const noexcept { return size; }
    bool isEmpty() const noexcept { return size == 0; }
    bool isInline() const noexcept { return data == inlineArea; }

private:
    void takeFrom(CByteBuffer& other) noexcept;

    std::uint32_t size = 0;
    std::uint8_t* data = nullptr;
    alignas(16) std::uint8_t inlineArea[kInlineSize];
};

} // namespace zel
