#include "Core/ProblemLedger.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/SpinLock.h"
#include "Core/String.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zel {

namespace {

// FNV-1a: two kinds that share a hash are one, which at 64 bits never happens by chance.
constexpr std::uint64_t kKindHashStart = 14695981039346656037ull;

std::uint64_t mixKind(std::uint64_t hash, std::uint32_t c) noexcept { return (hash ^ c) * 1099511628211ull; }

std::uint64_t hashKind(const char* text, std::uint64_t hash = kKindHashStart) noexcept
{
    for (const char* c = text; *c; ++c)
        hash = mixKind(hash, static_cast<unsigned char>(*c));
    return hash;
}

// The problems of every ledger, oldest first. Constant-initialised and never destroyed, so that
// the ledgers of statics may end after it would have.
struct CRemembered {
    std::uint64_t ledger;
    std::uint64_t kind;
};
struct CLedgerTable {
    CSpinLock lock;
    std::int32_t count = 0;
    CRemembered problems[CProblemLedger::kRemembered] = {};
};
constinit CLedgerTable ledgerTable;
constinit std::atomic<std::uint64_t> nextLedgerNumber { 1 };

} // namespace

CProblemKind::CProblemKind(const char* wording) noexcept : hash(hashKind(wording)) {}

CProblemKind::CProblemKind(const char* wording, const char* subject) noexcept
    : hash(hashKind(subject, mixKind(hashKind(wording), 0)))
{
}

CProblemKind::CProblemKind(const char* wording, const CString& subject) noexcept : hash(mixKind(hashKind(wording), 0))
{
    for (std::uint32_t i = 0; i < subject.length(); ++i)
        hash = mixKind(hash, subject.charAt(std::int32_t(i)));
}

CProblemLedger::CProblemLedger() noexcept : number(nextLedgerNumber.fetch_add(1, std::memory_order_relaxed)) {}

CProblemLedger::~CProblemLedger()
{
    CSpinLockGuard hold(ledgerTable.lock);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < ledgerTable.count; ++i) {
        if (ledgerTable.problems[i].ledger != number)
            ledgerTable.problems[kept++] = ledgerTable.problems[i];
    }
    ledgerTable.count = kept;
}

bool CProblemLedger::isNew(CProblemKind kind) noexcept
{
    const CRemembered problem { number, kind.key() };
    CSpinLockGuard hold(ledgerTable.lock);
    for (std::int32_t i = 0; i < ledgerTable.count; ++i) {
        if (ledgerTable.problems[i].ledger == problem.ledger && ledgerTable.problems[i].kind == problem.kind)
            return false;
    }
    if (ledgerTable.count == kRemembered) {
        std::memmove(ledgerTable.problems, ledgerTable.problems + 1, sizeof ledgerTable.problems[0] * (kRemembered - 1));
        --ledgerTable.count;
    }
    ledgerTable.problems[ledgerTable.count++] = problem;
    return true;
}

void CProblemLedger::logProblem(CProblemKind kind, const char* text)
{
    if (isNew(kind))
        zel::logProblem(text);
}

void CProblemLedger::logProblemFormatted(const char* format, ...)
{
    if (!isNew(format))
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    zel::logProblem(line);
}

void CProblemLedger::logObjectProblem(CProblemKind kind, const char* message, const CString& fullName)
{
    if (isNew(kind))
        zel::logObjectProblem(message, fullName);
}

void CProblemLedger::showErrorMessage(CProblemKind kind, const char* whatHappened, CError* error)
{
    if (error && isNew(kind))
        zel::logErrors(whatHappened, *error);
    destroyError(error);
}

} // namespace zel
