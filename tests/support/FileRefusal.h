#pragma once

// A folder whose file system refuses the framework's writes as a disk would, for the user the
// tests run as, whom modes bind nothing when it is privileged: the program's calls of the C
// library's file functions pass through the refusal, which hands each one on and refuses those
// that reach into the folder.

#include <string>

namespace zel::test {

class CFileRefusal {
public:
    enum class EKind {
        kNoPermission, // nothing is made or opened for writing there (EACCES), as in another user's folder
        kDiskFull,     // files are made, but what is written to them does not go in (ENOSPC)
        kNoLocks,      // the file system takes no locks (ENOLCK)
    };

    // One at a time. The folder is a path without a trailing separator.
    CFileRefusal(const std::string& folder, EKind kind);
    ~CFileRefusal();
    CFileRefusal(const CFileRefusal&) = delete;
    CFileRefusal& operator=(const CFileRefusal&) = delete;

    // The new versions of files that writers tried to make in the folder (each a try to store
    // something), refused or not.
    int replacementsTried() const noexcept;
};

} // namespace zel::test
