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
    if (path.isEmpty())
        return false;
    const std::int32_t length = std::int32_t(path.length());
    CString made;
    for (std::int32_t start = 0; start <= length;) {
        std::int32_t end = start;
        while (end < length && !isSeparator(path.charAt(end)))
            ++end;
        if (end == start) {
            if (end < length)
                made.appendChar('/');
        } else {
            made.append(path.mid(start, end - start));
            const bool afterDrive = made.charAt(std::int32_t(made.length()) - 1) == ':';
            if (afterDrive)
                made.appendChar('/');
            if (!folderExists(made)) {
                const CByteBuffer native = toFileSystemPath(made);
                // Another process may make the same folder at the same moment: finding it
                // there afterwards is success. A plain file of that name is not.
                struct stat info;
                if (mkdir(osPath(native), 0755) != 0
                    && !(errno == EEXIST && stat(osPath(native), &info) == 0 && S_ISDIR(info.st_mode)))
                    return false;
            }
            if (!afterDrive)
                made.appendChar('/');
        }
        start = end + 1;
    }
    return true;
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
