#include "XmlReader.h"

#include "SourceError.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace zeltools {

namespace {

// Deep enough for any description people write, shallow enough for the reader's stack.
constexpr int kMaxDepth = 256;

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n'; }

bool isNameStart(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char c) noexcept
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at s[0..n), 0 when it is malformed (overlong
// forms, surrogates and code points above U+10FFFF included).
std::size_t utf8SequenceLength(const unsigned char* s, std::size_t n) noexcept
{
    const unsigned char c = s[0];
    std::size_t length;
    std::uint32_t code;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (s[i] & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool invalid = (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
    return overlong || invalid ? 0 : length;
}

class CXmlParser {
public:
    CXmlParser(std::string_view source, const std::string& fileName)
        : file(fileName)
    {
        normalise(source);
    }

    CXmlNode parseDocument()
    {
        skipMisc();
        if (startsWith("<!DOCTYPE"))
            fail("document type declarations are not supported");
        if (atEnd())
            fail("the document has no root element");
        if (peek() != '<')
            fail("text outside the root element");
        CXmlNode root = parseElement(1);
        skipMisc();
        if (!atEnd())
            fail(peek() == '<' ? "a document has only one root element" : "text outside the root element");
        return root;
    }

private:
    // Reads line ends as LF, drops a byte order mark, and refuses what no text may hold.
    void normalise(std::string_view source)
    {
        if (source.starts_with("\xEF\xBB\xBF"))
            source.remove_prefix(3);
        text.reserve(source.size());
        const auto* bytes = reinterpret_cast<const unsigned char*>(source.data());
        for (std::size_t i = 0; i < source.size();) {
            const unsigned char c = bytes[i];
            if (c == '\r') {
                text += '\n';
                i += (i + 1 < source.size() && bytes[i + 1] == '\n') ? 2 : 1;
                ++line;
                continue;
            }
            if (c == '\n')
                ++line;
            else if (c < 0x20 && c != '\t')
                fail(formatByte("control character", c) + " is not allowed");
            const std::size_t length = utf8SequenceLength(bytes + i, source.size() - i);
            if (length == 0)
                fail("the text is not valid UTF-8");
            text.append(source.substr(i, length));
            i += length;
        }
        line = 1;
    }

    [[noreturn]] void fail(const std::string& message) const { failAt(line, message); }
    [[noreturn]] void failAt(int where, const std::string& message) const
    {
        throw CSourceError(file, where, message);
    }

    static std::string formatByte(const char* what, unsigned char c)
    {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        return std::string(what) + " " + hex;
    }

    bool atEnd() const noexcept { return pos >= text.size(); }
    char peek() const noexcept { return text[pos]; }
    bool startsWith(std::string_view s) const noexcept
    {
        return std::string_view(text).substr(pos).starts_with(s);
    }

    void advance(std::size_t n = 1)
    {
        const std::size_t end = std::min(pos + n, text.size());
        line += int(std::count(text.begin() + std::ptrdiff_t(pos), text.begin() + std::ptrdiff_t(end), '\n'));
        pos = end;
    }

    bool skipSpace()
    {
        const std::size_t start = pos;
        while (!atEnd() && isSpace(peek()))
            advance();
        return pos != start;
    }

    void expect(char c, const char* context)
    {
        if (atEnd() || peek() != c)
            fail(std::string("expected '") + c + "' " + context);
        advance();
    }

    // Skips up to and over `end`; `what` names the construct for the error when it is not closed.
    void skipPast(std::string_view end, const char* what)
    {
        const int opened = line;
        const std::size_t found = text.find(end, pos);
        if (found == std::string::npos)
            failAt(opened, std::string("unterminated ") + what);
        advance(found + end.size() - pos);
    }

    // White space, comments and processing instructions around the root element.
    void skipMisc()
    {
        for (;;) {
            skipSpace();
            if (startsWith("<!--"))
                skipPast("-->", "comment");
            else if (startsWith("<?"))
                skipPast("?>", "processing instruction");
            else
                return;
        }
    }

    std::string parseName(const char* what)
    {
        if (atEnd() || !isNameStart(peek()))
            fail(std::string("expected ") + what);
        const std::size_t start = pos;
        while (!atEnd() && isNameChar(peek()))
            advance();
        return text.substr(start, pos - start);
    }

    // At '&': decodes one reference into `out`.
    void parseReference(std::string& out)
    {
        std::size_t end = pos + 1;
        while (end < text.size() && (isNameChar(text[end]) || text[end] == '#'))
            ++end;
        if (end == pos + 1 || end == text.size() || text[end] != ';')
            fail("'&' starts no reference (write '&amp;' for the character itself)");
        const std::string_view body = std::string_view(text).substr(pos + 1, end - pos - 1);
        static constexpr struct { std::string_view name; char c; } named[] = {
            { "lt", '<' }, { "gt", '>' }, { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }
        };
        for (const auto& entity : named) {
            if (body == entity.name) {
                out += entity.c;
                advance(end + 1 - pos);
                return;
            }
        }
        if (!body.starts_with('#'))
            fail("unknown entity '&" + std::string(body) + ";'");
        const bool hex = body.starts_with("#x");
        const std::string_view digits = body.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        for (char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                fail("malformed character reference '&" + std::string(body) + ";'");
            code = code * (hex ? 16 : 10) + std::uint32_t(digit);
            if (code > 0x10FFFF)
                break;
        }
        if (digits.empty())
            fail("malformed character reference '&" + std::string(body) + ";'");
        // Strings end at a NUL byte in the compiled form, so a NUL would cut the text short.
        if (code == 0)
            fail("'&" + std::string(body) + ";' stands for NUL, which no text may hold");
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fail("'&" + std::string(body) + ";' is not a Unicode character");
        appendUtf8(out, code);
        advance(end + 1 - pos);
    }

    std::string parseAttributeValue()
    {
        if (atEnd() || (peek() != '"' && peek() != '\''))
            fail("expected a quoted attribute value");
        const char quote = peek();
        const int opened = line;
        advance();
        std::string value;
        for (;;) {
            if (atEnd())
                failAt(opened, "unterminated attribute value");
            const char c = peek();
            if (c == quote) {
                advance();
                return value;
            }
            if (c == '<')
                fail("'<' is not allowed in an attribute value (write '&lt;')");
            if (c == '&') {
                parseReference(value);
            } else {
                value += c;
                advance();
            }
        }
    }

    // Collects one run of character data under the white-space rule of readXml.
    class CTextRun {
    public:
        void addLiteral(char c, int where)
        {
            if (isSpace(c)) {
                pendingBlank = !run.empty();
                return;
            }
            addKept(where);
            run += c;
        }

        // Marks the start of a character that is kept whatever it is.
        void addKept(int where)
        {
            if (run.empty())
                startLine = where;
            if (pendingBlank)
                run += ' ';
            pendingBlank = false;
        }

        std::string& bytes() noexcept { return run; }

        void flushInto(std::vector<CXmlNode>& items)
        {
            if (!run.empty())
                items.push_back(textItem(std::move(run), startLine));
            run.clear();
            pendingBlank = false;
        }

    private:
        std::string run;
        bool pendingBlank = false;
        int startLine = 0;
    };

    static CXmlNode textItem(std::string text, int line)
    {
        CXmlNode item;
        item.type = CXmlNode::Type::Text;
        item.line = line;
        item.text = std::move(text);
        return item;
    }

    CXmlNode parseElement(int depth)
    {
        if (depth > kMaxDepth)
            fail("elements are nested more than " + std::to_string(kMaxDepth) + " deep");
        CXmlNode element;
        element.line = line;
        advance(); // '<'
        element.name = parseName("an element name after '<'");

        for (;;) {
            const bool spaced = skipSpace();
            if (atEnd())
                failAt(element.line, "unterminated start tag <" + element.name + ">");
            if (startsWith("/>")) {
                advance(2);
                return element;
            }
            if (peek() == '>') {
                advance();
                break;
            }
            if (!spaced)
                fail("expected white space, '>' or '/>' in <" + element.name + ">");
            CXmlAttribute attribute;
            attribute.line = line;
            attribute.name = parseName("an attribute name, '>' or '/>'");
            skipSpace();
            expect('=', ("after attribute '" + attribute.name + "'").c_str());
            skipSpace();
            attribute.value = parseAttributeValue();
            for (const CXmlAttribute& seen : element.attributes)
                if (seen.name == attribute.name)
                    failAt(attribute.line,
                           "attribute '" + attribute.name + "' is given twice in <" + element.name + ">");
            element.attributes.push_back(std::move(attribute));
        }

        CTextRun run;
        for (;;) {
            if (atEnd())
                fail("end of file inside <" + element.name + "> opened on line " + std::to_string(element.line));
            const char c = peek();
            if (c == '&') {
                run.addKept(line);
                parseReference(run.bytes());
            } else if (c != '<') {
                run.addLiteral(c, line);
                advance();
            } else if (startsWith("<!--")) {
                skipPast("-->", "comment");
            } else if (startsWith("<?")) {
                skipPast("?>", "processing instruction");
            } else if (startsWith("<![CDATA[")) {
                run.flushInto(element.children);
                const int opened = line;
                advance(9);
                const std::size_t end = text.find("]]>", pos);
                if (end == std::string::npos)
                    failAt(opened, "unterminated CDATA section");
                if (end > pos)
                    element.children.push_back(textItem(text.substr(pos, end - pos), opened));
                advance(end + 3 - pos);
            } else if (startsWith("</")) {
                run.flushInto(element.children);
                advance(2);
                const std::string closing = parseName("an element name after '</'");
                skipSpace();
                expect('>', ("to end </" + closing).c_str());
                if (closing != element.name)
                    fail("</" + closing + "> does not close <" + element.name + "> opened on line "
                         + std::to_string(element.line));
                return element;
            } else if (startsWith("<!")) {
                fail("unexpected '<!' (only comments and CDATA sections are supported)");
            } else {
                run.flushInto(element.children);
                element.children.push_back(parseElement(depth + 1));
            }
        }
    }

    const std::string& file;
    std::string text;
    std::size_t pos = 0;
    int line = 1;
};

} // namespace

CXmlNode readXml(std::string_view source, const std::string& fileName)
{
    return CXmlParser(source, fileName).parseDocument();
}

} // namespace zeltools
