#pragma once

#include "Core/Application.h"
#include "Core/ResourceTable.h"

namespace zel {

// The product's eight creator tables, as CApplication::init registers them at start-up.
inline constexpr int kProductCreatorTableCount = 8;
extern const CCreatorTableRecord* const productCreatorTables[kProductCreatorTableCount];

// The product's embedded resources (generated at build time).
extern const CResourceRecord productResources[];

} // namespace zel
