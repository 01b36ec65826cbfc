/*
 * Connects zlib to the project's streams: CInputZipStream inflates what it pulls from a source,
 * COutputZipStream deflates what is written into it and pushes the result to a target, and the two
 * tagged-block methods frame one buffer as a header plus one zlib stream. Both stream classes
 * share a z_stream and a work buffer from CZipStream, whose zlib allocations go through memAlloc
 * and memFree. A stream must be opened before read or write; close releases zlib's state and
 * clears the source or target pointer that marks a stream as open. The block reader checks the
 * header's id, its check value and the caller's size limit, inflates exactly the stated size, then
 * drains the rest so that zlib verifies the trailer.
 */
#include "Core/ZipStream.h"

#include "Core/BlockHeader.h"
#include "Core/Error.h"
#include "Core/ZelMemAllocator.h"

#include <algorithm>
#include <cstring>

namespace zel {

namespace {

// Compression level used for tagged blocks on the zlib scale of 0 to 9.
constexpr int kBlockLevel = 5;

// zlib's allocation hook; the opaque argument is ignored. The product is taken in size_t, so it is
// not wrapped at 32 bits where size_t is wider, and a zero request is raised to one byte so that
// memAlloc is never called with zero.
voidpf zipAlloc(voidpf, uInt items, uInt size)
{
    const size_t n = size_t(items) * size_t(size);
    return memAlloc(n ? n : 1);
}

// zlib's free hook; null blocks are skipped instead of being passed to memFree.
void zipFree(voidpf, voidpf block)
{
    if (block)
        memFree(block);
}

} // namespace

// Zeroing the whole z_stream leaves next_in, avail_in and msg null or zero. zlib reads zalloc,
// zfree and opaque when inflateInit or deflateInit runs, so they must be set here, before open.
CZipStream::CZipStream() noexcept
{
    std::memset(&zip, 0, sizeof(zip));
    zip.zalloc = zipAlloc;
    zip.zfree = zipFree;
    zip.opaque = nullptr;
}

// --- CInputZipStream

CInputZipStream::~CInputZipStream()
{
    // close returns null when the stream is already closed, so only a stream that is still open
    // produces a message here.
    showErrorMessage("Compressed data could not be closed after reading; what was read is kept.", close());
}

// The steps run in order: close any earlier use, size the work buffer, read the first piece of
// input, then initialise zlib over that input.
CError* CInputZipStream::open(CInputStream* from)
{
    if (CError* e = close())
        return addError(e, ZEL_HERE);
    // A work buffer that is already 32768 bytes from an earlier open is reused as it is.
    if (work.getSize() != std::uint32_t(kWorkSize) && !work.allocate(kWorkSize))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputZipStream_open_OutOfMemory Unable to allocate %1 bytes.", decimal(kWorkSize));
    // refill reads through source, so source must be set first.
    source = from;
    zip.next_in = work.getData();
    zip.avail_in = 0;
    // zlib expects next_in and avail_in to be valid before inflateInit, and after this call they
    // hold the first piece.
    if (CError* e = refill()) {
        // Clearing source keeps close from calling inflateEnd on a z_stream that inflateInit never
        // set up.
        source = nullptr;
        return addError(e, ZEL_HERE);
    }
    const int result = inflateInit(&zip);
    if (result != Z_OK) {
        source = nullptr;
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).", decimal(result),
                        zlibMessage());
    }
    return nullptr;
}

// got goes in as the capacity, kWorkSize, and comes back as the number of bytes the source
// delivered. That count becomes avail_in, and a zero tells the callers that the source is
// exhausted.
CError* CInputZipStream::refill()
{
    std::int32_t got = kWorkSize;
    if (CError* e = source->read(work.getData(), &got))
        return addError(e, ZEL_HERE);
    zip.next_in = work.getData();
    zip.avail_in = uInt(got);
    return nullptr;
}

CError* CInputZipStream::read(void* buffer, std::int32_t count)
{
    if (!source)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputZipStream_read_NoStream Input stream not specified.");
    zip.next_out = static_cast<Bytef*>(buffer);
    // A count of zero or less leaves avail_out at 0, so the loop does not run and nothing is read.
    zip.avail_out = count > 0 ? uInt(count) : 0;
    while (zip.avail_out > 0) {
        // A refill happens only once zlib has used up all of its input. An empty refill means the
        // source ended before count bytes could be inflated.
        if (zip.avail_in == 0) {
            if (CError* e = refill())
                return addError(e, ZEL_HERE);
            if (zip.avail_in == 0)
                return addError(nullptr, ZEL_HERE, emptyString,
                                "@zelstr_CInputZipStream_read_EOF Premature end of file.");
        }
        const int result = inflate(&zip, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).", decimal(result),
                            zlibMessage());
        // The zlib stream ended while part of the buffer was still unfilled, so the stream held
        // fewer bytes than were asked for.
        if (result == Z_STREAM_END && zip.avail_out > 0)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CInputZipStream_read_EOF Premature end of file.");
    }
    return nullptr;
}

