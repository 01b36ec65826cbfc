#include "Core/OutputBufStream.h"

#include "Core/Error.h"

#include <cstring>

namespace zel {

COutputBufStream::~COutputBufStream()
{
    showErrorMessage("What was written last could not be put into its file; the file may be incomplete.", flush());
}

CError* COutputBufStream::open(COutputStream* to)
{
    if (count >= 1)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputBufStream_open_NoPriorFlushCall A previously opened stream was not flushed.");
    if (buffer.capacity() < kBufferSize) {
        buffer.setCapacity(kBufferSize);
        if (!buffer.data()) {
            buffer.release();
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_COutputBufStream_open_OutOfMemory Unable to allocate %1 bytes.",
                            CString::fromInt(kBufferSize));
        }
    }
    target = to;
    return nullptr;
}

CError* COutputBufStream::noTarget() const
{
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_COutputBufStream_write_NoStream Output stream not specified.");
}

CError* COutputBufStream::passHeld()
{
    const std::int32_t held = count;
    count = 0;
    if (CError* e = target->write(buffer.data(), held))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* COutputBufStream::flush()
{
    if (count < 1)
        return nullptr;
    if (CError* e = passHeld())
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* COutputBufStream::write(const void* data, std::int32_t n)
{
    if (n < 1)
        return nullptr;
    if (!target)
        return noTarget();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::int32_t capacity = buffer.capacity();
    const std::int32_t free = capacity - count;
    if (n <= free) {
        std::memcpy(buffer.data() + count, bytes, size_t(n));
        count += n;
        return nullptr;
    }
    std::memcpy(buffer.data() + count, bytes, size_t(free));
    count = capacity;
    if (CError* e = passHeld())
        return addError(e, ZEL_HERE);
    const std::int32_t rest = n - free;
    if (rest >= capacity) {
        if (CError* e = target->write(bytes + free, rest))
            return addError(e, ZEL_HERE);
    } else {
        std::memcpy(buffer.data(), bytes + free, size_t(rest));
        count = rest;
    }
    return nullptr;
}

template <typename Char>
CError* COutputBufStream::encode(const Char* text, bool addZero, std::int32_t room)
{
    if (!target)
        return noTarget();
    // The room check also runs before the terminator, so the closing zero byte always fits.
    for (;; ++text) {
        if (buffer.capacity() - count < room) {
            if (CError* e = passHeld())
                return addError(e, ZEL_HERE);
        }
        if (!*text)
            break;
        count += encodeUtf8(std::uint32_t(*text), buffer.data() + count);
    }
    if (addZero)
        buffer[count++] = 0;
    return nullptr;
}

CError* COutputBufStream::writeUtf8(const char* text, bool addZero)
{
    if (CError* e = encode(reinterpret_cast<const std::uint8_t*>(text), addZero, 2))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* COutputBufStream::writeUtf8(const std::uint32_t* text, bool addZero)
{
    if (CError* e = encode(text, addZero, 4))
        return addError(e, ZEL_HERE);
    return nullptr;
}

} // namespace zel
