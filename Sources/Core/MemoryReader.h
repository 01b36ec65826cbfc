#pragma once

#include "Core/Error.h"
#include "Core/Stream.h"

#include <cstring>

namespace zel {

// A positioned input stream over a block of bytes that somebody else owns. Records held in
// byte buffers are parsed through one built on the stack; it allocates nothing and never
// moves outside its block. One thread at a time.
class CMemoryReader : public CPosInputStream {
public:
    using CInputStream::read;

    CMemoryReader(const void* data, std::int32_t size) noexcept
        : data(static_cast<const std::uint8_t*>(data)), size(size > 0 ? size : 0)
    {
    }

    // Points the reader at another block, from its start.
    void reset(const void* newData, std::int32_t newSize) noexcept
    {
        data = static_cast<const std::uint8_t*>(newData);
        size = newSize > 0 ? newSize : 0;
        position = 0;
    }

    // Counts below 1, here and in the exact read, do nothing, as for the other streams.
    [[nodiscard]] CError* skip(std::int32_t count) override
    {
        if (count <= 0)
            return nullptr;
        if (count > size - position)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CMemoryReader_skip_EOF Premature end of memory resource while skipping (pos %1, count %2, size %3).",
                            CString::fromInt(position), CString::fromInt(count), CString::fromInt(size));
        position += count;
        return nullptr;
    }

    [[nodiscard]] CError* read(void* buffer, std::int32_t count) override
    {
        if (count <= 0)
            return nullptr;
        if (count > size - position)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, count %2, size %3).",
                            CString::fromInt(position), CString::fromInt(count), CString::fromInt(size));
        std::memcpy(buffer, data + position, size_t(count));
        position += count;
        return nullptr;
    }

    // Delivers what is left when fewer than *count bytes remain; never fails.
    [[nodiscard]] CError* read(void* buffer, std::int32_t* count) override
    {
        if (*count < 0 || *count > size - position)
            *count = *count < 0 ? 0 : size - position;
        if (*count > 0)
            std::memcpy(buffer, data + position, size_t(*count));
        position += *count;
        return nullptr;
    }

    [[nodiscard]] CError* getPosition(std::int64_t* out) override
    {
        *out = position;
        return nullptr;
    }

    [[nodiscard]] CError* setPosition(std::int64_t newPosition) override
    {
        if (newPosition < 0 || newPosition > size)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, size %2).",
                            CString::fromInt(newPosition), CString::fromInt(size));
        position = std::int32_t(newPosition);
        return nullptr;
    }

    [[nodiscard]] CError* getSize(std::int64_t* out) override
    {
        *out = size;
        return nullptr;
    }

    std::int64_t bytesLeft() override { return size - position; }

protected:
    const std::uint8_t* data;
    std::int32_t size;
    std::int32_t position = 0;
};

// A memory reader over bytes that stay valid and unchanged while anybody reads them (the
// embedded resources): it hands out the unread bytes for use in place.
class CMemoryReaderStatic : public CMemoryReader {
public:
    using CMemoryReader::CMemoryReader;

    const std::uint8_t* getReadPtr() const override { return position < size ? data + position : nullptr; }
};

} // namespace zel
