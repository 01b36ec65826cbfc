// Generates the C++ source of a resource table from a manifest of (name, file) pairs.
#include "FileIo.h"
#include "ResourceTableWriter.h"
#include "SourceError.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

using namespace zeltools;

namespace {

// Prints the usage to standard error and returns 2, which sets a command-line fault apart from the
// 1 returned when reading or writing fails.
int usage()
{
    std::fputs("usage: zelrc --table <qualified C++ name> --output <source.cpp> <manifest>\n"
               "A manifest holds one resource a line: its name, a tab, and its file.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string table, output, manifest;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A flag given last has no value, so it falls through to usage, as does any second plain
        // argument; a repeated flag keeps its last value.
        if ((arg == "--table" || arg == "--output") && i + 1 < argc)
            (arg == "--table" ? table : output) = argv[++i];
        else if (!arg.starts_with("-") && manifest.empty())
            manifest = arg;
        else
            return usage();
    }
    // An empty value counts as missing.
    if (table.empty() || output.empty() || manifest.empty())
        return usage();

    try {
        const std::filesystem::path manifestPath(manifest);
        std::vector<CResourceBlob> blobs;
        for (CResourceSpec& spec : readResourceManifest(readFile(manifestPath), manifest, manifestPath.parent_path())) {
            try {
                blobs.push_back({ std::move(spec.name), readFile(spec.file) });
            } catch (const CSourceError& error) {
                // Rethrows a failure to read a resource file as an error at the manifest entry
                // naming it.
                throw CSourceError(manifest, spec.line, error.what());
            }
        }
        // Nothing is written unless every resource file was read.
        writeFileReplacing(output, writeResourceTable(table, blobs));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelrc: error: %s\n", error.what());
        return 1;
    }
    return 0;
}
