#pragma once

#include "Core/Array.h"
#include "Core/ByteBuffer.h"
#include "Core/CheckedObject.h"
#include "Core/String.h"

#include <cstdint>

namespace zel {

class CError;
class CFileReader;

// A position in a text file, for messages.
struct CTextPos {
    std::int32_t line = 0;
    std::int32_t column = 0;
    const CString* file = nullptr;
};

// Turns a text file into characters with line and column numbers. It decodes one of four
// encodings, drops carriage returns, skips blanks at line starts, can suppress line feeds
// and push characters back; on top of that it removes comments ("//" to the line end,
// "/*" to "*/"), hands directive lines ("//$") to skipDirective, translates backslash
// escapes, and parses identifiers and quoted strings with positioned messages.
class CTextReader : public CCheckedObject {
public:
    enum Encoding : std::uint32_t { kUtf8 = 0, kUtf16 = 1, kUtf32 = 2, kLatin1 = 3 };

    CTextReader() noexcept = default;
    CTextReader(const CTextReader&) = delete;
    CTextReader& operator=(const CTextReader&) = delete;

    // Handles a directive line; by default skips it, its line feed included.
    [[nodiscard]] virtual CError* skipDirective();

    // Loads the whole file (from its current position) and starts reading it: line feeds are
    // then suppressed; clear both line-feed flags to receive them. Encoding 0 is UTF-8, 2
    // UTF-32, 3 8-bit, any other UTF-16 (each little-endian). The push-back stack is emptied.
    [[nodiscard]] CError* open(CFileReader& file, bool noComments, std::uint32_t encoding);

    // The next character without comment or escape handling; 0 at the end of the text.
    std::int32_t readRawChar();
    // The next character after comments and escapes; 0 at the end of the text.
    [[nodiscard]] CError* readChar(std::uint32_t* c);
    // Hexadecimal digits of an escape: exactly `digits` of them, or as many as follow when
    // digits is -1 (the first other character is pushed back).
    [[nodiscard]] CError* readHex(std::int32_t digits, std::uint32_t* value, const CTextPos& at);
    // Skips to the end of a block comment opened at `at`.
    [[nodiscard]] CError* skipCommentBlock(const CTextPos& at);
    // Letters, "_", extra1, extra2 and (not first) digits.
    [[nodiscard]] CError* parseId(CString& id, CTextPos* start, std::uint32_t extra1, std::uint32_t extra2);
    // One quoted string ('...' or "..."), adjacent parts with the same quote joined; without
    // a quote, a word when allowUnquoted.
    [[nodiscard]] CError* parseStr(CString& text, CTextPos* start, bool allowUnquoted);
    // Letters, digits, "-" and "_".
    [[nodiscard]] CError* parseWord(CString& text, CTextPos* start);

    // The last character read: its line, column (from 1), whether it began its line, and
    // whether readChar made it from an escape.
    std::int32_t getLine() const noexcept { return line; }
    std::int32_t getColumn() const noexcept { return column; }
    bool isAtLineStart() const noexcept { return atLineStart; }
    bool isEscaped() const noexcept { return escaped; }
    CTextPos getPos() const noexcept { return { line, column, &fileName }; }

    // Line feeds: delivered only while both flags are clear. The suppression flag drops the
    // next one and is then reloaded from the mode flag.
    void setLineFeedFlags(bool suppress, bool mode) noexcept
    {
        suppressLineFeed = suppress;
        lineFeedMode = mode;
    }

protected:
    // Puts a character back; the next read returns it with this position.
    void pushBack(std::int32_t c, std::int32_t atLine, std::int32_t atColumn, bool wasAtLineStart);
    // A decoded character, or 0 when the text is exhausted.
    std::uint32_t decode();
    [[nodiscard]] CError* errorAt(const char* message, const CTextPos& at) const;

    struct Pushed {
        std::int32_t c;
        std::int32_t line;
        std::int32_t column;
        std::uint8_t atLineStart;
    };

    bool skipBlanks = true;
    bool noComments = false;
    bool atLineStart = false;
    CString fileName;
    std::uint32_t encoding = kUtf8;
    CByteBuffer text;
    const std::uint8_t* readPtr = nullptr;
    std::int32_t remaining = 0;
    std::int32_t line = 1;
    std::int32_t column = 0;
    bool newlinePending = false;
    bool lineStart = true;
    bool inDirective = false;
    bool suppressLineFeed = true;
    bool lineFeedMode = true;
    bool escaped = false;
    CArray<Pushed> pushed;
    std::int32_t pushedCount = 0;
};

} // namespace zel
