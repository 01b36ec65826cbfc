#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the meter chain: the visualisation exchange and the level meter
// listener (the simple level meter is a control). Ends with the record whose create function is null.
extern const CCreatorTableRecord meterCreators[];

} // namespace zel
