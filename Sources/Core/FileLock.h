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
    CFileLock() noexcept = default;
    ~CFileLock() { release(); }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Takes the lock on the file at lockPath, waiting at most timeoutMs for another holder to
    // release it. An error when the file cannot be opened or the lock is not had in time.
    [[nodiscard]] CError* acquire(const CString& lockPath, int timeoutMs);
    void release() noexcept;
    bool isHeld() const noexcept { return descriptor >= 0; }
    // Whether the last acquire failed because another holder kept the lock past the wait.
    bool wasBusy() const noexcept { return busy; }

private:
    int descriptor = -1;
    bool busy = false;
};

} // namespace zel
