#pragma once

#include "Core/SpinLock.h"

#include <cstdint>

namespace zel {

class CError;
class CString;

// The problems that one part of the editor (a window, the palette, an image set) has written to
// the user's log. A problem met while painting, laying out or following the pointer comes back
// with every frame; through its part's ledger the user reads it once, the first time. A cause is
// a problem's first line without the name of the object it names: the same fault in sixty views
// of a window is one cause. Any thread; it allocates nothing and holds its lock for a few
// instructions only.
class CProblemLedger {
public:
    static constexpr std::int32_t kMaxCauses = 64;

    // logProblem, once per text.
    void logProblem(const char* text);
    void logProblemFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // logObjectProblem, once per message whatever the object.
    void logObjectProblem(const char* message, const CString& fullName);
    // logErrors, once per the error's leading message.
    void logErrors(const CError& error);

    // Whether the cause is new to the ledger, which keeps it from now on. Past kMaxCauses no
    // cause is new; the first one turned away says so in the log.
    bool isNew(const char* cause) noexcept;
    bool isNew(const CString& cause) noexcept;

private:
    bool isNewHash(std::uint64_t hash) noexcept;

    CSpinLock lock;
    std::uint64_t causes[kMaxCauses] = {};
    std::int32_t causeCount = 0;
    bool full = false;
};

} // namespace zel
