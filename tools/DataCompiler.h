#pragma once

#include "DataRules.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeltools {

// Reads a description in our XML syntax, holds it to the rules and returns its compiled
// data set. Throws CSourceError naming the file and line of the first fault.
std::vector<std::uint8_t> compileDataSet(std::string_view source, const std::string& fileName,
                                         std::span<const CDataRule> rules);

} // namespace zeltools
