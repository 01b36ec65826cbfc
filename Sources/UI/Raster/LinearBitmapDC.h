#pragma once

#include "UI/Raster/LinearBitmap.h"

#include <cstdint>

namespace zel {

class CPlatformView;

// The region of a drawing context handed to a view: `source` in the bitmap's pixels,
// `destination` in the view's points, both from the top-left corner.
struct CHandOverRect {
    CPixelRect source;
    CPixelRect destination;
};

// The bitmap that reaches the screen: a tile of a window (or the whole window) with its
// place in the window, the window's scale and the pixel step. Its bytes are what the view
// shows; drawToWindow hands the dirty part of them to the platform view's present.
class CLinearBitmapDC : public CLinearBitmap {
public:
    CLinearBitmapDC() noexcept = default;
    ~CLinearBitmapDC() override;

    // A new size drops the old pixels (the contents are undefined until drawn); the clear
    // flag is not used. Always null.
    [[nodiscard]] CError* setSize(std::int32_t newWidth, std::int32_t newHeight, bool clear) override;
    // Leaves the bitmap empty.
    void releaseImage();

    // The part of the window's dirty rectangle (window pixels) this bitmap shows, widened to
    // whole blocks; false when the bitmap shows none of it or holds no pixels.
    [[nodiscard]] bool getHandOver(const CPixelRect& dirty, CHandOverRect& out) const;
    // Presents that part in the view (nothing for a null view), scaled to its points and to
    // the view's backing pixels.
    void drawToWindow(CPlatformView* view, const CPixelRect& dirty);

    double scale = 1.0;           // bitmap pixels per view point
    std::int32_t blockSize = 1;   // the grid drawn regions are widened to
    CPixelRect placement;         // the bitmap's rectangle in window pixels

private:
    // Resampled pixels when the view's backing pixels differ from the bitmap's; kept for reuse.
    CLinearBitmap scaled;
};

} // namespace zel
