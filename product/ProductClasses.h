#pragma once

#include "Core/AppData.h"
#include "Core/Application.h"
#include "Core/ResourceTable.h"

namespace zel {

// The creator tables the product registers at start-up: each subsystem's own table, then the
// product's table of the classes that no subsystem table holds. Every tag is in exactly one
// of them, because a tag registered twice makes the registration skip the rest of its table.
inline constexpr int kProductCreatorTableCount = 13;
extern const CCreatorTableRecord* const productCreatorTables[kProductCreatorTableCount];

// The product's embedded resources (generated at build time).
extern const CResourceRecord productResources[];

// What the user calls the product's app data, for the log (setAppDataTitles).
extern const CAppDataTitle productDataTitles[];

} // namespace zel
