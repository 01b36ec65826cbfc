#pragma once

#include <cstdint>

namespace zel {

class CError;
class CString;

// What makes two problems one for a ledger: the wording they share (a constant sentence, or the
// format a line is made from, whatever names and numbers went into it) and, where two of them
// are two problems for the user, the name of what they concern (a colour a palette lacks, the
// target a command names). Never the finished text: the numbers and names in it would make a
// new problem of every frame's line.
class CProblemKind {
public:
    // A sentence or format is a kind of its own.
    CProblemKind(const char* wording) noexcept;
    CProblemKind(const char* wording, const char* subject) noexcept;
    CProblemKind(const char* wording, const CString& subject) noexcept;

    std::uint64_t key() const noexcept { return hash; }

private:
    std::uint64_t hash;
};

// The problems that one part of the editor (a window, the palette, an image set, a state switch)
// has written to the user's log. A problem met while painting, laying out or following the
// pointer comes back with every frame; through its part's ledger the user reads it once, the
// first time its kind comes up in that part. A ledger is a number: what the ledgers know is
// kept in one table of the process, bounded and allocated once, which every ledger's end
// clears of its problems. When the table is full the oldest problem in it goes, so every new
// kind is still written; one that went is written again if it comes back. Any thread; nothing
// allocates, and the table's lock is held for a look through it only.
class CProblemLedger {
public:
    // Problems the ledgers of the process remember at once, together.
    static constexpr std::int32_t kRemembered = 2048;

    CProblemLedger() noexcept;
    ~CProblemLedger();
    CProblemLedger(const CProblemLedger&) = delete;
    CProblemLedger& operator=(const CProblemLedger&) = delete;

    // Whether the kind is new to the ledger, which keeps it from now on; a problem of several
    // lines writes them all when its kind is new.
    bool isNew(CProblemKind kind) noexcept;

    // logProblem, once per kind.
    void logProblem(CProblemKind kind, const char* text);
    // logProblemFormatted, once per format.
    void logProblemFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // logObjectProblem, once per kind whatever the object.
    void logObjectProblem(CProblemKind kind, const char* message, const CString& fullName);
    // showErrorMessage, once per kind; the error is destroyed either way, and null writes
    // nothing.
    void showErrorMessage(CProblemKind kind, const char* whatHappened, CError* error);
    // The same for a constant sentence, which is its own kind.
    void showErrorMessage(const char* whatHappened, CError* error) { showErrorMessage(whatHappened, whatHappened, error); }

private:
    std::uint64_t number;
};

} // namespace zel
