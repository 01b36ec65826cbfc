#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the parameter description classes: the seven converters and the
// parameter definition. Ends with the record whose create function is null.
extern const CCreatorTableRecord audioParamCreators[];

} // namespace zel
