// Every test program runs with a home and configuration folder of its own, made before its
// first test: what the editor and the instances store (the size, the colours, window places)
// never reaches the user's folders, nor a program running beside it.
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zel::test {
namespace {

const bool privateHomeMade = [] {
    char pattern[] = "/tmp/zel-test-home-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    static const std::filesystem::path folder = pattern;
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("HOME", (folder / "home").c_str(), 1);
    // The stores' writer may still be replacing a file meanwhile: what it leaves is left.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return true;
}();

} // namespace
} // namespace zel::test
