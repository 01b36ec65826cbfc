#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the palette classes: the dynamic palette, its colours, colour swatches
// and the style. Ends with the record whose create function is null.
extern const CCreatorTableRecord paletteCreators[];

} // namespace zel
