#include "Core/DataSet.h"

#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/File.h"
#include "Core/MemoryReader.h"
#include "Core/OutputBufStream.h"
#include "Core/ResourceReader.h"
#include "Core/WriteSeqBuffer.h"

namespace zel {

CError* CDataSet::loadFromResource(const CString& name)
{
    CResourceReader reader;
    if (CError* e = reader.open(name))
        return addError(e, ZEL_HERE);
    if (CError* e = read(reader))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CDataSet::loadFromMemory(const CByteBuffer& data)
{
    CMemoryReader reader(data.getData(), std::int32_t(data.getSize()));
    if (CError* e = read(reader))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CDataSet::saveToFile(const CString& path)
{
    // A new version replaces the file only once it is complete.
    CFileWriter file;
    if (CError* e = file.openReplacing(path))
        return addError(e, ZEL_HERE);
    COutputBufStream buffered;
    CError* error = buffered.open(&file);
    if (!error)
        error = write(buffered);
    if (!error)
        error = buffered.flush();
    if (!error)
        error = file.commit();
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CDataSet::saveToBuffer(CByteBuffer& data)
{
    CWriteSeqBuffer image;
    if (CError* e = write(image))
        return addError(e, ZEL_HERE);
    if (CError* e = image.moveTo(data))
        return addError(e, ZEL_HERE);
    return nullptr;
}

} // namespace zel
