#pragma once

#include "PaletteDescription.h"

#include <string_view>
#include <vector>

namespace zeltools {

// The colour schemes that come with the product. "Gray" is the description's own dark scheme;
// the others are derived from it colour by colour, so that they stay complete and coherent
// when colours are added: the neutral greys of panels and texts are remapped as a whole
// (inverted for "Light", pushed apart for "High contrast", tinted for "Warm" and "Midnight")
// while accent colours keep their hue.
const std::vector<std::string_view>& colorSchemeNames();

// The colour as the scheme has it: tone and, where editable, contrast. Colours whose tone is
// not editable keep their values.
CPaletteColor applyColorScheme(std::string_view scheme, const CPaletteColor& color);

} // namespace zeltools
