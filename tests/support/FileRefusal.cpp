#include "support/FileRefusal.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zel::test {

namespace {

std::atomic<bool> refusing { false };
CFileRefusal::EKind refusedKind = CFileRefusal::EKind::kNoPermission;
char refusedFolder[4096];
std::size_t refusedLength = 0;
std::atomic<int> replacements { 0 };

// The definition the call would have reached without the refusal: the C library's, or a
// sanitizer's that wraps it. Looked up at the first call, which may come before this file's
// initialisers have run (a constructor of the program that writes files).
template <typename Function>
Function next(const char* name) noexcept
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);

struct CRealCalls {
    OpenFunction open = next<OpenFunction>("open");
    OpenFunction open64 = next<OpenFunction>("open64");
    ssize_t (*write)(int, const void*, size_t) = next<decltype(write)>("write");
    int (*access)(const char*, int) = next<decltype(access)>("access");
    int (*statvfs)(const char*, struct statvfs*) = next<decltype(statvfs)>("statvfs");
    int (*flock)(int, int) = next<decltype(flock)>("flock");
};

const CRealCalls& real() noexcept
{
    static const CRealCalls calls;
    return calls;
}

bool isInside(const char* path) noexcept
{
    return path && std::strncmp(path, refusedFolder, refusedLength) == 0
        && (path[refusedLength] == '/' || path[refusedLength] == 0);
}

bool refuses(CFileRefusal::EKind kind, const char* path) noexcept
{
    return refusing.load(std::memory_order_acquire) && refusedKind == kind && isInside(path);
}

bool isDescriptorInside(int fd) noexcept
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0)
        return false;
    target[length] = 0;
    return isInside(target);
}

int openThrough(OpenFunction real, const char* path, int flags, mode_t mode) noexcept
{
    if (refusing.load(std::memory_order_acquire) && isInside(path)) {
        if ((flags & O_CREAT) && (flags & O_EXCL))
            replacements.fetch_add(1, std::memory_order_relaxed);
        if (refusedKind == CFileRefusal::EKind::kNoPermission && (flags & (O_WRONLY | O_RDWR | O_CREAT))) {
            errno = EACCES;
            return -1;
        }
    }
    return real(path, flags, mode);
}

mode_t modeOf(int flags, va_list arguments) noexcept
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

CFileRefusal::CFileRefusal(const std::string& folder, EKind kind)
{
    std::snprintf(refusedFolder, sizeof refusedFolder, "%s", folder.c_str());
    refusedLength = std::strlen(refusedFolder);
    refusedKind = kind;
    replacements.store(0, std::memory_order_relaxed);
    refusing.store(true, std::memory_order_release);
}

CFileRefusal::~CFileRefusal() { refusing.store(false, std::memory_order_release); }

int CFileRefusal::replacementsTried() const noexcept { return replacements.load(std::memory_order_relaxed); }

} // namespace zel::test

using zel::test::CFileRefusal;

extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = zel::test::modeOf(flags, arguments);
    va_end(arguments);
    return zel::test::openThrough(zel::test::real().open, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = zel::test::modeOf(flags, arguments);
    va_end(arguments);
    return zel::test::openThrough(zel::test::real().open64, path, flags, mode);
}

extern "C" ssize_t write(int fd, const void* data, size_t count)
{
    if (zel::test::refusing.load(std::memory_order_acquire) && zel::test::refusedKind == CFileRefusal::EKind::kDiskFull
        && zel::test::isDescriptorInside(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return zel::test::real().write(fd, data, count);
}

extern "C" int access(const char* path, int mode)
{
    if ((mode & W_OK) && zel::test::refuses(CFileRefusal::EKind::kNoPermission, path)) {
        errno = EACCES;
        return -1;
    }
    return zel::test::real().access(path, mode);
}

extern "C" int statvfs(const char* path, struct statvfs* out)
{
    const int result = zel::test::real().statvfs(path, out);
    if (result == 0 && zel::test::refuses(CFileRefusal::EKind::kDiskFull, path))
        out->f_bavail = out->f_bfree = 0;
    return result;
}

extern "C" int flock(int fd, int operation)
{
    if (zel::test::refusing.load(std::memory_order_acquire) && zel::test::refusedKind == CFileRefusal::EKind::kNoLocks
        && zel::test::isDescriptorInside(fd)) {
        errno = ENOLCK;
        return -1;
    }
    return zel::test::real().flock(fd, operation);
}
