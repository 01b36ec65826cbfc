/*
 * Reads and writes an image set. read checks the version, decompresses a tagged block into
 * `block`, and readContent parses the named ranges and then the numbered images out of it. write
 * builds the same layout in a memory buffer, then writes the version and compresses that buffer.
 * Images are owned pointers in an array indexed by number, with nulls for unused numbers, and
 * clear deletes them without releasing the block.
 */
#include "Other/ImageSet.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"

namespace zel {

namespace {

// The Quelz block of an image set carries this id.
constexpr std::uint32_t kBlockId = 0;
// The least an image record takes: its number and its layer count.
constexpr std::int64_t kMinImageRecord = 4 + 2;
// The least a range record takes: an empty name, first and last.
constexpr std::int64_t kMinRangeRecord = 4 + 4 + 4;

// The returned error names which count was too large for the block, using its field name and
// value.
[[nodiscard]] CError* badCount(const char* what, std::uint32_t count)
{
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CImageSet_read_BadCount Damaged image set: %1 %2 exceeds the data.", CString(what),
                    CString::fromInt(std::int64_t(count)));
}

} // namespace

CImageSet::~CImageSet() { clear(); }

void CImageSet::clear()
{
    // Only the first imageCount entries are in use; null entries are skipped by delete.
    for (std::int32_t i = imageCount - 1; i >= 0; --i)
        delete images[i];
    imageCount = 0;
    ranges.clear();
}

bool CImageSet::setImage(std::int32_t index, CImage* image)
{
    // The set takes ownership even when the call fails, so the image is deleted before returning
    // false.
    if (index < 0 || index > kMaxImageNumber) {
        delete image;
        return false;
    }
    if (index >= imageCount) {
        if (!images.growToAtLeast(index + 1)) {
            delete image;
            return false;
        }
        // Numbers skipped over by the growth are filled with null, so getImage reports them as
        // empty.
        for (std::int32_t i = imageCount; i <= index; ++i)
            images[i] = nullptr;
        imageCount = index + 1;
    }
    delete images[index];
    images[index] = image;
    return true;
}

std::int32_t CImageSet::findRange(const CString& name) const
{
    if (auto* node = ranges.find(name))
        return node->value.first;
    static constexpr const char* kNoRange = "Range not found <%s>; the image set's first image stands in.";
    // An empty name returns 0 without logging.
    if (!name.isEmpty())
        problems.logProblem(CProblemKind(kNoRange, name), CProblemLine(kNoRange, CUtf8Text(name).text()));
    return 0;
}

CError* CImageSet::read(CInputStream& stream)
{
    // The images are cleared before the block is released because their layers borrow pixels from
    // it.
    clear();
    block.release();
    std::uint32_t version;
    if (CError* e = stream.readU32(version))
        return addError(e, ZEL_HERE);
    if (version != kVersion)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CImageSet_read_Version Unsupported image set version %1 (expected %2).",
                        CString::fromInt(std::int64_t(version)), CString::fromInt(std::int64_t(kVersion)));
    if (CError* e = stream.readCompressedDataQuelz(block, kBlockId))
        return addError(e, ZEL_HERE);
    // The layers borrow their pixels from the block through this reader.
    CMemoryReaderStatic content(block.getData(), std::int32_t(block.getSize()));
    if (CError* e = readContent(content))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CImageSet::readContent(CInputStream& content)
{
    const std::int64_t size = block.getSize();
    std::uint32_t rangeCount;
    if (CError* e = content.readU32(rangeCount))
        return addError(e, ZEL_HERE);
    // Each range needs at least 12 bytes, so a count above size / 12 cannot fit. A 120-byte block
    // allows at most 10 ranges, which stops a damaged count from driving a long loop.
    if (rangeCount > size / kMinRangeRecord)
        return addError(badCount("range count", rangeCount), ZEL_HERE);
    for (std::uint32_t i = 0; i < rangeCount; ++i) {
        CString name;
        CImageRange range;
        if (CError* e = content.readString(name))
            return addError(e, ZEL_HERE);
        // The two 32-bit ends are read as raw bytes straight into the range. A repeated name keeps
        // the later range.
        if (CError* e = content.read(&range, 8))
            return addError(e, ZEL_HERE);
        ranges[name] = range;
    }
    std::uint32_t count;
    if (CError* e = content.readU32(count))
        return addError(e, ZEL_HERE);
    // Each image record needs at least 6 bytes, the same bound as for ranges.
    if (count > size / kMinImageRecord)
        return addError(badCount("image count", count), ZEL_HERE);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t number;
        if (CError* e = content.readU32(number))
            return addError(e, ZEL_HERE);
        if (number > std::uint32_t(kMaxImageNumber))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CImageSet_read_BadNumber Damaged image set: image number %1 is beyond %2.",
                            CString::fromInt(std::int64_t(number)), CString::fromInt(kMaxImageNumber));
        CImage* image = new CImage;
        if (!image)
            return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CImageSet_read_OutOfMemory Unable to allocate an image.");
        // The image is deleted on a read failure because it has not yet been handed to the set.
        // The images stored before it stay.
        if (CError* e = image->read(content)) {
            delete image;
            return addError(e, ZEL_HERE);
        }
        // setImage has already deleted the image when it fails. A repeated number replaces and
        // deletes the earlier image.
        if (!setImage(std::int32_t(number), image))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CImageSet_read_OutOfMemory Unable to allocate an image.");
    }
    if (content.getReadPtr())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CImageSet_read_TrailingData Damaged image set: data after the last image.");
    return nullptr;
}

// Each step runs only while e is null, so the first error stops all further writing and is
// returned.
CError* CImageSet::write(COutputStream& stream)
{
    CWriteSeqBuffer content;
    CError* e = content.writeU32(std::uint32_t(ranges.count()));
    for (auto* node = ranges.first(); node && !e; node = node->next()) {
        e = content.writeString(node->key);
        if (!e)
            e = content.write(&node->value, 8);
    }
    // Only non-null entries are counted and written, so gaps in the numbering cost no bytes.
    std::uint32_t present = 0;
    for (std::int32_t i = 0; i < imageCount; ++i)
        present += images[i] != nullptr;
    if (!e)
        e = content.writeU32(present);
    for (std::int32_t i = 0; i < imageCount && !e; ++i) {
        if (!images[i])
            continue;
        e = content.writeU32(std::uint32_t(i));
        if (!e)
            e = images[i]->write(content);
    }
    CByteBuffer bytes;
    if (!e)
        e = content.moveTo(bytes);
    // The version sits outside the compressed block, matching the order that read checks it in.
    if (!e)
        e = stream.writeU32(kVersion);
    if (!e)
        e = stream.writeCompressedDataQuelz(bytes, kBlockId);
    return e ? addError(e, ZEL_HERE) : nullptr;
}

} // namespace zel
