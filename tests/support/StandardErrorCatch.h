#pragma once

#include "support/TestFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace zel::test {

// Standard error caught in a file while the object lives, and given back to the process after.
class CStandardErrorCatch {
public:
    CStandardErrorCatch()
    {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int fd = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~CStandardErrorCatch()
    {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    CStandardErrorCatch(const CStandardErrorCatch&) = delete;
    CStandardErrorCatch& operator=(const CStandardErrorCatch&) = delete;

    std::uintmax_t size() const
    {
        std::fflush(stderr);
        return std::filesystem::file_size(caught);
    }
    // What was written so far, line by line.
    std::vector<std::string> lines() const
    {
        std::fflush(stderr);
        return linesOfFile(caught);
    }

private:
    const CTestFolder folder { "zel-stderr" };
    const std::string caught = folder.file("stderr");
    int saved = -1;
};

} // namespace zel::test
