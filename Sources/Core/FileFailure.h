#pragma once

#include <cstddef>

namespace zel {

class CString;

// Why a file or folder could not be read, written or made, in the words a user reads after a
// colon: "the disk is full", "no permission to write in the folder '/a/b'", "the folder '/a/b'
// is missing", "the file system is read-only"; for other errors the system's own words. `path`
// is what the failed call named; the words name the file or folder that is in the way, which
// they find by looking at the path on disk.
CString describeFileFailure(int errnoValue, const CString& path);

// The same into `out` (cut to fit), without allocating, for code that must work when memory
// has run out; returns `out`.
const char* describeFileFailure(int errnoValue, const char* path, char* out, std::size_t size) noexcept;

} // namespace zel
