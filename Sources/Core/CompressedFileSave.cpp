#include "Core/CompressedFileSave.h"

#include "Core/Error.h"
#include "Core/File.h"

namespace zel {

CError* saveCompressedFile(const CString& fileName, const CByteBuffer& contents, std::uint32_t tag)
{
    CFileWriter file;
    CError* error = file.openReplacing(fileName);
    if (!error)
        error = file.writeCompressedData(contents, tag);
    if (!error)
        error = file.commit();
    // Without a commit the new version is thrown away when the writer closes.
    return error ? addError(error, ZEL_HERE, fileName) : nullptr;
}

} // namespace zel
