#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zeltools {

// The whole file; throws CSourceError naming the file when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Writes beside the target and renames over it, so that an interrupted build never leaves a
// half-written output that looks up to date. Throws CSourceError naming the file.
void writeFileReplacing(const std::filesystem::path& path, std::string_view bytes);

} // namespace zeltools
