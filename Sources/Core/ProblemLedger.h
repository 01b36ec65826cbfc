#pragma once

#include "Core/SpinLock.h"

#include <cstdint>

namespace zel {

class CError;
class CString;

// The problems that one part of the editor (a window, the palette, an image set) has written to
// the user's log. A problem met while painting, laying out or following the pointer comes back
// with every frame; through its part's ledger the user reads it once, the first time. A cause is
// a problem's first line, the user's words of what failed, without the name of the object it
// names: the same fault in sixty views of a window is one cause. Any thread; it allocates
// nothing and holds its lock for a few instructions only.
class CProblemLedger {
public:
    static constexpr std::int32_t kMaxCauses = 64;

    // logProblem, once per text.
    void logProblem(const char* text);
    // logObjectProblem, once per message whatever the object.
    void logObjectProblem(const char* message, const CString& fullName);
    // showErrorMessage, once per `whatHappened`; the error is destroyed either way, and null
    // writes nothing.
    void showErrorMessage(const char* whatHappened, CError* error);

    // Whether the cause is new to the ledger, which keeps it from now on; a problem of several
    // lines writes them all when its first one is. Past kMaxCauses no cause is new; the first
    // one turned away says so in the log.
    bool isNew(const char* cause) noexcept;

private:
    CSpinLock lock;
    std::uint64_t causes[kMaxCauses] = {};
    std::int32_t causeCount = 0;
    bool full = false;
};

} // namespace zel
