#pragma once

#include "Core/Array.h"
#include "UI/Raster/LayerDraw.h"

#include <cstdint>

namespace zel {

class CColor;

// One tinted-image request: a layer wanted in a colour at an opacity at the window's scale.
// Views take one from their window tree's pool while they prepare, the tree's image
// preparation completes it, and painting draws `draw`. A request keeps its address and its
// contents until the pool hands it out again, so a view may draw it until its next prepare.
struct CTintedImage {
    CLayerDrawInfo draw;
    CTintedImage* next = nullptr;        // the pool's free and used lists
    CTintedImage* nextWaiting = nullptr; // the requests waiting for one layer's rendition
    const CColor* requestedColor = nullptr;
    double requestedOpacity = 0.0;
    std::uint8_t ignoreColorOpacity = 0;
};

// The requests of a window tree, in fixed pages that never move. Free records form a list;
// the records handed out since the last recycle form the used list, newest first.
class CTintedImagePool {
public:
    static constexpr std::int32_t kPageRecords = 2048;

    CTintedImagePool() noexcept = default;
    CTintedImagePool(const CTintedImagePool&) = delete;
    CTintedImagePool& operator=(const CTintedImagePool&) = delete;
    ~CTintedImagePool();

    // A free record, now the newest of the used list; a new page when none is free. Null
    // only when memory runs out.
    CTintedImage* take();
    // Puts every used record back on the free list; their contents stay drawable.
    void recycle() noexcept;

    std::int32_t getCapacity() const noexcept { return pageCount * kPageRecords; }

private:
    bool addPage();

    CArray<CTintedImage*> pages;
    std::int32_t pageCount = 0;
    CTintedImage* freeList = nullptr;
    CTintedImage* usedNewest = nullptr;
    CTintedImage* usedOldest = nullptr;
};

} // namespace zel
