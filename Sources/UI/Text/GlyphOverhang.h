#pragma once

#include "Other/ImageLayer.h"

#include <algorithm>
#include <cmath>

namespace zel {

// Whole pixels by which a glyph's ink reaches left of the pen at the given window scale (the
// left side bearing of a "T", an anti-aliased edge). Text that starts at a view's edge moves
// right by this much so that its first glyph is not cut.
inline double leadingOverhang(const CImageLayer& glyph, double scale)
{
    return std::max(0.0, std::ceil(-double(glyph.x) * scale * glyph.invScale - 1e-9));
}

} // namespace zel
