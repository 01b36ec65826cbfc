#pragma once

#include "Core/Application.h"

namespace zel {

// The class tags of the plug-in instance's own objects: "audio:ext-param",
// "audio:ext-param-list" and "audio:cctable".
extern const CCreatorTableRecord audioWrapperCreators[];

} // namespace zel
