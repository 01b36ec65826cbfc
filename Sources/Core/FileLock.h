#pragma once

#include "Core/String.h"

namespace zel {

class CError;

// An advisory lock that the product's processes take around a read, change and write of a
// file they share, held on a lock file of its own (made when missing) so that the shared file
// can be replaced whole while the lock is held. Two holders in one process exclude each other
// too. Released when the object goes.
class CFileLock {
public:
    // Why the last acquire failed.
    enum class EFailure {
        kNone,
        kBusy,        // another holder kept the lock past the wait
        kUnsupported, // the file system takes no locks
        kOther,       // the lock file cannot be opened (or memory ran out for its path)
    };

    CFileLock() noexcept = default;
    ~CFileLock() { release(); }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Takes the lock on the file at lockPath, waiting at most timeoutMs for another holder to
    // release it (0: one try). A lock file this user may only read still takes the lock. An
    // error when the file cannot be opened or the lock is not had in time.
    [[nodiscard]] CError* acquire(const CString& lockPath, int timeoutMs);
    void release() noexcept;
    bool isHeld() const noexcept { return descriptor >= 0; }
    EFailure lastFailure() const noexcept { return failure; }

private:
    int descriptor = -1;
    EFailure failure = EFailure::kNone;
};

} // namespace zel
