#include "Core/ProblemLedger.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/String.h"

#include <cstdarg>
#include <cstdio>

namespace zel {

namespace {

// FNV-1a over the code units: two causes that share a hash are one, which at 64 bits never
// happens by chance.
constexpr std::uint64_t kHashStart = 14695981039346656037ull;
constexpr std::uint64_t kHashPrime = 1099511628211ull;

constexpr std::uint64_t hashStep(std::uint64_t hash, std::uint32_t unit) noexcept
{
    return (hash ^ unit) * kHashPrime;
}

} // namespace

bool CProblemLedger::isNew(const char* cause) noexcept
{
    std::uint64_t hash = kHashStart;
    for (const char* c = cause; *c; ++c)
        hash = hashStep(hash, static_cast<unsigned char>(*c));
    return isNewHash(hash);
}

bool CProblemLedger::isNew(const CString& cause) noexcept
{
    std::uint64_t hash = kHashStart;
    for (std::uint32_t i = 0; i < cause.length(); ++i)
        hash = hashStep(hash, std::uint32_t(cause.charAt(std::int32_t(i))));
    return isNewHash(hash);
}

bool CProblemLedger::isNewHash(std::uint64_t hash) noexcept
{
    bool turnedAway = false;
    {
        CSpinLockGuard hold(lock);
        for (std::int32_t i = 0; i < causeCount; ++i) {
            if (causes[i] == hash)
                return false;
        }
        if (causeCount < kMaxCauses) {
            causes[causeCount++] = hash;
            return true;
        }
        turnedAway = !full;
        full = true;
    }
    if (turnedAway)
        zel::logProblem("More problems came up than the log lists for one part; the later ones are left out.");
    return false;
}

void CProblemLedger::logProblem(const char* text)
{
    if (isNew(text))
        zel::logProblem(text);
}

void CProblemLedger::logProblemFormatted(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logProblem(line);
}

void CProblemLedger::logObjectProblem(const char* message, const CString& fullName)
{
    if (isNew(message))
        zel::logObjectProblem(message, fullName);
}

void CProblemLedger::logErrors(const CError& error)
{
    const CStringArray& lines = error.getLines();
    const std::int32_t summary = error.getLastMessage();
    const std::int32_t cause = summary >= 0 ? summary : 0;
    if (lines.isEmpty() || isNew(lines[cause]))
        zel::logErrors(error);
}

} // namespace zel
