#include "Core/ProblemLedger.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/String.h"

namespace zel {

bool CProblemLedger::isNew(const char* cause) noexcept
{
    // FNV-1a: two causes that share a hash are one, which at 64 bits never happens by chance.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char* c = cause; *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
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

void CProblemLedger::logObjectProblem(const char* message, const CString& fullName)
{
    if (isNew(message))
        zel::logObjectProblem(message, fullName);
}

void CProblemLedger::showErrorMessage(const char* whatHappened, CError* error)
{
    if (error && isNew(whatHappened))
        zel::logErrors(whatHappened, *error);
    destroyError(error);
}

} // namespace zel
