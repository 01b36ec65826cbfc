// Compiles a description written in our XML syntax into the data-set form the library loads.
#include "DataCompiler.h"
#include "FileIo.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

using namespace zeltools;

namespace {

int usage()
{
    std::fputs("usage: zeldc --output <data set> <description.xml>\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output, input;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--output" && i + 1 < argc)
            output = argv[++i];
        else if (!arg.starts_with("-") && input.empty())
            input = arg;
        else
            return usage();
    }
    if (output.empty() || input.empty())
        return usage();

    try {
        const std::vector<std::uint8_t> data = compileDataSet(readFile(input), input, productDataRules());
        writeFileReplacing(output, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zeldc: error: %s\n", error.what());
        return 1;
    }
    return 0;
}
