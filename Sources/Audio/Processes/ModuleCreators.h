#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the processing modules' definitions (gain, bypass, clipper, level
// meter and the clipper's gain-reduction meter). Ends with the record whose create function
// is null.
extern const CCreatorTableRecord audioModuleCreators[];

} // namespace zel
