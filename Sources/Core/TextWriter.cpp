#include "Core/TextWriter.h"

#include "Core/Error.h"

namespace zel {

CTextWriter::~CTextWriter()
{
    showErrorMessage("The text written last could not be put into its file; the file may be incomplete.", flush());
}

CError* CTextWriter::open(const CString& path)
{
    if (CError* e = flush())
        return addError(e, ZEL_HERE);
    if (CError* e = file.open(path, false))
        return addError(e, ZEL_HERE);
    if (CError* e = buffered.open(&file))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CTextWriter::openInherit(CFileBase& other)
{
    if (CError* e = flush())
        return addError(e, ZEL_HERE);
    if (CError* e = file.inherit(other))
        return addError(e, ZEL_HERE);
    if (CError* e = buffered.open(&file))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CTextWriter::writeText(const CString& text)
{
    if (text.isWide())
        return buffered.writeUtf8(text.wideChars(), false);
    return buffered.writeUtf8(text.text(), false);
}

CError* CTextWriter::writeString(const CString& text, bool endLine)
{
    if (CError* e = writeText(text))
        return addError(e, ZEL_HERE);
    if (endLine) {
        if (CError* e = writeText(lineEnd))
            return addError(e, ZEL_HERE);
    }
    return nullptr;
}

CError* CTextWriter::flush()
{
    if (CError* e = buffered.flush())
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CTextWriter::close(bool truncate)
{
    if (CError* e = flush())
        return addError(e, ZEL_HERE);
    if (truncate) {
        if (CError* e = file.truncate())
            return addError(e, ZEL_HERE);
    }
    if (CError* e = file.close())
        return addError(e, ZEL_HERE);
    return nullptr;
}

} // namespace zel
