#include "Core/File.h"

#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/FileFailure.h"
#include "Core/Globals.h"
#include "Core/ZelMemAllocator.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace zel {

namespace {

constexpr int kStandardDescriptors = 3;
constexpr mode_t kFileMode = 0644;

// The system's error number and what it means for the file named, for the "(error %2)" of a
// message: "13: no permission to write in the folder '/a/b'".
CString errnoText(const CString& path)
{
    const int failure = errno;
    return decimal(failure) + ": " + describeFileFailure(failure, path);
}

// The UTF-8 form of a path, for the system calls.
CByteBuffer systemPath(const CString& path) { return path.toUtf8(); }
const char* chars(const CByteBuffer& utf8) { return reinterpret_cast<const char*>(utf8.getData()); }

// The file that a path finally names: symbolic links are followed, so that replacing a file
// replaces the link's target and keeps the link. A dangling link names its missing target;
// a loop of links is left as it is, for the open to report.
CString followLinks(const CString& path)
{
    constexpr int kMaxLinks = 40;
    CString current = path;
    char target[4096];
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const ssize_t n = readlink(chars(systemPath(current)), target, sizeof target);
        if (n <= 0 || n >= ssize_t(sizeof target))
            return current;
        const CString link = CString().fromUtf8(reinterpret_cast<const std::uint8_t*>(target), std::uint32_t(n));
        if (link.charAt(0) == '/') {
            current = link;
        } else {
            const std::int32_t slash = current.findLast(CString("/"));
            current = slash < 0 ? link : current.mid(0, slash + 1) + link;
        }
    }
    return path;
}

// Gives a new version of a file the old one's owner. Only a privileged process may give a file
// away; another keeps at least the group when it belongs to it, else the new version is its own.
void keepOwner(int descriptor, const struct stat& old)
{
    if (fchown(descriptor, old.st_uid, old.st_gid) == 0)
        return;
    [[maybe_unused]] const int groupOnly = fchown(descriptor, uid_t(-1), old.st_gid);
}

// Temporary versions are named "<target>.tmp-<process id>-<serial>".
CString temporaryName(const CString& target, std::uint32_t serial)
{
    return target + ".tmp-" + CString::fromInt(std::int64_t(getpid())) + "-" + CString::fromInt(std::int64_t(serial));
}

// The process id in a temporary version's name of that target, or 0 when the name is not one.
pid_t writerOfTemporary(const char* name, const char* targetName)
{
    const size_t targetLength = std::strlen(targetName);
    if (std::strncmp(name, targetName, targetLength) != 0 || std::strncmp(name + targetLength, ".tmp-", 5) != 0)
        return 0;
    const char* p = name + targetLength + 5;
    long long pid = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits)
        pid = pid * 10 + (*p - '0');
    if (digits == 0 || *p++ != '-' || !(*p >= '0' && *p <= '9'))
        return 0;
    while (*p >= '0' && *p <= '9')
        ++p;
    return *p == 0 && pid > 0 ? pid_t(pid) : 0;
}

// Removes the temporary versions of the target that writers which no longer run left behind
// (a crash between writing and renaming). A version younger than a minute is kept whatever
// its writer: a process id may belong to another process namespace.
void removeStaleTemporaries(const CString& target)
{
    const CByteBuffer utf8 = systemPath(target);
    const char* full = chars(utf8);
    const char* slash = std::strrchr(full, '/');
    const std::string folder = slash ? std::string(full, size_t(slash - full) + 1) : std::string("./");
    const char* targetName = slash ? slash + 1 : full;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const pid_t writer = writerOfTemporary(entry->d_name, targetName);
        if (writer == 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = folder + entry->d_name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime > 60)
            ::unlink(path.c_str());
    }
    closedir(dir);
}

void sleepMilliseconds(std::int32_t ms)
{
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec pause { ms / 1000, long(ms % 1000) * 1000000L };
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

} // namespace

// --- CFileBase

CFileBase::~CFileBase()
{
    showErrorMessage("A file could not be closed; if it was being written, its end may be missing.", close());
}

