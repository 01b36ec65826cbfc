#include "Core/FileFailure.h"

#include "Core/String.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zel {

namespace {

constexpr std::size_t kPathBytes = 4096;

bool exists(const char* path, struct stat& info) noexcept { return stat(path, &info) == 0; }

// The deepest folder above `path` (or `path` itself) that exists, into `part`: "." when none of
// a relative path does, "/" at worst for an absolute one. Its length within `path`, 0 for ".".
std::size_t deepestExisting(const char* path, char (&part)[kPathBytes]) noexcept
{
    std::snprintf(part, sizeof part, "%s", path);
    std::size_t length = std::strlen(part);
    struct stat info;
    while (length > 0) {
        while (length > 1 && part[length - 1] == '/')
            part[--length] = 0;
        if (exists(part, info))
            return length;
        char* slash = std::strrchr(part, '/');
        if (!slash)
            break;
        length = slash == part ? 1 : std::size_t(slash - part);
        part[length] = 0;
    }
    std::snprintf(part, sizeof part, ".");
    return 0;
}

// The folder `path` lies in, for the words: the current folder by its own name.
void nameOfFolder(const char* folder, char (&name)[kPathBytes]) noexcept
{
    if (std::strcmp(folder, ".") != 0 || !getcwd(name, sizeof name))
        std::snprintf(name, sizeof name, "%s", folder);
}

void describeMissing(const char* path, char* out, std::size_t size) noexcept
{
    char part[kPathBytes];
    std::size_t start = deepestExisting(path, part);
    if (start > 0 && path[start] == '/')
        ++start;
    const char* end = std::strchr(path + start, '/');
    if (!end || end[1] == 0) {
        std::snprintf(out, size, "'%s' does not exist", path);
        return;
    }
    std::snprintf(out, size, "the folder '%.*s' is missing", int(end - path), path);
}

void describeRefused(const char* path, char* out, std::size_t size) noexcept
{
    struct stat info;
    if (exists(path, info)) {
        const bool folder = S_ISDIR(info.st_mode);
        if (access(path, R_OK) != 0) {
            std::snprintf(out, size, folder ? "no permission to read the folder '%s'" : "no permission to read '%s'",
                          path);
            return;
        }
        if (access(path, W_OK) != 0) {
            std::snprintf(out, size, folder ? "no permission to write in the folder '%s'" : "no permission to write to '%s'",
                          path);
            return;
        }
    }
    // The file itself may be used: the folders above it are in the way.
    char above[kPathBytes];
    std::snprintf(above, sizeof above, "%s", path);
    char* slash = std::strrchr(above, '/');
    if (slash)
        *(slash == above ? slash + 1 : slash) = 0;
    else
        std::snprintf(above, sizeof above, ".");
    char folder[kPathBytes];
    deepestExisting(above, folder);
    char name[kPathBytes];
    nameOfFolder(folder, name);
    std::snprintf(out, size,
                  access(folder, X_OK) != 0 ? "no permission to open the folder '%s'" : "no permission to write in the folder '%s'",
                  name);
}

} // namespace

const char* describeFileFailure(int errnoValue, const char* path, char* out, std::size_t size) noexcept
{
    if (size == 0)
        return out;
    switch (errnoValue) {
    case ENOSPC:
        std::snprintf(out, size, "the disk is full");
        break;
    case EDQUOT:
        std::snprintf(out, size, "the disk space allowed to the user is used up");
        break;
    case EROFS:
        std::snprintf(out, size, "the file system is read-only");
        break;
    case ENOMEM:
        std::snprintf(out, size, "memory ran out");
        break;
    case EFBIG:
        std::snprintf(out, size, "the file is larger than the system allows");
        break;
    case ENAMETOOLONG:
        std::snprintf(out, size, "the path is too long");
        break;
    case EMFILE:
    case ENFILE:
        std::snprintf(out, size, "too many files are open");
        break;
    case EISDIR:
        std::snprintf(out, size, "'%s' is a folder", path);
        break;
    case ENOTDIR:
        std::snprintf(out, size, "a part of '%s' is a file, not a folder", path);
        break;
    case ENOENT:
        describeMissing(path, out, size);
        break;
    case EACCES:
    case EPERM:
        describeRefused(path, out, size);
        break;
    default: {
        char system[256];
        std::snprintf(out, size, "%s", strerror_r(errnoValue, system, sizeof system));
        out[0] = char(std::tolower(static_cast<unsigned char>(out[0])));
        break;
    }
    }
    return out;
}

CString describeFileFailure(int errnoValue, const CString& path)
{
    char utf8[kPathBytes];
    path.copyUtf8(utf8, sizeof utf8);
    char words[kPathBytes + 128];
    CString out;
    out.fromUtf8(describeFileFailure(errnoValue, utf8, words, sizeof words));
    return out;
}

} // namespace zel
