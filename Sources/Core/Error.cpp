#include "Core/Error.h"

#include "Core/ByteBuffer.h"
#include "Core/Log.h"
#include "Core/ZelMemAllocator.h"

#include <cstdio>
#include <new>

namespace zel {

namespace {

constexpr std::uint32_t kMaxLogLineBytes = 1023;

// The text of a message without its key: what follows the first blank of a message that
// starts with "@". Without a blank the whole message stands.
CString messagePattern(const CString& message)
{
    if (message.charAt(0) != '@')
        return message;
    for (std::uint32_t i = 1; i < message.length(); ++i) {
        if (message.charAt(std::int32_t(i)) == ' ')
            return message.mid(std::int32_t(i) + 1, -1);
    }
    return message;
}

// The lines of a problem with an error for its detail, the entries as UTF-8 cut at
// kMaxLogLineBytes, without the allocations that memory gone might not grant.
template <typename Write>
void forEachProblemLine(const char* whatHappened, const CError& error, Write&& write)
{
    write(whatHappened);
    for (const CString& entry : error.getLines()) {
        if (entry.isEmpty())
            continue;
        char line[kMaxLogLineBytes + 1];
        entry.copyUtf8(line, sizeof line);
        write(line);
    }
}

} // namespace

void* CError::operator new(std::size_t n) noexcept { return memAlloc(n); }

void CError::operator delete(void* block) noexcept
{
    if (block)
        memFree(block);
}

// Shared by everyone who could not get a block for a new error, so that a failure never
// reads as success. Built on the first addError, while memory is surely there; nobody adds
// to it or destroys it, and it outlives every exit handler.
CError& CError::outOfMemory()
{
    alignas(CError) static unsigned char storage[sizeof(CError)];
    static CError* const error = [] {
        CError* e = ::new (storage) CError;
        e->lines.append("Out of memory: the details of an error were lost.");
        return e;
    }();
    return *error;
}

CError* addError(CError* previous, const CString& file, int line, const CString& context, const CString& message,
                 const CString& a1, const CString& a2, const CString& a3, const CString& a4, const CString& a5)
{
    CError& fallback = CError::outOfMemory();
    CError* error = previous;
    if (!error) {
        error = new CError;
        if (!error)
            return &fallback;
    }
    if (error == &fallback)
        return error;

    if (!message.isEmpty())
        error->lines.add(formatMessage(messagePattern(message), { a1, a2, a3, a4, a5 }));
    else if (error->lines.isEmpty())
        error->lines.addEmpty();

    // Without memory for an entry the error keeps what it holds: still a failure.
    CString* location = error->lines.add(file);
    if (!location)
        return error;
    location->append(CString("( "));
    location->append(CString::fromInt(std::int32_t(line)));
    if (context.isEmpty()) {
        location->append(CString(" )"));
    } else {
        location->append(CString(" ) // "));
        location->append(context);
    }
    return error;
}

void destroyError(CError* error) noexcept
{
    if (error && error != &CError::outOfMemory())
        delete error;
}

CString formatMessage(const CString& pattern, CMessageArgs args)
{
    CString result;
    for (std::int32_t i = 0;; ++i) {
        const std::uint32_t c = pattern.charAt(i);
        if (c == 0)
            break;
        if (c != '%') {
            result.appendCodePoint(c);
            continue;
        }
        const std::uint32_t next = pattern.charAt(++i);
        if (next == 0)
            break;
        if (next == '%') {
            result.appendCodePoint('%');
        } else if (next >= '1' && next <= '9') {
            const std::size_t index = next - '1';
            if (index < args.size())
                result.append(args.begin()[index].get());
        }
    }
    return result;
}

void logErrors(const char* whatHappened, const CError& error)
{
    forEachProblemLine(whatHappened, error, logProblem);
}

void leadErrors(CProblemGroup& group, const char* whatHappened, const CError& error)
{
    forEachProblemLine(whatHappened, error, [&group](const char* line) { group.lead(line); });
}

void printErrors(const CError& error)
{
    std::fputc('\n', stdout);
    for (const CString& entry : error.getLines()) {
        const CByteBuffer utf8 = entry.toUtf8();
        if (utf8.getSize() > 1)
            std::fwrite(utf8.getData(), 1, utf8.getSize() - 1, stdout);
        std::fputc('\n', stdout);
    }
}

CString joinErrors(const CError& error)
{
    CString text;
    for (const CString& entry : error.getLines()) {
        text.append(entry);
        text.appendChar('\n');
    }
    return text;
}

bool takeErrorText(CError* error, CString& text, bool all)
{
    text.assign("");
    if (!error)
        return false;
    const CStringArray& lines = error->getLines();
    const std::int32_t taken = all ? lines.count() : (lines.isEmpty() ? 0 : 1);
    for (std::int32_t i = 0; i < taken; ++i) {
        text.append(lines[i]);
        text.appendChar('\n');
    }
    destroyError(error);
    return true;
}

void showErrorMessage(const char* whatHappened, CError* const& error)
{
    if (!error)
        return;
    logErrors(whatHappened, *error);
    destroyError(error);
}

} // namespace zel