CString CFileBase::normalisePath(const CString& name)
{
    CString normal(name);
    for (std::uint32_t i = 0; i < normal.length(); ++i) {
        if (normal.charAt(std::int32_t(i)) != '\\')
            continue;
        if (normal.isWide())
            static_cast<std::uint32_t*>(normal.data())[i] = '/';
        else
            static_cast<char*>(normal.data())[i] = '/';
    }
    return normal;
}

CError* CFileBase::getPosition(std::int64_t* position)
{
    const off_t at = lseek(descriptor, 0, SEEK_CUR);
    if (at < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).", path,
                        errnoText(path));
    *position = at;
    return nullptr;
}

CError* CFileBase::setPosition(std::int64_t position)
{
    if (lseek(descriptor, off_t(position), SEEK_SET) < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (error %3).",
                        path, decimal(position), errnoText(path));
    return nullptr;
}

CError* CFileBase::getSize(std::int64_t* size)
{
    const off_t at = lseek(descriptor, 0, SEEK_CUR);
    const off_t end = at < 0 ? -1 : lseek(descriptor, 0, SEEK_END);
    if (at < 0 || end < 0 || lseek(descriptor, at, SEEK_SET) < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (error %2).", path,
                        errnoText(path));
    *size = end;
    return nullptr;
}

// One attempt, from offset 0 over the whole file however it grows; the position is kept.
CError* CFileBase::tryLock(bool* taken)
{
    std::int64_t at = 0;
    if (CError* e = getPosition(&at))
        return addError(e, ZEL_HERE);
    if (at > 0) {
        if (CError* e = setPosition(0))
            return addError(e, ZEL_HERE);
    }
    CError* error = nullptr;
    *taken = lockf(descriptor, F_TLOCK, 0) == 0;
    if (*taken)
        locked = true;
    else if (errno != EAGAIN && errno != EACCES)
        error = addError(nullptr, ZEL_HERE, emptyString,
                         "@zelstr_CFileBase_lock_LockError Unable to lock file '%1' (error %2).", path, errnoText(path));
    if (at > 0) {
        if (CError* e = setPosition(at)) {
            // A position lost weighs more than a lock not taken: the caller hears of the first.
            destroyError(error);
            return addError(e, ZEL_HERE);
        }
    }
    return error;
}

CError* CFileBase::lock(bool* isLocked, std::int32_t timeoutMs, std::int32_t sleepMs)
{
    const std::uint64_t start = timeoutMs > 0 ? monotonicNanos() : 0;
    for (;;) {
        if (CError* e = tryLock(isLocked))
            return addError(e, ZEL_HERE);
        if (*isLocked || timeoutMs == 0)
            return nullptr;
        if (timeoutMs > 0 && double(monotonicNanos() - start) * 1e-9 >= timeoutMs * 0.001)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CFileBase_lock Lock wait timeout after %1 seconds.",
                            CString::fromFixed(timeoutMs, 3));
        sleepMilliseconds(sleepMs);
    }
}

CError* CFileBase::truncate()
{
    if (!writable)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileBase_truncate_NotWritableError Unable to truncate file '%1' - file is not writable.",
                        path);
    std::int64_t at = 0;
    if (CError* e = getPosition(&at))
        return addError(e, ZEL_HERE);
    if (ftruncate(descriptor, off_t(at)) != 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileBase_truncate_TruncateError Unable to truncate file '%1' (error %2).", path,
                        errnoText(path));
    return nullptr;
}

CError* CFileBase::inherit(CFileBase& other)
{
    if (other.descriptor < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileBase_inherit_InheritNotOpenError Unable to inherit file - file not open.");
    if (!other.writable)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileBase_inherit_InheritNotWritableError Unable to inherit file '%1' - file is not writable.",
                        other.path);
    if (CError* e = close())
        return addError(e, ZEL_HERE);
    descriptor = other.descriptor;
    locked = other.locked;
    path = other.path;
    writable = true;
    other.descriptor = -1;
    other.locked = false;
    other.path.assign("");
    if (CError* e = setPosition(0))
        return addError(e, ZEL_HERE);
    return nullptr;
}

