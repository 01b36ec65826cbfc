#include "Core/System.h"

#include "Core/Error.h"
#include "Core/StringArray.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel {

namespace {

// The path of a UTF-8 buffer for a system call. A buffer left empty (no memory) reads as
// the empty path, which every call rejects, so the operation fails instead of crashing.
const char* osPath(const CByteBuffer& bytes) noexcept
{
    return bytes.isEmpty() ? "" : reinterpret_cast<const char*>(bytes.getData());
}

// The type of a listed entry in d_type's values. Some file systems report none
// (DT_UNKNOWN); the entry itself is then asked, without following a link, so that it is
// classified as the file system would have reported it rather than skipped.
unsigned entryType(DIR* folder, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat info;
    if (fstatat(dirfd(folder), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return IFTODT(info.st_mode);
}

bool isSeparator(std::uint32_t c) { return c == '/' || c == '\\'; }

// Makes one folder whose parent exists; true when it exists afterwards. Another process may
// make it at the same moment: finding it there is success, a plain file of that name is not.
// On failure errno says why.
bool makeFolder(const char* path) noexcept
{
    struct stat info;
    if (stat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (mkdir(path, 0755) == 0)
        return true;
    const int failure = errno;
    if (failure == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    errno = failure == EEXIST ? ENOTDIR : failure;
    return false;
}

} // namespace

bool CSystem::fileExists(const CString& path)
{
    return path.isEmpty() || access(osPath(toFileSystemPath(path)), F_OK) == 0;
}

bool CSystem::folderExists(const CString& path)
{
    if (path.isEmpty())
        return true;
    DIR* folder = opendir(osPath(toFileSystemPath(path)));
    if (!folder)
        return false;
    closedir(folder);
    return true;
}

bool CSystem::getFileTime(const CString& path, std::int64_t& seconds)
{
    struct stat info;
    if (stat(osPath(toFileSystemPath(path)), &info) != 0)
        return false;
    seconds = std::int64_t(info.st_mtim.tv_sec);
    return true;
}

bool CSystem::isFileOlder(const CString& a, const CString& b)
{
    std::int64_t timeA, timeB;
    return !getFileTime(a, timeA) || !getFileTime(b, timeB) || timeA < timeB;
}

bool CSystem::createFolders(const CString& path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    // The folders on the way are named by cutting the one system path at each separator: no
    // path is built piece by piece, so none can come out cut short and be made elsewhere.
    CByteBuffer native = toFileSystemPath(path);
    if (native.isEmpty()) {
        errno = ENOMEM;
        return false;
    }
    char* const text = reinterpret_cast<char*>(native.getData());
    for (char* end = text + 1;; ++end) {
        const char separator = *end;
        if (separator != '/' && separator != 0)
            continue;
        if (end[-1] != '/') {
            *end = 0;
            if (!makeFolder(text))
                return false;
            *end = separator;
        }
        if (separator == 0)
            return true;
    }
}

bool CSystem::removeFile(const CString& path) { return remove(osPath(toFileSystemPath(path))) == 0; }

bool CSystem::removeFolder(const CString& path) { return remove(osPath(toFileSystemPath(path))) == 0; }

bool CSystem::renameFile(const CString& from, const CString& to)
{
    return rename(osPath(toFileSystemPath(from)), osPath(toFileSystemPath(to))) == 0;
}

CError* CSystem::collectFiles(const CString& folder, bool recursive, bool addFolders, CFileMap& result,
                              const CStringArray& includeMasks, const CStringArray& excludeMasks)
{
    CString base = folder.isEmpty() ? CString("./") : folder;
    if (!isSeparator(base.charAt(std::int32_t(base.length()) - 1)))
        base.appendChar('/');

    DIR* listing = opendir(osPath(toFileSystemPath(base)));
    if (!listing)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", base);

    CError* error = nullptr;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == 0 || entry->d_name[0] == '.')
            continue;
        CString name;
        name.fromUtf8(entry->d_name);
        // Links and sockets count as files as well as regular files: the bit of value 8.
        const unsigned type = entryType(listing, *entry);
        if (type & 8) {
            auto* found = matchFileMasks(name, includeMasks, excludeMasks) ? result.findOrInsert(base + name) : nullptr;
            if (found)
                found->value.name = name;
        } else if ((type & 4) && recursive) {
            const CString path = base + name;
            if (auto* added = addFolders ? result.findOrInsert(path) : nullptr) {
                added->value.name = name;
                added->value.isFolder = true;
            }
            error = collectFiles(path + "/", true, addFolders, result, includeMasks, excludeMasks);
            if (error) {
                error = addError(error, ZEL_HERE);
                break;
            }
        }
    }
    closedir(listing);
    return error;
}

} // namespace zel
