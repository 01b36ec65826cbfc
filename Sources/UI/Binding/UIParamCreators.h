#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the parameter binding classes: proxies, bridges, the group selector,
// state switches, min-max pairs, value lists and the value and what's-new lists. Ends with
// the record whose create function is null.
extern const CCreatorTableRecord uiParamCreators[];

} // namespace zel