CError* CFileBase::close()
{
    if (descriptor < 0) {
        path.assign("");
        return nullptr;
    }
    if (locked) {
        locked = false;
        if (CError* e = setPosition(0))
            return addError(e, ZEL_HERE);
        if (lockf(descriptor, F_ULOCK, 0) != 0)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CFileBase_close_UnlockError Unable to unlock file '%1' (error %2).", path,
                            errnoText(path));
    }
    const int old = descriptor;
    descriptor = -1;
    if (old >= kStandardDescriptors && ::close(old) != 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileBase_open_CloseError Unable to close file '%1' (error %2).", path, errnoText(path));
    path.assign("");
    return nullptr;
}

// --- CFileReader

CError* CFileReader::open(const CString& name, bool forWriting)
{
    if (CError* e = close())
        return addError(e, ZEL_HERE);
    path = normalisePath(name);
    writable = forWriting;
    locked = false;
    if (path == "*") {
        path.assign("stdin");
        descriptor = STDIN_FILENO;
        return nullptr;
    }
    // Opened without blocking and checked before anything is read: a FIFO or a device in a
    // file's place would otherwise hang the caller, perhaps for ever.
    const int flags = forWriting ? O_RDWR | O_CREAT : O_RDONLY;
    const CByteBuffer utf8 = systemPath(path);
    descriptor = ::open(chars(utf8), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kFileMode);
    if (descriptor < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).", path,
                        errnoText(path));
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(descriptor, F_SETFL, flags) != 0) {
        ::close(descriptor);
        descriptor = -1;
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileReader_open_NotAFile Unable to open '%1' for reading: it is not a regular file.",
                        path);
    }
    return nullptr;
}

CError* CFileReader::skip(std::int32_t count)
{
    if (count < 1)
        return nullptr;
    if (lseek(descriptor, count, SEEK_CUR) < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error %3).",
                        path, decimal(count), errnoText(path));
    return nullptr;
}

CError* CFileReader::read(void* buffer, std::int32_t count)
{
    if (count < 1)
        return nullptr;
    const ssize_t got = ::read(descriptor, buffer, size_t(count));
    if (got < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).",
                        path, decimal(count), errnoText(path));
    if (got < count)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, read %3 bytes).",
                        path, decimal(count), decimal(got));
    return nullptr;
}

CError* CFileReader::read(void* buffer, std::int32_t* count)
{
    if (*count < 1)
        return nullptr;
    const ssize_t got = ::read(descriptor, buffer, size_t(*count));
    if (got < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).",
                        path, decimal(*count), errnoText(path));
    *count = std::int32_t(got);
    return nullptr;
}

// --- CFileWriter

CFileWriter::~CFileWriter()
{
    // The base destructor cannot reach this class's close, which removes an uncommitted file.
    showErrorMessage("A file being written could not be closed; it may be incomplete, or an unfinished copy may be "
                     "left beside it.",
                     close());
}

CError* CFileWriter::open(const CString& name, bool append)
{
    if (CError* e = close())
        return addError(e, ZEL_HERE);
    path = normalisePath(name);
    writable = true;
    locked = false;
    if (path == "*") {
        path.assign("stdout");
        descriptor = STDOUT_FILENO;
        return nullptr;
    }
    if (path == "*e") {
        path.assign("stderr");
        descriptor = STDERR_FILENO;
        return nullptr;
    }
    const CByteBuffer utf8 = systemPath(path);
    descriptor = ::open(chars(utf8), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), kFileMode);
    if (descriptor < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).", path,
                        append ? "appending" : "rewriting", errnoText(path));
    return nullptr;
}

