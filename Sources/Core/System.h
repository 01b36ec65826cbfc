#pragma once

#include "Core/ByteBuffer.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstddef>
#include <cstdint>

namespace zel {

class CError;
class CStringArray;

// One entry found by CSystem::collectFiles.
struct CFileEntry {
    CString name;          // the entry's own name, without its folder
    bool isFolder = false; // set only for folders added by a recursive listing
};

// Entries of a folder listing by full path.
using CFileMap = CTreeMap<CString, CFileEntry>;

// Where the framework meets the operating system: the bundle's location, the user's
// settings folder, paths, file tests, folder listings and wildcard masks. Every operation
// is synchronous, keeps no state and reports failure through its result; paths reach the
// system only through toFileSystemPath.
class CSystem {
public:
    CSystem() = delete;

    // --- The plug-in bundle

    // Sets bundlePath to the file of the library that holds this code (when the build
    // information names a bundle) and, while it is empty, bundleFolder to the folder that
    // holds the bundle. Called once by the application start.
    static void initBundlePath();
    // The same with the library's file given: for tests and tools that run outside a bundle.
    static void initBundlePath(const CString& libraryFile);
    // The file of the loaded library (or program) that holds this code; empty when unknown.
    static CString getLibraryFile();
    // The folder, ending in '/', that holds the bundle of a library file: the parent of
    // "<name>.vst3" for ".../<name>.vst3/Contents/<arch>/<file>", else the file's own
    // folder. Empty for a path without '/'.
    static CString getBundleFolderOf(const CString& libraryFile);

    // --- Paths

    // The NUL-terminated UTF-8 form of a path up to its first character 0, '\\' written as
    // '/' and values UTF-8 cannot carry (surrogates, above 0x10FFFF) dropped. The size
    // counts the NUL; paths of up to 63 bytes need no allocation.
    static CByteBuffer toFileSystemPath(const CString& path);
    // The working folder ending in '/'; empty when the system cannot tell it.
    static CString getCurrentFolder();
    // The absolute path with "/./" and "<folder>/../" taken out; empty for an empty path.
    static CString getFullPath(const CString& path);
    // In place: separators become single '/', blanks before the first one go, the path gets
    // a leading '/' (or one after a drive's ':') and, with trailingSlash, a trailing one.
    static void normalizeFolderPath(CString& path, bool trailingSlash);
    // The lower-case text after the last '.' of the path; empty when it has none.
    static CString getFileExt(const CString& path);

    // The folder for settings files, ending in '/': the user's configuration folder
    // ($XDG_CONFIG_HOME, else $HOME/.config) or the system-wide one (the first folder of
    // $XDG_CONFIG_DIRS, else /etc/xdg). Empty when it cannot be told.
    static CString getPreferencesFolder(bool user);
    static CString getUserPreferencesFolder() { return getPreferencesFolder(true); }
    static CString getLocalPreferencesFolder() { return getPreferencesFolder(false); }
    // The user's configuration folder as the file system spells it, without a trailing '/',
    // into `out`; false when it cannot be told or does not fit. Allocates nothing, so that the
    // log can find its file when memory has run out.
    [[nodiscard]] static bool getUserConfigFolder(char* out, std::size_t size) noexcept;

    // --- Files and folders (an empty path counts as an existing file and folder)

    // Whether anything (a folder too) exists at the path; whether a folder there can be opened.
    static bool fileExists(const CString& path);
    static bool folderExists(const CString& path);
    // The modification time in seconds; `seconds` is written only on success.
    [[nodiscard]] static bool getFileTime(const CString& path, std::int64_t& seconds);
    // True when a was modified before b, or when either cannot be examined.
    static bool isFileOlder(const CString& a, const CString& b);
    // Makes every missing folder of the path ('/' or '\\' separated); true when all exist.
    // Otherwise errno says why: ENOMEM when memory for the path ran out, and nothing was made.
    static bool createFolders(const CString& path);
    static bool removeFile(const CString& path);
    // Removes an empty folder.
    static bool removeFolder(const CString& path);
    static bool renameFile(const CString& from, const CString& to);

    // Adds the files of a folder that pass the masks to `result` (keyed by full path), and
    // with `recursive` those of its sub-folders, and with `addFolders` too the sub-folders
    // themselves. Hidden entries (names starting with '.') are never listed. Entries already
    // in `result` stay. A folder that cannot be opened ends the listing with an error.
    [[nodiscard]] static CError* collectFiles(const CString& folder, bool recursive, bool addFolders, CFileMap& result,
                                              const CStringArray& includeMasks, const CStringArray& excludeMasks);

    // --- Wildcard masks: '*' any run of characters, '?' any one character

    // Whether the lower-cased name passes: no exclude mask matches, and the include list is
    // empty or one of its masks matches. Masks are used as given.
    static bool matchFileMasks(const CString& name, const CStringArray& includeMasks,
                               const CStringArray& excludeMasks);
    // Whether the name from position pos on matches the whole mask, comparing code values.
    static bool matchFileMask(const CString& name, const char* mask, std::int32_t pos = 0);
    static bool matchFileMask(const CString& name, const std::uint32_t* mask, std::int32_t pos = 0);
    static bool matchFileMask(const CString& name, const CString& mask, std::int32_t pos = 0);

    // Reads the 32 hexadecimal digits of "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" into 16 bytes
    // in text order (the four characters between the groups are not examined). False for
    // text shorter than 36 characters or a bad digit; the bytes from there on are 0.
    [[nodiscard]] static bool parseUuid(const CString& text, std::uint8_t uuid[16]);

    // --- Messages to the user. This platform has no notification service: both go to the
    // log, and an alert is answered with its alternate button.

    // level 0 note, 1 caution, 2 plain.
    static void displayNotice(const CString& title, const CString& message, std::uint32_t level);
    // Whether the default button was chosen.
    static bool displayAlert(const CString& title, const CString& message, const CString& defaultButton,
                             const CString& alternateButton);
};

// Prints the error to standard output (unless it holds no message) and frees it. The
// pointer is null afterwards.
void printErrorMessage(CError*& error);
// The error's entries, each followed by "\n"; frees the error and nulls the pointer. Empty
// for a null error.
CString getErrorMessage(CError*& error);

} // namespace zel
