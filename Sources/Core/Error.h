#pragma once

#include "Core/Globals.h"
#include "Core/String.h"
#include "Core/StringArray.h"

#include <cstddef>
#include <functional>
#include <initializer_list>

namespace zel {

class CProblemGroup;

// The framework's one failure convention: nothing throws; an operation that can fail
// returns a CError*, and null means success. An error is a list of text entries that grows
// as it travels up the call chain: the detecting operation adds a message entry and its
// location, every caller that passes it on adds its own location (with the full name of
// the object it works on, if any). Exactly one holder consumes it in the end: it logs it,
// turns it into text, prints it or just destroys it. One thread owns an error at a time.
// Every function that returns one is [[nodiscard]], so that an error dropped on the way is a
// warning of the build.
class CError {
public:
    CError(const CError&) = delete;
    CError& operator=(const CError&) = delete;

    // The entries, oldest first: the message (or an empty entry when there was none), where
    // it was detected, then each level it passed through.
    const CStringArray& getLines() const noexcept { return lines; }

private:
    friend CError* addError(CError*, const CString&, int, const CString&, const CString&, const CString&,
                            const CString&, const CString&, const CString&, const CString&);
    friend void destroyError(CError*) noexcept;

    CError() = default;
    ~CError() = default;

    static void* operator new(std::size_t n) noexcept;
    static void operator delete(void* block) noexcept;

    // The error handed out when not even the block of a new error can be had.
    static CError& outOfMemory();

    CStringArray lines;
};

// Adds to `previous`, or to a new error when it is null, the message entry (when `message`
// is not empty, or an empty entry when the new error has none) and the location entry
// "file( line )" or "file( line ) // context", and returns the error.
//
// A message is "@zelstr_Class_method[_Tag] English text"; the key up to the first blank is
// dropped and "%1" to "%5" take the arguments (numbers are passed as decimal text). A
// message without a key, or with "@" but no blank, is used whole.
[[nodiscard]] CError* addError(CError* previous, const CString& file, int line, const CString& context = emptyString,
                               const CString& message = emptyString, const CString& a1 = emptyString,
                               const CString& a2 = emptyString, const CString& a3 = emptyString,
                               const CString& a4 = emptyString, const CString& a5 = emptyString);

// An integer as the decimal text of a message argument.
inline CString decimal(std::int64_t value) { return CString::fromInt(value); }

// Destroys an error and everything it holds; null is allowed.
void destroyError(CError* error) noexcept;

using CMessageArgs = std::initializer_list<std::reference_wrapper<const CString>>;

// Substitutes "%1" to "%9" with the arguments (nothing for a missing one) and "%%" with
// "%"; any other "%" and the character after it are dropped, as is a trailing "%". The
// result widens to 32 bits when the pattern or an inserted argument needs it.
CString formatMessage(const CString& pattern, CMessageArgs args);

// --- Consumers

// Writes a problem to the log: first `whatHappened`, which says in the user's words what failed
// and what the plug-in did about it ("The window \"Settings\" does not open: memory ran out while
// it was made."), then every entry of the error in order, as its detail. The error's messages
// are the code's words and its locations are for developers, so neither leads. Each line is a
// logProblem (the entries as UTF-8, cut at 1023 bytes); a line that names something takes a
// CProblemLine. The error stays with the caller.
void logErrors(const char* whatHappened, const CError& error);
// Writes a line break, then every entry as UTF-8 and a line break, to standard output.
void printErrors(const CError& error);
// All entries, each followed by "\n".
CString joinErrors(const CError& error);
// Puts every entry (or only the first) into text, each followed by "\n", destroys the error
// and tells whether there was one. A null error leaves text empty.
bool takeErrorText(CError* error, CString& text, bool all);
// logErrors, then destroys the error; null writes nothing. The caller's pointer is dead
// afterwards.
void showErrorMessage(const char* whatHappened, CError* const& error);
// The lines of logErrors as the lead of a problem group: they go before the lines the group
// kept back, which become their detail.
void leadErrors(CProblemGroup& group, const char* whatHappened, const CError& error);

// The path of a source file as error locations show it: below the "Sources/" folder when
// it lies there ("Core/Error.cpp"), else as the build gave it.
constexpr const char* sourcePath(const char* file) noexcept
{
    const char* shown = file;
    for (const char* p = file; *p; ++p) {
        if (p[0] == 'S' && p[1] == 'o' && p[2] == 'u' && p[3] == 'r' && p[4] == 'c' && p[5] == 'e'
            && p[6] == 's' && p[7] == '/' && (p == file || p[-1] == '/'))
            shown = p + 8;
    }
    return shown;
}

} // namespace zel

// The file and line arguments of addError for the calling code:
//     return addError(error, ZEL_HERE, getFullName());
#define ZEL_HERE ::zel::sourcePath(__FILE__), __LINE__
