#include "Core/TextReader.h"

#include "Core/Error.h"
#include "Core/File.h"
#include "Core/LittleEndian.h"

namespace zel {

namespace {

constexpr std::int32_t kTab = 9;
constexpr std::int32_t kLineFeed = 10;
constexpr std::int32_t kReturn = 13;
constexpr std::int32_t kSpace = 32;

bool isLetter(std::uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::int32_t hexValue(std::int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Restores both line-feed flags to the value noted when a parse began, on every way out.
class CLineFeedScope {
public:
    explicit CLineFeedScope(CTextReader& reader, bool mode) noexcept : reader(reader), mode(mode)
    {
        reader.setLineFeedFlags(false, false);
    }
    ~CLineFeedScope() { reader.setLineFeedFlags(mode, mode); }
    CLineFeedScope(const CLineFeedScope&) = delete;
    CLineFeedScope& operator=(const CLineFeedScope&) = delete;

private:
    CTextReader& reader;
    const bool mode;
};

} // namespace

CError* CTextReader::errorAt(const char* message, const CTextPos& at) const
{
    return addError(nullptr, ZEL_HERE, emptyString, message, at.file ? *at.file : fileName,
                    CString::fromInt(at.line), CString::fromInt(at.column));
}

CError* CTextReader::open(CFileReader& file, bool withoutComments, std::uint32_t textEncoding)
{
    fileName = file.getPath();
    noComments = withoutComments;
    encoding = textEncoding;
    std::int32_t size = 0;
    if (CError* e = file.getSizeInt(&size))
        return addError(e, ZEL_HERE);
    if (!text.allocate(std::uint32_t(size)))
        return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CTextReader_open_OutOfMemory Unable to allocate %1 bytes.",
                        CString::fromInt(size));
    if (CError* e = file.read(text.getData(), size)) {
        text.release();
        remaining = 0;
        return addError(e, ZEL_HERE);
    }
    readPtr = text.getData();
    remaining = size;
    line = 1;
    column = 0;
    skipBlanks = true;
    lineStart = true;
    newlinePending = false;
    inDirective = false;
    suppressLineFeed = true;
    lineFeedMode = true;
    pushedCount = 0;
    return nullptr;
}

std::uint32_t CTextReader::decode()
{
    for (;;) {
        if (remaining <= 0)
            return 0;
        switch (encoding) {
        case kLatin1:
            --remaining;
            return *readPtr++;
        case kUtf32: {
            if (remaining < 4)
                return 0;
            const std::uint32_t c = loadU32LE(readPtr);
            readPtr += 4;
            remaining -= 4;
            return c;
        }
        case kUtf8:
            break;
        default: {
            if (remaining < 2)
                return 0;
            const std::uint32_t c = std::uint32_t(readPtr[0]) | std::uint32_t(readPtr[1]) << 8;
            readPtr += 2;
            remaining -= 2;
            return c;
        }
        }
        const std::uint32_t lead = *readPtr;
        std::int32_t follow;
        std::uint32_t c;
        if (lead < 0x80) {
            follow = 0;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3;
            c = lead & 0x07;
        } else {
            // a stray continuation byte, or one that starts no sequence
            ++readPtr;
            --remaining;
            continue;
        }
        if (remaining < follow + 1)
            return 0;
        for (std::int32_t k = 1; k <= follow; ++k)
            c = c << 6 | (readPtr[k] & 0x3F);
        readPtr += follow + 1;
        remaining -= follow + 1;
        return c;
    }
}

void CTextReader::pushBack(std::int32_t c, std::int32_t atLine, std::int32_t atColumn, bool wasAtLineStart)
{
    pushed.growToHold(pushedCount);
    pushed[pushedCount++] = { c, atLine, atColumn, std::uint8_t(wasAtLineStart) };
}

std::int32_t CTextReader::readRawChar()
{
    for (;;) {
        std::int32_t c;
        if (pushedCount > 0) {
            const Pushed& top = pushed[--pushedCount];
            c = top.c;
            line = top.line;
            column = top.column;
            lineStart = top.atLineStart != 0;
        } else {
            c = std::int32_t(decode());
            if (c == 0)
                return 0;
            if (newlinePending) {
                ++line;
                column = 1;
                newlinePending = false;
            } else {
                ++column;
            }
        }
        if (c == kReturn)
            continue;
        atLineStart = lineStart;
        if (c == kTab) {
            column = (column + 3) & ~3;
            if (skipBlanks)
                continue;
            lineStart = false;
            return c;
        }
        if (c == kLineFeed) {
            newlinePending = true;
            lineStart = true;
            skipBlanks = true;
            const bool drop = suppressLineFeed;
            suppressLineFeed = lineFeedMode;
            if (drop)
                continue;
            return c;
        }
        if (skipBlanks) {
            if (c == kSpace)
                continue;
            skipBlanks = false;
        }
        lineStart = false;
        return c;
    }
}

CError* CTextReader::skipDirective()
{
    for (std::int32_t c = readRawChar(); c != 0 && c != kLineFeed; c = readRawChar()) {
    }
    return nullptr;
}

CError* CTextReader::readChar(std::uint32_t* c)
{
    for (;;) {
        const std::int32_t ch = readRawChar();
        if (ch == '/' && !noComments && !inDirective) {
            const CTextPos slash = getPos();
            const bool slashAtLineStart = atLineStart;
            const bool mode = lineFeedMode;
            CError* error = nullptr;
            bool comment = true;
            {
                // Line feeds are seen while deciding what the slash starts.
                CLineFeedScope scope(*this, mode);
                const std::int32_t next = readRawChar();
                if (next == '*') {
                    error = skipCommentBlock(slash);
                } else if (next == '/') {
                    std::int32_t rest = readRawChar();
                    if (rest == '$') {
                        inDirective = true;
                        error = skipDirective();
                        inDirective = false;
                    } else {
                        while (rest != 0 && rest != kLineFeed)
                            rest = readRawChar();
                    }
                } else {
                    if (next != 0)
                        pushBack(next, line, column, atLineStart);
                    line = slash.line;
                    column = slash.column;
                    atLineStart = slashAtLineStart;
                    comment = false;
                }
            }
            if (error)
                return addError(error, ZEL_HERE);
            if (comment)
                continue;
            escaped = false;
            *c = '/';
            return nullptr;
        }
        if (ch != '\\') {
            escaped = false;
            *c = std::uint32_t(ch);
            return nullptr;
        }

        const CTextPos backslash = getPos();
        std::int32_t next;
        {
            CLineFeedScope scope(*this, lineFeedMode);
            next = readRawChar();
        }
        escaped = true;
        switch (next) {
        case 0:
            return errorAt("@zelstr_CTextReader_readChar_PrematureEOF Premature end of file (file '%1', line %2, pos %3).",
                           backslash);
        case 'b':
            *c = 8;
            return nullptr;
        case 'n':
            *c = kLineFeed;
            return nullptr;
        case 'r':
            *c = kReturn;
            return nullptr;
        case 't':
            *c = kTab;
            return nullptr;
        case 'x':
        case 'u':
        case 'U':
            if (CError* e = readHex(next == 'x' ? -1 : next == 'u' ? 4 : 8, c, backslash))
                return addError(e, ZEL_HERE);
            return nullptr;
        case kTab:
        case kLineFeed:
        case kSpace:
            // A line continuation: nothing is produced and the next line feed is dropped.
            suppressLineFeed = true;
            continue;
        default:
            *c = std::uint32_t(next);
            return nullptr;
        }
    }
}

CError* CTextReader::readHex(std::int32_t digits, std::uint32_t* value, const CTextPos& at)
{
    *value = 0;
    for (std::int32_t count = 0; digits < 0 || count < digits; ++count) {
        const std::int32_t c = readRawChar();
        const std::int32_t d = hexValue(c);
        if (d < 0) {
            if (digits >= 0)
                return errorAt("@zelstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file '%1', line %2, pos %3).",
                               at);
            if (count == 0)
                return errorAt("@zelstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file '%1', line %2, pos %3).",
                               at);
            if (c != 0)
                pushBack(c, line, column, atLineStart);
            return nullptr;
        }
        *value = *value * 16 + std::uint32_t(d);
    }
    return nullptr;
}

CError* CTextReader::skipCommentBlock(const CTextPos& at)
{
    std::int32_t c = readRawChar();
    for (;;) {
        if (c == 0)
            return errorAt("@zelstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished comment (file '%1', line %2, pos %3).",
                           at);
        if (c != '*') {
            c = readRawChar();
            continue;
        }
        while (c == '*')
            c = readRawChar();
        if (c == '/') {
            skipBlanks = true;
            return nullptr;
        }
    }
}

CError* CTextReader::parseId(CString& id, CTextPos* start, std::uint32_t extra1, std::uint32_t extra2)
{
    id.assign("");
    const bool mode = lineFeedMode;
    CLineFeedScope scope(*this, mode);
    skipBlanks = true;
    for (bool first = true;; first = false) {
        std::uint32_t c;
        if (CError* e = readChar(&c))
            return addError(e, ZEL_HERE);
        const bool idChar = isLetter(c) || c == '_' || (c != 0 && (c == extra1 || c == extra2));
        if (first) {
            if (start)
                *start = getPos();
            if (isDigit(c))
                return addError(nullptr, ZEL_HERE, emptyString,
                                "@zelstr_CTextReader_parseId_InvalidChar Invalid character '%1' encountered (file '%2', line %3, pos %4).",
                                CString::fromInt(std::int64_t(c)), fileName, CString::fromInt(line),
                                CString::fromInt(column));
            if (!idChar)
                return errorAt("@zelstr_CTextReader_parseId_prematureEOF Premature end of file (file '%1', line %2, pos %3).",
                               getPos());
        } else if (!idChar && !isDigit(c)) {
            if (c != 0 && !(c == std::uint32_t(kLineFeed) && mode))
                pushBack(std::int32_t(c), line, column, atLineStart);
            return nullptr;
        }
        id.appendCodePoint(c);
    }
}

CError* CTextReader::parseStr(CString& text, CTextPos* start, bool allowUnquoted)
{
    text.assign("");
    const bool notedNoComments = noComments;
    const bool mode = lineFeedMode;
    CLineFeedScope scope(*this, mode);
    skipBlanks = true;
    std::uint32_t c;
    if (CError* e = readChar(&c))
        return addError(e, ZEL_HERE);
    if (c != '\'' && c != '"') {
        if (!allowUnquoted)
            return errorAt("@zelstr_CTextReader_parseStr_StringStartExpected String's starting quote expected (file '%1', line %2, pos %3).",
                           getPos());
        if (c != 0)
            pushBack(std::int32_t(c), line, column, atLineStart);
        if (CError* e = parseWord(text, start))
            return addError(e, ZEL_HERE);
        return nullptr;
    }
    const std::uint32_t quote = c;
    if (start)
        *start = getPos();
    for (;;) {
        // One quoted part.
        noComments = true;
        for (;;) {
            CError* error = readChar(&c);
            if (!error && c == 0)
                error = errorAt("@zelstr_CTextReader_parseStr_PrematureEOF Premature end of file when reading string (file '%1', line %2, pos %3).",
                                getPos());
            if (!error && c == std::uint32_t(kLineFeed))
                error = errorAt("@zelstr_CTextReader_parseStr_UnfinishedLine Unfinished line when reading string (file '%1', line %2, pos %3).",
                                getPos());
            if (error) {
                noComments = notedNoComments;
                return addError(error, ZEL_HERE);
            }
            if (c == quote && !escaped)
                break;
            text.appendCodePoint(c);
        }
        noComments = notedNoComments;
        // Another part with the same quote continues the text.
        skipBlanks = true;
        do {
            if (CError* e = readChar(&c))
                return addError(e, ZEL_HERE);
        } while (mode && c == std::uint32_t(kLineFeed) && !escaped);
        if (c != quote || escaped) {
            if (c != 0)
                pushBack(std::int32_t(c), line, column, atLineStart);
            return nullptr;
        }
    }
}

CError* CTextReader::parseWord(CString& text, CTextPos* start)
{
    text.assign("");
    CLineFeedScope scope(*this, lineFeedMode);
    for (bool first = true;; first = false) {
        std::uint32_t c;
        if (CError* e = readChar(&c))
            return addError(e, ZEL_HERE);
        if (first && start)
            *start = getPos();
        if (isLetter(c) || isDigit(c) || c == '-' || c == '_') {
            text.appendCodePoint(c);
            continue;
        }
        if (c != 0 && c != std::uint32_t(kLineFeed))
            pushBack(std::int32_t(c), line, column, atLineStart);
        return nullptr;
    }
}

} // namespace zel
