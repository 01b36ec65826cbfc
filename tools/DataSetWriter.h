#pragma once

#include "DataDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeltools {

// Limits of the compiled form: string indices and per-object counts are 16 bits wide.
inline constexpr std::size_t kMaxDataStrings = 65536;
inline constexpr std::size_t kMaxDataCount = 65535;

// Writes a description in the compiled data-set form that the object model loads in place:
// little-endian and unaligned; a string table (string 0 empty, strings numbered in the order
// a front-to-back reading first meets them, their bytes stored in ascending byte order);
// then the root node; a template child as a node of kind 1 whose body is kept whole.
//
// Refuses with CSourceError (naming `fileName` and the object's line) whatever the loader
// would misread: more strings or more attributes or children per object than the format
// counts, a text holding NUL, a root with a tag or name, a malformed template.
std::vector<std::uint8_t> writeDataSet(const CDataNode& root, const std::string& fileName);

} // namespace zeltools
