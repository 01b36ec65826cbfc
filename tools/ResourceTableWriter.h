#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeltools {

// One line of a resource manifest: the name the library looks the resource up by, kept
// byte for byte ("../../../" prefixes included), and the file that holds its bytes.
struct CResourceSpec {
    std::string name;
    std::filesystem::path file;
    int line = 0;
};

// Reads a manifest: one resource a line, its name, a tab and its file (relative to
// `baseFolder` unless absolute); empty lines are skipped. Names cannot hold a tab or a
// line end. Throws CSourceError naming the manifest and line.
std::vector<CResourceSpec> readResourceManifest(std::string_view text, const std::string& fileName,
                                                const std::filesystem::path& baseFolder);

struct CResourceBlob {
    std::string name;
    std::string bytes;
};

// Returns a C++ source that defines the resource table `tableName` (a name, qualified with
// namespaces where wanted, such as "zel::embeddedResources") of type
// `zel::CResourceRecord[]`: one record per blob, in the order given, whose data is the
// blob's u32 little-endian byte count followed by its bytes, then the closing record of
// null data and empty name. The blobs are written as string literals, which compilers read
// far faster than lists of numbers. The same input always gives the same text.
// Throws std::invalid_argument for a table name that is not a C++ name and
// std::length_error for a blob of 4 GiB or more.
std::string writeResourceTable(std::string_view tableName, std::span<const CResourceBlob> blobs);

} // namespace zeltools
