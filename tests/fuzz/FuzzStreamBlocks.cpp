// Feeds arbitrary bytes to the readers that face stored and exchanged data: the zlib tagged
// block reader, the Quelz block reader (in place and copied), the bare Quelz decoders and the
// string and raw block readers. Any crash, sanitizer report or broken round trip is a finding.
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/ModuleInit.h"
#include "Core/Quelz.h"
#include "Core/String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zel;

namespace {

// The tag a block reader is asked for: the block's own, so that the reader gets past it.
std::uint32_t ownTag(const std::uint8_t* data, size_t size)
{
    std::uint32_t id = 0;
    if (size >= 4)
        std::memcpy(&id, data, 4);
    return id;
}

void consume(CError* error) { destroyError(error); }

void readBlocks(const std::uint8_t* data, size_t size)
{
    const std::int32_t n = std::int32_t(size);
    CByteBuffer out;
    {
        CMemoryReader in(data, n);
        consume(in.readCompressedData(out, ownTag(data, size), kMaxStreamBlock));
    }
    {
        CMemoryReaderStatic in(data, n);
        consume(in.readCompressedDataQuelz(out, ownTag(data, size)));
    }
    {
        CMemoryReader in(data, n);
        consume(in.readCompressedDataQuelz(out, ownTag(data, size)));
    }
    {
        CMemoryReader in(data, n);
        CString text;
        for (int i = 0; i < 8; ++i) {
            CError* e = i % 2 ? in.readRawBlock(out) : in.readString(text);
            if (e) {
                consume(e);
                break;
            }
        }
    }
}

// The first two bytes give the raw size the decoders are told; the rest is the stream.
void decodeStreams(const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const std::uint32_t rawSize = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8;
    std::vector<std::uint8_t> out(rawSize);
    const std::uint8_t* stream = data + 2;
    const std::uint32_t length = std::uint32_t(size - 2);
    for (auto decode : { decodeQuelzFormat1, decodeQuelzFormat2, decodeQuelz }) {
        const std::int32_t result = decode(stream, length, out.data(), rawSize);
        if (result >= 0 && std::uint32_t(result) != rawSize)
            std::abort();
    }
}

void roundTrip(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const std::int32_t n = std::int32_t(size);
    std::vector<std::uint8_t> packed(size_t(quelzPackedBound(n)));
    const std::int32_t p = encodeQuelz(data, n, packed.data(), std::int32_t(packed.size()));
    if (p <= 0 || p > quelzPackedBound(n))
        std::abort();
    std::vector<std::uint8_t> back(size);
    if (decodeQuelz(packed.data(), std::uint32_t(p), back.data(), std::uint32_t(size)) != n
        || std::memcmp(back.data(), data, size) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initModuleGlobals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    readBlocks(data, size);
    decodeStreams(data, size);
    roundTrip(data, size);
    return 0;
}
