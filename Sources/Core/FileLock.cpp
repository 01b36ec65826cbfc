#include "Core/FileLock.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/System.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace zel {

namespace {

// The lock file as this user may open it: a file left by a host of another user can still be
// read, and flock takes a lock through a descriptor opened for reading as well.
int openLockFile(const char* path) noexcept
{
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS))
        return fd;
    const int refusal = errno;
    const int readOnly = ::open(path, O_RDONLY | O_CLOEXEC);
    if (readOnly < 0)
        errno = refusal; // no lock file and none can be made: the folder's refusal says why
    return readOnly;
}

bool isUnsupported(int error) noexcept
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

} // namespace

CError* CFileLock::acquire(const CString& lockPath, int timeoutMs)
{
    release();
    failure = EFailure::kOther;
    const CByteBuffer native = CSystem::toFileSystemPath(lockPath);
    if (native.isEmpty())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileLock_acquire_NoMemory No memory for the path of the lock '%1'.", lockPath);
    const int fd = openLockFile(reinterpret_cast<const char*>(native.getData()));
    if (fd < 0)
        return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CFileLock_acquire_OpenError Unable to open the lock '%1': %2.",
                        lockPath, CString(std::strerror(errno)));
    // flock belongs to the open file, so a second holder in this process waits like another
    // process does. Holders keep it for one small file's read and write: a short poll is enough.
    const std::uint64_t deadline = monotonicNanos() + std::uint64_t(std::max(timeoutMs, 0)) * 1000000u;
    long pauseNanos = 1000000;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            descriptor = fd;
            failure = EFailure::kNone;
            return nullptr;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            ::close(fd);
            failure = isUnsupported(error) ? EFailure::kUnsupported : EFailure::kOther;
            return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CFileLock_acquire_LockError Unable to lock '%1': %2.",
                            lockPath, CString(std::strerror(error)));
        }
        const std::uint64_t now = monotonicNanos();
        if (now >= deadline) {
            ::close(fd);
            failure = EFailure::kBusy;
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CFileLock_acquire_Timeout The lock '%1' was held by another process for too long.",
                            lockPath);
        }
        const timespec pause { 0, long(std::min<std::uint64_t>(std::uint64_t(pauseNanos), deadline - now)) };
        nanosleep(&pause, nullptr);
        pauseNanos = std::min(pauseNanos * 2, 20000000l);
    }
}

void CFileLock::release() noexcept
{
    if (descriptor < 0)
        return;
    // Closing the last descriptor of the open file releases its lock.
    ::close(descriptor);
    descriptor = -1;
}

} // namespace zel
