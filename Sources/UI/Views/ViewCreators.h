#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the view classes: plain views, their state, command and colour-slot
// children, and the window renderer. Ends with the record whose create function is null.
extern const CCreatorTableRecord viewCreators[];

} // namespace zel
