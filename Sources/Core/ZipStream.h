#pragma once

#include "Core/ByteBuffer.h"
#include "Core/Stream.h"

#include <zlib.h>

namespace zel {

// The zlib state shared by the two zip streams. zlib's own allocations are served by the
// small-object allocator.
class CZipStream {
public:
    static constexpr std::int32_t kWorkSize = 32768;

protected:
    CZipStream() noexcept;
    // zlib's message for the last call, or the empty text.
    const char* zlibMessage() const noexcept { return zip.msg ? zip.msg : ""; }

    z_stream zip;
    CByteBuffer work; // compressed bytes on their way from the source or to the target
};

// Inflates a zlib stream read from a source. It reads its source ahead in pieces of up to
// 32768 bytes, so whatever follows the zlib stream in the source may be consumed too.
class CInputZipStream : public CInputStream, private CZipStream {
public:
    using CInputStream::read;

    CInputZipStream() noexcept = default;
    ~CInputZipStream() override;
    CInputZipStream(const CInputZipStream&) = delete;
    CInputZipStream& operator=(const CInputZipStream&) = delete;

    // Closes a previous use, then reads the first piece of the source; the source is not owned.
    [[nodiscard]] CError* open(CInputStream* source);
    // Inflates until exactly count bytes are in buffer.
    [[nodiscard]] CError* read(void* buffer, std::int32_t count) override;
    // Inflates the rest of the zlib stream and drops it, so that zlib verifies the stream's
    // Adler-32 trailer: a stream may hold more than its reader takes, but not damage. Fails
    // as soon as the stream has inflated to more than maxTotal bytes (those read included).
    [[nodiscard]] CError* skipToEnd(std::uint64_t maxTotal);
    [[nodiscard]] CError* close();

private:
    [[nodiscard]] CError* refill();

    CInputStream* source = nullptr;
};

// Deflates what is written into it and writes the zlib stream to a target.
class COutputZipStream : public COutputStream, private CZipStream {
public:
    COutputZipStream() noexcept = default;
    // Closes, so that an unclosed stream is finished and flushed to its target.
    ~COutputZipStream() override;
    COutputZipStream(const COutputZipStream&) = delete;
    COutputZipStream& operator=(const COutputZipStream&) = delete;

    // Closes a previous use; the target is not owned.
    [[nodiscard]] CError* open(COutputStream* target, std::int32_t level);
    [[nodiscard]] CError* write(const void* data, std::int32_t count) override;
    // Finishes the zlib stream and writes the rest to the target.
    [[nodiscard]] CError* close();

private:
    [[nodiscard]] CError* flushWork(std::int32_t count);

    COutputStream* target = nullptr;
};

} // namespace zel
