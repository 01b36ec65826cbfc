// Quelz tagged blocks: u32 id, u32 raw size, u32 packed size, u32 Adler-32 of the two sizes,
// then the packed stream.
#include "Core/BlockHeader.h"
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/Quelz.h"
#include "Core/Stream.h"

namespace zel {

namespace {

// No stream of the format yields more than this many bytes per packed byte (a reference of
// 540 bytes takes 4), so a larger raw size marks a damaged header.
constexpr std::uint64_t kMaxExpansion = 136;
constexpr std::uint32_t kMaxQuelzSize = 0x7FFFFFFF;
// The largest input the writer takes: its packed bound still fits the codec's signed sizes.
constexpr std::uint32_t kMaxQuelzInput = 2000000000;

[[nodiscard]] CError* invalidData(std::uint32_t rawSize, std::int32_t result)
{
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CInputStream_readCompressedDataQuelz_InvalidData2 Invalid uncompressed data (expected %1 bytes, read %2).",
                    decimal(rawSize), decimal(result));
}

} // namespace

CError* COutputStream::writeCompressedDataQuelz(const CByteBuffer& data, std::uint32_t id)
{
    const std::uint32_t rawSize = data.getSize();
    if (rawSize > kMaxQuelzInput)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputStream_writeCompressedDataQuelz_DataTooLarge Data of %1 bytes is too large to compress.",
                        decimal(rawSize));
    // Pack first, so that a failure leaves nothing half-written behind.
    CByteBuffer packed;
    std::uint32_t packedSize = 0;
    if (rawSize > 0) {
        const std::int32_t bound = quelzPackedBound(std::int32_t(rawSize));
        if (!packed.allocate(std::uint32_t(bound)))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_COutputStream_writeCompressedDataQuelz_OutOfMemory Unable to allocate %1 bytes.",
                            decimal(bound));
        packedSize = std::uint32_t(encodeQuelz(data.getData(), std::int32_t(rawSize), packed.getData(), bound));
        if (packedSize == 0)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_COutputStream_writeCompressedDataQuelz_PackError Unable to compress %1 bytes.",
                            decimal(rawSize));
    }
    std::uint8_t header[16];
    storeU32LE(header, id);
    storeU32LE(header + 4, rawSize);
    storeU32LE(header + 8, packedSize);
    storeU32LE(header + 12, blockHeaderCheck(header + 4, 8));
    if (CError* e = write(header, 16))
        return addError(e, ZEL_HERE);
    if (CError* e = write(packed.getData(), std::int32_t(packedSize)))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CInputStream::readCompressedDataQuelz(CByteBuffer& data, std::uint32_t id)
{
    std::uint32_t readId;
    if (CError* e = readU32(readId))
        return addError(e, ZEL_HERE);
    if (readId != id)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readCompressedDataQuelz_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
                        decimal(std::int32_t(id)), decimal(std::int32_t(readId)));
    std::uint8_t sizes[8];
    std::uint32_t stored;
    if (CError* e = read(sizes, 8))
        return addError(e, ZEL_HERE);
    if (CError* e = readU32(stored))
        return addError(e, ZEL_HERE);
    const std::uint32_t computed = blockHeaderCheck(sizes, 8);
    if (stored != computed)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readCompressedDataQuelz_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).",
                        decimal(std::int32_t(stored)), decimal(std::int32_t(computed)));
    const std::uint32_t rawSize = loadU32LE(sizes);
    const std::uint32_t packedSize = loadU32LE(sizes + 4);

    // Sizes the decoder refuses anyway are refused before anything is read or allocated.
    if (rawSize > kMaxQuelzSize || packedSize > kMaxQuelzSize || (rawSize == 0) != (packedSize == 0))
        return addError(invalidData(rawSize, kQuelzUndecodable), ZEL_HERE);
    if (rawSize > packedSize * kMaxExpansion)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readCompressedDataQuelz_SizeError %1 packed bytes cannot hold %2 bytes.",
                        decimal(packedSize), decimal(rawSize));

    // In memory the packed bytes are decoded where they lie, once the skip has shown that
    // all of them are there.
    CByteBuffer copied;
    const std::uint8_t* packed = getReadPtr();
    if (packed) {
        if (CError* e = skip(std::int32_t(packedSize)))
            return addError(e, ZEL_HERE);
    } else {
        if (CError* e = checkAvailable(packedSize, "@zelstr_CInputStream_readCompressedDataQuelz_BlockTooLarge "
                                                   "Packed data of %1 bytes exceeds the %2 bytes available."))
            return addError(e, ZEL_HERE);
        if (!copied.allocate(packedSize))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CInputStream_readCompressedDataQuelz_OutOfMemory Unable to allocate %1 bytes.",
                            decimal(packedSize));
        if (CError* e = read(copied.getData(), std::int32_t(packedSize)))
            return addError(e, ZEL_HERE);
        packed = copied.getData();
    }
    if (!data.allocate(rawSize))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStream_readCompressedDataQuelz_OutOfMemory Unable to allocate %1 bytes.",
                        decimal(rawSize));
    const std::int32_t result = decodeQuelz(packed, packedSize, data.getData(), rawSize);
    if (result != std::int32_t(rawSize))
        return addError(invalidData(rawSize, result), ZEL_HERE);
    return nullptr;
}

} // namespace zel
