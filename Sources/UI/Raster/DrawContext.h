#pragma once

#include "Core/Array.h"
#include "UI/Raster/LinearBitmap.h"
#include "UI/Raster/PixelRect.h"

#include <cstdint>

namespace zel {

class CString;
struct CTintedImage;

// What a view paints into for one sector of its window (the sector map's tile is one): the
// sector's rectangle in window pixels (its origin is subtracted to get bitmap coordinates),
// the clip rectangle in bitmap coordinates for the view being painted, the bitmap drawn
// into, and what CView::renderView hands to CView::draw. Each sector has its own context, so
// views painted on several threads at once write only to the context they are given.
struct CDrawContext {
    CDrawContext() = default;
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    CLinearBitmap* target = nullptr;
    CPixelRect clip;
    CPixelRect windowRect;

    // Set by CView::renderView for CView::draw: the row of the view's colour table that
    // holds the colours of the look being drawn (chosen on the main thread when the view was
    // prepared; painting only reads the table), and that look's image-set range (null: the
    // view's own).
    std::int32_t colorRow = 0;
    const CString* rangeName = nullptr;

    // Spare bitmaps of CView::renderView: the view drawn at an opacity below 1, and the
    // outgoing and incoming looks of a crossfade.
    CLinearBitmap opacityLayer;
    CLinearBitmap outgoingLayer;
    CLinearBitmap incomingLayer;
    // Set by CView::renderView when a view could not be painted as it should for lack of
    // memory for one of these (left out, or shown in one look only): the sector is not to be
    // kept as it is, and wants painting again.
    bool incomplete = false;
};

// One frame of a view's image set made ready for painting: the frame's size in window
// pixels and one tinted image per layer, bottom layer first (a null image draws nothing).
struct CImageFrameList {
    CImageFrameList() = default;
    CImageFrameList(const CImageFrameList&) = delete;
    CImageFrameList& operator=(const CImageFrameList&) = delete;

    std::int32_t width = 0;
    std::int32_t height = 0;
    CArray<const CTintedImage*> images;
    std::int32_t count = 0;
};

} // namespace zel