CError* CInputZipStream::skipToEnd(std::uint64_t maxTotal)
{
    if (!source)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputZipStream_read_NoStream Input stream not specified.");
    // Scratch space for output that is thrown away; only zip.total_out, which counts every
    // inflated byte, matters.
    std::uint8_t discarded[1024];
    // zlib may already hold the trailer, so inflate before asking the source for more.
    for (;;) {
        zip.next_out = discarded;
        zip.avail_out = sizeof(discarded);
        const int result = inflate(&zip, Z_SYNC_FLUSH);
        // zlib returns Z_STREAM_END only after it has checked the Adler-32 trailer.
        if (result == Z_STREAM_END)
            return nullptr;
        // Z_BUF_ERROR only means zlib could make no progress without more input, so it falls
        // through to the refill below rather than failing.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).", decimal(result),
                            zlibMessage());
        // Inflating a stream of any length costs time in proportion: past the caller's limit
        // the rest is refused as oversize.
        if (zip.total_out > maxTotal)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CInputZipStream_skipToEnd_TooLarge Compressed data holds more than %1 bytes.",
                            decimal(std::int64_t(maxTotal)));
        // When the scratch is full (avail_out is 0), the loop simply inflates again into a fresh
        // scratch. A refill happens only when input is used up and output space is left. Example:
        // with maxTotal 1000, a block of 1000 bytes passes if its stream ends there, and fails
        // once any byte beyond 1000 is inflated.
        if (zip.avail_in == 0 && zip.avail_out > 0) {
            if (CError* e = refill())
                return addError(e, ZEL_HERE);
            if (zip.avail_in == 0)
                return addError(nullptr, ZEL_HERE, emptyString,
                                "@zelstr_CInputZipStream_read_EOF Premature end of file.");
        }
    }
}

// A null source means the stream is closed or was never opened, so repeated closes, including the
// destructor's, do nothing.
CError* CInputZipStream::close()
{
    if (!source)
        return nullptr;
    // source is cleared before inflateEnd, so a close that fails is not attempted a second time.
    source = nullptr;
    const int result = inflateEnd(&zip);
    if (result != Z_OK)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).", decimal(result),
                        zlibMessage());
    return nullptr;
}

// --- COutputZipStream

COutputZipStream::~COutputZipStream()
{
    showErrorMessage("Compressed data could not be finished; what it was written into may be incomplete.", close());
}

CError* COutputZipStream::open(COutputStream* to, std::int32_t level)
{
    if (CError* e = close())
        return addError(e, ZEL_HERE);
    if (work.getSize() != std::uint32_t(kWorkSize) && !work.allocate(kWorkSize))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputZipStream_open_OutOfMemory Unable to allocate %1 bytes.", decimal(kWorkSize));
    // target is set only after deflateInit succeeds, so a failed open leaves the stream closed and
    // close never calls deflateEnd on it.
    const int result = deflateInit(&zip, level);
    if (result != Z_OK)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).", decimal(result),
                        zlibMessage());
    target = to;
    // Compressed output always collects in work. next_in stays null until write supplies data.
    zip.next_out = work.getData();
    zip.avail_out = kWorkSize;
    zip.next_in = nullptr;
    zip.avail_in = 0;
    return nullptr;
}

// Sends the first count bytes of work to the target, then makes the whole buffer available to zlib
// again.
CError* COutputZipStream::flushWork(std::int32_t count)
{
    if (CError* e = target->write(work.getData(), count))
        return addError(e, ZEL_HERE);
    zip.next_out = work.getData();
    zip.avail_out = kWorkSize;
    return nullptr;
}

// deflate consumes the input and fills work; each time work fills up, all 32768 bytes are flushed.
// A partly filled work buffer stays in place until a later write fills it or close sends it.
CError* COutputZipStream::write(const void* data, std::int32_t count)
{
    if (!target)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputZipStream_write_NoStream Output stream not specified.");
    zip.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    zip.avail_in = count > 0 ? uInt(count) : 0;
    while (zip.avail_in > 0) {
        const int result = deflate(&zip, Z_NO_FLUSH);
        if (result != Z_OK)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).", decimal(result),
                            zlibMessage());
        if (zip.avail_out == 0) {
            if (CError* e = flushWork(kWorkSize))
                return addError(e, ZEL_HERE);
        }
    }
    return nullptr;
}

