#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the processing graph's description classes: container definitions,
// links, bypass states, and the node and output processes. Ends with the record whose
// create function is null.
extern const CCreatorTableRecord audioGraphCreators[];

} // namespace zel
