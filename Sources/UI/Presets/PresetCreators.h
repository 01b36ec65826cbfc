#pragma once

#include "Core/Application.h"

namespace zel {

// The creator table of the editor's preset objects that are not views: the plug-in control
// (A/B, reset, default preset) and the preset list. Ends with the record whose create
// function is null.
extern const CCreatorTableRecord presetCreators[];

} // namespace zel
