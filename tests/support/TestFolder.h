#pragma once

// Folders that tests make for files of their own. Each lies in the program's private folder
// (support/PrivateHome.cpp), which goes once the program has ended however it ends, so that a
// test killed with its program leaves nothing behind either.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zel::test {

// A new, empty folder named "<prefix>-" and six random characters: its path.
std::string makeTestFolder(const char* prefix);

// How many entries (files and folders) a folder holds.
inline std::size_t entryCountOf(const std::filesystem::path& folder)
{
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// A text file's lines; none when there is no such file.
inline std::vector<std::string> linesOfFile(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A folder of the test's own, which goes with the object too.
class CTestFolder {
public:
    explicit CTestFolder(const char* prefix) : folder(makeTestFolder(prefix)) {}
    ~CTestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    const std::string& path() const noexcept { return folder; }
    // The path of a file (or folder) of that name in it.
    std::string file(std::string_view name) const { return folder + "/" + std::string(name); }

private:
    std::string folder;
};

} // namespace zel::test
