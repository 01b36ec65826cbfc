#include "Core/ByteBuffer.h"

#include "Core/ZelMemAllocator.h"

#include <cstring>

namespace zel {

CByteBuffer::CByteBuffer(const CByteBuffer& other) noexcept { assign(other.data, other.size); }

CByteBuffer& CByteBuffer::operator=(const CByteBuffer& other) noexcept
{
    if (this != &other)
        assign(other.data, other.size);
    return *this;
}

CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept { takeFrom(other); }

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        takeFrom(other);
    }
    return *this;
}

bool CByteBuffer::allocate(std::uint32_t n) noexcept
{
    release();
    if (n == 0)
        return true;
    if (n <= kInlineSize) {
        data = inlineArea;
    } else {
        data = static_cast<std::uint8_t*>(memAlloc(n));
        if (!data)
            return false;
    }
    size = n;
    return true;
}

bool CByteBuffer::resize(std::uint32_t n) noexcept
{
    if (n == 0) {
        release();
        return true;
    }
    const std::uint32_t kept = size < n ? size : n;
    if (n <= kInlineSize) {
        if (data && data != inlineArea) {
            std::memcpy(inlineArea, data, kept);
            memFree(data);
        }
        data = inlineArea;
    } else if (data && data != inlineArea) {
        auto* grown = static_cast<std::uint8_t*>(memRealloc(data, n));
        if (!grown)
            return false;
        data = grown;
    } else {
        auto* block = static_cast<std::uint8_t*>(memAlloc(n));
        if (!block)
            return false;
        if (kept)
            std::memcpy(block, data, kept);
        data = block;
    }
    size = n;
    return true;
}

bool CByteBuffer::assign(const void* bytes, std::uint32_t n) noexcept
{
    if (!allocate(n))
        return false;
    if (n)
        std::memcpy(data, bytes, n);
    return true;
}

void CByteBuffer::release() noexcept
{
    if (data && data != inlineArea)
        memFree(data);
    data = nullptr;
    size = 0;
}

void CByteBuffer::takeFrom(CByteBuffer& other) noexcept
{
    if (other.data == other.inlineArea) {
        data = inlineArea;
        std::memcpy(inlineArea, other.inlineArea, other.size);
    } else {
        data = other.data;
    }
    size = other.size;
    other.data = nullptr;
    other.size = 0;
}

} // namespace zel
