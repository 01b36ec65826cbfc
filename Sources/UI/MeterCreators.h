#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the meter chain: the visualisation exchange, the level meter
// listener and the simple level meter. Ends with the record whose create function is null.
extern const CCreatorTableRecord meterCreators[];

} // namespace zel
