// Feeds arbitrary bytes to the readers of presets and banks, bare and inside their compressed
// blocks as preset files, bank files and the plug-in state hold them. A preset or bank that
// reads must write bytes that read back to the same bytes; any crash, sanitizer report or
// broken round trip is a finding.
#include "Audio/AudioPreset.h"
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/ModuleInit.h"
#include "Core/WriteSeqBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zel;

namespace {

using Bytes = std::vector<std::uint8_t>;

void consume(CError* error) { destroyError(error); }

template <typename T>
Bytes writtenBytes(const T& object)
{
    CWriteSeqBuffer out;
    if (CError* error = object.write(out)) {
        // Whatever was read can be written again.
        destroyError(error);
        std::abort();
    }
    Bytes bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

// The bytes read back as a T and written again; aborts when they do not read.
template <typename T>
Bytes rewritten(const Bytes& bytes)
{
    T object;
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    if (CError* error = object.read(in)) {
        consume(error);
        std::abort();
    }
    return writtenBytes(object);
}

// Reads the bytes as a T; when that succeeds, checks that its written form reads back and
// writes the same bytes again. Text that UTF-8 cannot carry (surrogates, code points above
// U+10FFFF) is read as decoded but dropped when written, so names and keys may change once,
// and keys that then become equal merge on the next read: exactness is asked from the
// second written form on.
template <typename T>
void readAndRoundTrip(const std::uint8_t* data, std::int32_t size)
{
    T object;
    CMemoryReader in(data, size);
    if (CError* error = object.read(in)) {
        consume(error);
        // A failed read leaves an object that can still be written.
        writtenBytes(object);
        return;
    }
    const Bytes second = rewritten<T>(writtenBytes(object));
    if (rewritten<T>(second) != second)
        std::abort();
}

// The block path of the files: a compressed block of the tag, then the object inside it.
template <typename T>
void readBlock(const std::uint8_t* data, std::int32_t size, std::uint32_t tag)
{
    CMemoryReader in(data, size);
    CByteBuffer contents;
    if (CError* error = in.readCompressedData(contents, tag, T::kMaxBlockSize)) {
        consume(error);
        return;
    }
    readAndRoundTrip<T>(contents.getData(), std::int32_t(contents.getSize()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initModuleGlobals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::int32_t n = std::int32_t(size);
    readAndRoundTrip<CAudioPreset>(data, n);
    readAndRoundTrip<CAudioPresetBank>(data, n);
    readBlock<CAudioPreset>(data, n, kPresetBlockTag);
    readBlock<CAudioPresetBank>(data, n, kBankBlockTag);

    // The same bytes wrapped as a block, so that the readers behind the inflater see them too.
    CByteBuffer raw;
    raw.assign(data, std::uint32_t(size));
    CWriteSeqBuffer wrapped;
    if (CError* error = wrapped.writeCompressedData(raw, kBankBlockTag)) {
        consume(error);
        return 0;
    }
    Bytes block(wrapped.getSize());
    wrapped.copyTo(block.data());
    readBlock<CAudioPresetBank>(block.data(), std::int32_t(block.size()), kBankBlockTag);
    return 0;
}
