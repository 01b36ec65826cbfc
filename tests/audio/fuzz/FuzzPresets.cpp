// Feeds arbitrary bytes to the readers of presets and banks, bare and inside their compressed
// blocks as preset files, bank files and the plug-in state hold them. A preset or bank that
// reads must write bytes that read back to the same bytes; any crash, sanitizer report or
// broken round trip is a finding.
#include "Audio/AudioPreset.h"
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/Globals.h"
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

// Reads the bytes as a T; when that succeeds, writes it and checks that the written form
// reads back and writes the same bytes again.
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
    const Bytes first = writtenBytes(object);
    T again;
    CMemoryReader back(first.data(), std::int32_t(first.size()));
    if (CError* error = again.read(back)) {
        consume(error);
        std::abort();
    }
    if (writtenBytes(again) != first)
        std::abort();
}

// The block path of the files: a compressed block of the tag, then the object inside it.
template <typename T>
void readBlock(const std::uint8_t* data, std::int32_t size, std::uint32_t tag)
{
    CMemoryReader in(data, size);
    CByteBuffer contents;
    if (CError* error = in.readCompressedData(contents, tag)) {
        consume(error);
        return;
    }
    readAndRoundTrip<T>(contents.getData(), std::int32_t(contents.getSize()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    createEmptyString();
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
