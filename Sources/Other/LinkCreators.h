#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the link and visualisation classes: the visualisation collector and
// the same-process connectors. Ends with the record whose create function is null.
extern const CCreatorTableRecord linkCreators[];

} // namespace zel
