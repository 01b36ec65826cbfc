#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the editor's controls. Ends with the record whose create function is
// null.
extern const CCreatorTableRecord controlCreators[];

} // namespace zel