// deflate is called with Z_FINISH until it reports Z_STREAM_END, and each full work buffer is
// written out along the way. target is cleared first, so the destructor's later close does
// nothing. After that, flushWork cannot be used because it writes through target, so this code
// writes through the local to.
CError* COutputZipStream::close()
{
    if (!target)
        return nullptr;
    COutputStream* to = target;
    target = nullptr;
    CError* error = nullptr;
    for (;;) {
        const int result = deflate(&zip, Z_FINISH);
        if (result == Z_STREAM_END) {
            // The last piece is the filled part of work. Example: with 100 bytes of work still
            // free, 32768 - 100 = 32668 bytes are written.
            if (CError* e = to->write(work.getData(), kWorkSize - std::int32_t(zip.avail_out)))
                error = addError(e, ZEL_HERE);
            break;
        }
        if (result != Z_OK) {
            error = addError(nullptr, ZEL_HERE, emptyString,
                             "@zelstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).", decimal(result),
                             zlibMessage());
            break;
        }
        if (zip.avail_out == 0) {
            if (CError* e = to->write(work.getData(), kWorkSize)) {
                error = addError(e, ZEL_HERE);
                break;
            }
            zip.next_out = work.getData();
            zip.avail_out = kWorkSize;
        }
    }
    // zlib's state is released whatever happened above.
    const int result = deflateEnd(&zip);
    // An error from the finishing loop takes precedence; deflateEnd's own error is reported only
    // when everything before it succeeded.
    if (!error && result != Z_OK)
        error = addError(nullptr, ZEL_HERE, emptyString,
                         "@zelstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).", decimal(result),
                         zlibMessage());
    return error;
}

// --- Tagged zlib blocks

CError* COutputStream::writeCompressedData(const CByteBuffer& data, std::uint32_t id)
{
    // Writes a 12-byte header and then the zlib stream, directly into this stream. The header
    // holds, little-endian, bytes 0-3 the id, bytes 4-7 the uncompressed size, and bytes 8-11
    // blockHeaderCheck over the four size bytes only. Example: a size of 1000 is stored as E8 03
    // 00 00. If open or write fails, close is skipped and zipped's destructor closes the stream
    // instead.
    const std::uint32_t size = data.getSize();
    if (size > kMaxStreamBlock)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputStream_writeCompressedData_DataTooLarge Compressed data of %1 bytes exceeds the allowed %2 bytes.",
                        decimal(size), decimal(kMaxStreamBlock));
    std::uint8_t header[12];
    storeU32LE(header, id);
    storeU32LE(header + 4, size);
    storeU32LE(header + 8, blockHeaderCheck(header + 4, 4));
    if (CError* e = write(header, 12))
        return addError(e, ZEL_HERE);
    COutputZipStream zipped;
    CError* error = zipped.open(this, kBlockLevel);
    if (!error)
        error = zipped.write(data.getData(), std::int32_t(size));
    if (!error)
        error = zipped.close();
    return error ? addError(error, ZEL_HERE) : nullptr;
}

// Reads a block in the layout that writeCompressedData produces and checks it in this order: the
// id, then the check value over the size bytes, then the size against the limit. All of these
// checks happen before any memory is allocated.
CError* CInputStream::readCompressedData(CByteBuffer& data, std::uint32_t id, std::uint32_t maxSize)
{
    std::uint32_t readId;
    if (CError* e = readU32(readId))
        return addError(e, ZEL_HERE);
    if (readId != id)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
                        decimal(std::int32_t(id)), decimal(std::int32_t(readId)));
    std::uint8_t fields[8];
    if (CError* e = read(fields, 8))
        return addError(e, ZEL_HERE);
    const std::uint32_t size = loadU32LE(fields);
    const std::uint32_t stored = loadU32LE(fields + 4);
    const std::uint32_t computed = blockHeaderCheck(fields, 4);
    if (stored != computed)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).",
                        decimal(std::int32_t(stored)), decimal(std::int32_t(computed)));
    // The smaller of the caller's limit and kMaxStreamBlock applies. Example: with maxSize 4096, a
    // header that claims 5000 bytes is refused without allocating anything.
    const std::uint32_t limit = std::min(maxSize, kMaxStreamBlock);
    if (size > limit)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readCompressedData_DataTooLarge Compressed data of %1 bytes exceeds the allowed %2 bytes.",
                        decimal(size), decimal(limit));
    if (!data.allocate(size))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readCompressedData_OutOfMemory Unable to allocate %1 bytes.", decimal(size));
    CInputZipStream unzipped;
    CError* error = unzipped.open(this);
    if (!error)
        error = unzipped.read(data.getData(), std::int32_t(size));
    // The same limit bounds the whole inflated stream, so the stream may hold more than size bytes
    // but not more than limit, and a damaged trailer makes the read fail.
    if (!error)
        error = unzipped.skipToEnd(limit);
    if (!error)
        error = unzipped.close();
    return error ? addError(error, ZEL_HERE) : nullptr;
}

} // namespace zel
