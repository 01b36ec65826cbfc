#pragma once

#include "Core/Array.h"
#include "Core/Stream.h"

#include <cstdint>

namespace zel {

// Collects bytes in a 32768-byte buffer and passes them on to a target stream in large
// pieces; put in front of a CFileWriter wherever many small pieces are written. Text is
// encoded to UTF-8 straight into the buffer. The target is not owned: the caller keeps it
// alive until this stream has been flushed or destroyed. One thread at a time.
class COutputBufStream : public COutputStream {
public:
    static constexpr std::int32_t kBufferSize = 32768;

    COutputBufStream() noexcept = default;
    // Flushes; an error of that flush is logged and dropped.
    ~COutputBufStream() override;
    COutputBufStream(const COutputBufStream&) = delete;
    COutputBufStream& operator=(const COutputBufStream&) = delete;

    // Attaches the stream to a target; refused while bytes for an earlier target are held.
    [[nodiscard]] CError* open(COutputStream* target);
    // Passes the held bytes on; on a target error they are dropped.
    [[nodiscard]] CError* flush();

    // Writes without a target fail.
    [[nodiscard]] CError* write(const void* data, std::int32_t count) override;
    [[nodiscard]] CError* writeUtf8(const char* text, bool addZero) override;
    [[nodiscard]] CError* writeUtf8(const std::uint32_t* text, bool addZero) override;

private:
    [[nodiscard]] CError* noTarget() const;
    [[nodiscard]] CError* passHeld();
    template <typename Char>
    [[nodiscard]] CError* encode(const Char* text, bool addZero, std::int32_t room);

    COutputStream* target = nullptr;
    CArray<std::uint8_t> buffer;
    std::int32_t count = 0;
};

} // namespace zel
