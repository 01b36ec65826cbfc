#pragma once

#include "Core/File.h"
#include "Core/OutputBufStream.h"
#include "Core/String.h"

namespace zel {

// Writes UTF-8 text lines to a file through a buffered stream, and can cut the file at the
// end of what it wrote (for rewriting a file in place under its lock).
class CTextWriter {
public:
    CTextWriter() : lineEnd("\n") {}
    // Flushes, logging and dropping an error of that flush; the file is closed.
    ~CTextWriter();
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;

    // Flushes, then opens the file for rewriting (created or emptied).
    [[nodiscard]] CError* open(const CString& path);
    // Flushes, then takes over another object's open, writable file with its lock, from offset 0.
    [[nodiscard]] CError* openInherit(CFileBase& file);
    // The text, then the line end when endLine is set.
    [[nodiscard]] CError* writeString(const CString& text, bool endLine);
    // Passes the buffered bytes to the file (no storage synchronisation).
    [[nodiscard]] CError* flush();
    // Flushes, cuts the file at the current position when truncate is set, and closes it.
    [[nodiscard]] CError* close(bool truncate);

    // "\n" unless set otherwise.
    void setLineEnd(const CString& text) { lineEnd = text; }

private:
    [[nodiscard]] CError* writeText(const CString& text);

    CString lineEnd;
    CFileWriter file;
    COutputBufStream buffered;
};

} // namespace zel
