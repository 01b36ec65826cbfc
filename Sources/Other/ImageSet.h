#pragma once

#include "Core/Array.h"
#include "Core/ByteBuffer.h"
#include "Core/DataSet.h"
#include "Core/ProblemLedger.h"
#include "Core/String.h"
#include "Core/TreeMap.h"
#include "Other/ImageLayer.h"

#include <cstdint>

namespace zel {

// A named range of image numbers, both ends included.
struct CImageRange {
    std::int32_t first = 0;
    std::int32_t last = -1;
};

// A numbered list of images plus named ranges of image numbers: every picture and glyph of
// the editor. The ".is" stream: u32 version 1, then a Quelz tagged block (id 0) holding the
// ranges and the images; layers read from it borrow their pixels from the decoded block.
// Read once at start-up, then read-only (only the layers' renditions grow).
class CImageSet : public CDataSet {
public:
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint32_t kTypeId = 'i' | 'm' << 8 | 'g' << 16 | 's' << 24;
    // Image numbers run from 0 to this (fonts number glyphs by character code).
    static constexpr std::int32_t kMaxImageNumber = 16383;

    CImageSet() = default;
    ~CImageSet() override;

    std::uint32_t getTypeId() const override { return kTypeId; }
    // Another version, or damaged contents, give an error; images read before the damage stay.
    [[nodiscard]] CError* read(CInputStream& stream) override;
    [[nodiscard]] CError* write(COutputStream& stream) override;

    // Deletes every image (last to first) and the ranges.
    void clear();
    // Stores an image under a number (0 to kMaxImageNumber), replacing and deleting the one
    // held there; the set owns the image. False, deleting the image, for a number out of range
    // or when the list cannot grow.
    bool setImage(std::int32_t index, CImage* image);
    // The image of a number; null for a number no image was stored under.
    CImage* getImage(std::int32_t index) const noexcept
    {
        return index >= 0 && index < imageCount ? images[index] : nullptr;
    }
    // One more than the highest number that may hold an image.
    std::int32_t getImageCount() const noexcept { return imageCount; }

    // The first image number of a named range; 0 when there is none (logged once per name: the
    // views that ask for it ask at every paint).
    std::int32_t findRange(const CString& name) const;
    void setRange(const CString& name, CImageRange range) { ranges[name] = range; }
    const CTreeMap<CString, CImageRange>& getRanges() const noexcept { return ranges; }

private:
    [[nodiscard]] CError* readContent(CInputStream& content);

    CArray<CImage*> images;
    std::int32_t imageCount = 0;
    CTreeMap<CString, CImageRange> ranges;
    CByteBuffer block;
    mutable CProblemLedger problems;
};

} // namespace zel
