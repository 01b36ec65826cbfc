// Every test program runs with a home and configuration folder of its own, made before its
// first test: what the editor and the instances store (the size, the colours, window places)
// never reaches the user's folders, nor a program running beside it. The folders the tests
// make for their own files (support/TestFolder.h) lie there too. The folder goes once the
// program has ended (support/RunFolder.h); a program started anew from this one (a death
// test's own run) finds it in its environment and uses it instead of making one.
#include "support/RunFolder.h"
#include "support/TestFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zel::test {
namespace {

constexpr const char* kFolderVariable = "ZEL_TEST_HOME";

const bool privateHomeMade = [] {
    if (const char* inherited = std::getenv(kFolderVariable)) {
        std::error_code ignored;
        if (std::filesystem::is_directory(inherited, ignored))
            return true;
    }
    const std::string folder = makeRunFolder("zel-test-home");
    setenv(kFolderVariable, folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("HOME", (folder + "/home").c_str(), 1);
    return true;
}();

} // namespace

std::string makeTestFolder(const char* prefix)
{
    const std::string folders = std::string(std::getenv(kFolderVariable)) + "/tmp/";
    std::error_code ignored;
    std::filesystem::create_directories(folders, ignored);
    std::string pattern = folders + prefix + "-XXXXXX";
    if (!privateHomeMade || !mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

} // namespace zel::test
