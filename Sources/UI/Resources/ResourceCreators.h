#pragma once

#include "Core/Application.h"

namespace zel {

// The creators of the objects that load fonts and image sets: "font" and "imageset".
extern const CCreatorTableRecord graphicsResourceCreators[];

} // namespace zel
