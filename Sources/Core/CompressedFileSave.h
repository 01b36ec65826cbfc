#pragma once

#include <cstdint>

namespace zel {

class CByteBuffer;
class CError;
class CString;

// Writes the bytes as the one compressed block of the tag of a file, into a new file beside
// it that is forced to the disk, closed and only then renamed over the file. On any failure
// (the write, the flush, the close or the rename) the new file is removed and the file keeps
// its old contents; the error names the file.
[[nodiscard]] CError* saveCompressedFile(const CString& fileName, const CByteBuffer& contents, std::uint32_t tag);

} // namespace zel