CError* CFileWriter::openReplacing(const CString& name)
{
    if (CError* e = close())
        return addError(e, ZEL_HERE);
    static std::atomic<std::uint32_t> serial { 0 };
    // A path cut short for want of memory would put the new version in the working folder, or
    // rename it over another file: the names are settled whole before anything is made.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    const auto lackedMemory = [&] { return CZelMemAllocator::failedAllocationCount() != failedAllocations; };
    const auto refusedForMemory = [&] {
        path = name;
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileWriter_openReplacing_NoMemory Unable to open file '%1' for replacing: memory ran out.",
                        path);
    };
    const CString target = followLinks(normalisePath(name));
    targetFile = systemPath(target);
    writable = true;
    locked = false;
    if (lackedMemory())
        return refusedForMemory();
    // An empty name is no file: its new version would land in the working folder.
    if (target.isEmpty()) {
        path = target;
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileWriter_openReplacing_NoName Unable to replace a file without a name.");
    }
    // The new version keeps the owner and permissions of the one it replaces. Only a regular
    // file is replaced: a rename over a device or a FIFO would put a file in its place.
    struct stat old;
    const bool replacing = stat(chars(targetFile), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        path = target;
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileWriter_openReplacing_NotRegular Unable to replace file '%1': it is not a regular file.",
                        path);
    }
    removeStaleTemporaries(target);
    // A name of our own beside the target, so that the rename stays within one file system;
    // O_EXCL keeps two writers from sharing it.
    for (int attempt = 0; attempt < 100 && !lackedMemory(); ++attempt) {
        path = temporaryName(target, serial.fetch_add(1));
        temporaryFile = systemPath(path);
        if (lackedMemory())
            break;
        descriptor = ::open(chars(temporaryFile), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (descriptor >= 0 || errno != EEXIST)
            break;
    }
    if (descriptor < 0)
        temporaryFile.release(); // no new version: nothing for a close to remove
    if (descriptor < 0 && lackedMemory())
        return refusedForMemory();
    if (descriptor >= 0 && replacing)
        keepOwner(descriptor, old);
    if (descriptor >= 0 && replacing && fchmod(descriptor, old.st_mode & 07777) != 0) {
        const int failure = errno;
        ::close(descriptor);
        descriptor = -1;
        ::unlink(chars(temporaryFile));
        errno = failure;
    }
    if (descriptor < 0) {
        temporaryFile.release();
        const CString reason = errnoText(target);
        path = target;
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileWriter_openReplacing_OpenError Unable to open file '%1' for replacing (error %2).",
                        path, reason);
    }
    replaceTarget = target;
    return nullptr;
}

CError* CFileWriter::commit()
{
    if (temporaryFile.isEmpty() || descriptor < 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileWriter_commit_NotReplacing Unable to commit - no new version of a file is open.");
    CError* error = flush();
    if (!error)
        error = CFileBase::close();
    if (!error && ::rename(chars(temporaryFile), chars(targetFile)) != 0)
        error = addError(nullptr, ZEL_HERE, emptyString,
                         "@zelstr_CFileWriter_commit_RenameError Unable to replace file '%1' (error %2).", replaceTarget,
                         errnoText(replaceTarget));
    if (error) {
        showErrorMessage("The unfinished new version of a file could not be closed; it is removed, and the file stays "
                         "as it was.",
                         CFileBase::close());
        ::unlink(chars(temporaryFile));
    }
    temporaryFile.release();
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CFileWriter::close()
{
    if (temporaryFile.isEmpty())
        return CFileBase::close();
    // An uncommitted new version is thrown away; the target stays as it was.
    CError* error = CFileBase::close();
    ::unlink(chars(temporaryFile));
    temporaryFile.release();
    return error;
}

CError* CFileWriter::write(const void* data, std::int32_t count)
{
    if (count < 1)
        return nullptr;
    // A write cut short (a disk that filled up) is followed by one for the rest, which says why.
    ssize_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(descriptor, static_cast<const char*>(data) + written, size_t(count - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).", path,
                            errnoText(path));
        if (n == 0)
            break;
        written += n;
    }
    if (written < count)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, written %3 bytes).",
                        path, decimal(count), decimal(written));
    return nullptr;
}

CError* CFileWriter::flush()
{
    if (fsync(descriptor) != 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).", path,
                        errnoText(path));
    return nullptr;
}

} // namespace zel
