#include "Core/System.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace zel {

namespace {

// Index of the last '/' before position end, or -1.
std::int32_t lastSlashBefore(const CString& s, std::int32_t end)
{
    for (std::int32_t i = end - 1; i >= 0; --i)
        if (s.charAt(i) == '/')
            return i;
    return -1;
}

// Bytes of the UTF-8 form of a path character; 0 for values UTF-8 cannot carry.
std::uint32_t utf8Length(std::uint32_t c) noexcept
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    return c < 0x10000 ? 3 : 4;
}

std::uint8_t* putUtf8(std::uint8_t* out, std::uint32_t c) noexcept
{
    switch (utf8Length(c)) {
    case 1:
        *out++ = c == '\\' ? '/' : std::uint8_t(c);
        break;
    case 2:
        *out++ = std::uint8_t(0xC0 | (c >> 6));
        *out++ = std::uint8_t(0x80 | (c & 0x3F));
        break;
    case 3:
        *out++ = std::uint8_t(0xE0 | (c >> 12));
        *out++ = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
        *out++ = std::uint8_t(0x80 | (c & 0x3F));
        break;
    case 4:
        *out++ = std::uint8_t(0xF0 | (c >> 18));
        *out++ = std::uint8_t(0x80 | ((c >> 12) & 0x3F));
        *out++ = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
        *out++ = std::uint8_t(0x80 | (c & 0x3F));
        break;
    default:
        break;
    }
    return out;
}

// The folder pass of normalizeFolderPath over the characters in place (the output never
// outruns the input): blanks before the first separator go, separators become one '/'.
// Returns the new length; colonAt receives the output position of the last ':' or -1.
template <typename C>
std::int32_t compactFolderPath(C* chars, std::int32_t length, std::int32_t& colonAt)
{
    std::int32_t out = 0;
    bool seenSeparator = false;
    colonAt = -1;
    for (std::int32_t in = 0; in < length; ++in) {
        const C c = chars[in];
        if (c == C('/') || c == C('\\')) {
            seenSeparator = true;
            if (out > 0 && chars[out - 1] == C('/'))
                continue;
            chars[out++] = C('/');
            continue;
        }
        if (c == C(' ') && !seenSeparator)
            continue;
        if (c == C(':'))
            colonAt = out;
        chars[out++] = c;
    }
    return out;
}

// Anchor for finding the file of the loaded code.
void libraryAnchor() {}

CString fromUtf8(const char* text)
{
    CString s;
    s.fromUtf8(text);
    return s;
}

// The text of a UTF-8 buffer for printf; its bytes live as long as the buffer.
const char* utf8Text(const CByteBuffer& bytes) noexcept
{
    return bytes.isEmpty() ? "" : reinterpret_cast<const char*>(bytes.getData());
}

// A configuration folder from the environment: the variable's value when it is an absolute
// path (relative ones are invalid by the XDG rules), else the fallback. Ends in '/'.
CString configFolder(const char* value, const char* fallback)
{
    const char* base = value && value[0] == '/' ? value : fallback;
    if (!base || !base[0])
        return CString();
    std::size_t n = std::strlen(base);
    // The same limit as the system's path buffers.
    if (n > 1024)
        return CString();
    while (n > 1 && base[n - 1] == '/')
        --n;
    CString folder;
    folder.fromUtf8(reinterpret_cast<const std::uint8_t*>(base), std::uint32_t(n));
    if (folder.charAt(std::int32_t(folder.length()) - 1) != '/')
        folder.appendChar('/');
    return folder;
}

} // namespace

// --- The plug-in bundle

void CSystem::initBundlePath() { initBundlePath(getLibraryFile()); }

void CSystem::initBundlePath(const CString& libraryFile)
{
    // Only a build that names a bundle lives in one; without a file, keep what is known.
    if (buildInfo.find(CString("_bundle-id")) && !libraryFile.isEmpty())
        bundlePath = libraryFile;
    if (bundleFolder.isEmpty())
        bundleFolder = getBundleFolderOf(bundlePath);
}

CString CSystem::getLibraryFile()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&libraryAnchor), &info) || !info.dli_fname)
        return CString();
    return fromUtf8(info.dli_fname);
}

CString CSystem::getBundleFolderOf(const CString& libraryFile)
{
    const std::int32_t file = lastSlashBefore(libraryFile, std::int32_t(libraryFile.length()));
    if (file < 0)
        return CString();
    // ".../<name>.vst3/Contents/<arch>/<file>": the bundle is the folder above "Contents".
    const std::int32_t arch = lastSlashBefore(libraryFile, file);
    const std::int32_t contents = arch > 0 ? lastSlashBefore(libraryFile, arch) : -1;
    if (contents > 0 && libraryFile.mid(contents + 1, arch - contents - 1) == "Contents") {
        const std::int32_t bundle = lastSlashBefore(libraryFile, contents);
        return bundle >= 0 ? libraryFile.mid(0, bundle + 1) : CString("./");
    }
    return libraryFile.mid(0, file + 1);
}

// --- Paths

CByteBuffer CSystem::toFileSystemPath(const CString& path)
{
    std::uint32_t bytes = 1;
    std::uint32_t count = 0;
    for (std::uint32_t c; count < path.length() && (c = path.charAt(std::int32_t(count))) != 0; ++count)
        bytes += utf8Length(c);

    CByteBuffer buffer;
    if (!buffer.allocate(bytes))
        return buffer;
    std::uint8_t* out = buffer.getData();
    for (std::uint32_t i = 0; i < count; ++i)
        out = putUtf8(out, path.charAt(std::int32_t(i)));
    *out = 0;
    return buffer;
}

CString CSystem::getCurrentFolder()
{
    char buffer[1025];
    if (!getcwd(buffer, sizeof buffer))
        return CString();
    CString folder = fromUtf8(buffer);
    if (!folder.isEmpty() && folder.charAt(std::int32_t(folder.length()) - 1) != '/')
        folder.appendChar('/');
    return folder;
}

CString CSystem::getFullPath(const CString& path)
{
    if (path.isEmpty())
        return CString();
    const std::uint32_t first = path.charAt(0);
    CString full = first == '/' || first == '\\' ? path : CString::concat(getCurrentFolder(), path);
    full.replaceAll("\\", "/");

    const CString here("/./");
    for (std::int32_t i = 0; (i = full.find(here, i)) >= 0;)
        full.replaceAt(i + 1, 2, "");

    // Each "/../" takes the folder before it along; at the root there is none to take.
    const CString up("/../");
    for (std::int32_t i; (i = full.find(up, 0)) >= 0;) {
        const std::int32_t folder = lastSlashBefore(full, i);
        if (folder >= 0)
            full.replaceAt(folder + 1, i + 3 - folder, "");
        else
            full.replaceAt(0, i + 4, "/");
    }
    return full;
}

void CSystem::normalizeFolderPath(CString& path, bool trailingSlash)
{
    const std::int32_t length = std::int32_t(path.length());
    std::int32_t colonAt;
    const std::int32_t kept = path.isWide()
        ? compactFolderPath(static_cast<std::uint32_t*>(path.data()), length, colonAt)
        : compactFolderPath(static_cast<char*>(path.data()), length, colonAt);
    path.resize(std::uint32_t(kept), true);

    if (kept == 0)
        path.assign("/");
    else if (colonAt >= 0) {
        if (colonAt == kept - 1)
            path.appendChar('/');
        else if (path.charAt(colonAt + 1) != '/')
            path.replaceAt(colonAt + 1, 0, "/");
    } else if (path.charAt(0) != '/')
        path.replaceAt(0, 0, "/");

    if (trailingSlash && path.charAt(std::int32_t(path.length()) - 1) != '/')
        path.appendChar('/');
}

CString CSystem::getFileExt(const CString& path)
{
    const std::int32_t dot = path.findLast(CString("."), -1);
    return dot < 0 ? CString() : path.mid(dot + 1, -1).toLower();
}

bool CSystem::getUserConfigFolder(char* out, std::size_t size) noexcept
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    int n;
    if (xdg && xdg[0] == '/') {
        n = std::snprintf(out, size, "%s", xdg);
    } else if (home && home[0]) {
        std::size_t kept = std::strlen(home);
        while (kept > 0 && home[kept - 1] == '/')
            --kept;
        n = std::snprintf(out, size, "%.*s/.config", int(kept), home);
    } else {
        return false;
    }
    if (n < 0 || std::size_t(n) >= size)
        return false;
    while (n > 1 && out[n - 1] == '/')
        out[--n] = 0;
    return true;
}

CString CSystem::getPreferencesFolder(bool user)
{
    char buffer[1026];
    if (user)
        return getUserConfigFolder(buffer, sizeof buffer) ? configFolder(nullptr, buffer) : CString();
    // The first folder of the system-wide search list.
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const char* first = nullptr;
    if (dirs) {
        const std::size_t n = std::strcspn(dirs, ":");
        if (n < sizeof buffer) {
            std::memcpy(buffer, dirs, n);
            buffer[n] = 0;
            first = buffer;
        }
    }
    return configFolder(first, "/etc/xdg");
}

// --- UUID text

bool CSystem::parseUuid(const CString& text, std::uint8_t uuid[16])
{
    std::memset(uuid, 0, 16);
    if (text.length() < 36)
        return false;
    std::int32_t digit = 0;
    for (std::int32_t pos = 0; pos < 36; ++pos) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23)
            continue;
        const std::uint32_t c = text.charAt(pos);
        std::uint32_t value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else
            return false;
        uuid[digit / 2] |= std::uint8_t(digit % 2 == 0 ? value << 4 : value);
        ++digit;
    }
    return true;
}

// --- Messages to the user

void CSystem::displayNotice(const CString& title, const CString& message, std::uint32_t level)
{
    static const char* const levels[] = { "note", "caution", "plain" };
    logFormatted("[%s] %s: %s", levels[level < 3 ? level : 2], utf8Text(title.toUtf8()), utf8Text(message.toUtf8()));
}

bool CSystem::displayAlert(const CString& title, const CString& message, const CString&, const CString&)
{
    // Nobody can answer: take the alternate (usually the cautious) choice.
    displayNotice(title, message, 0);
    return false;
}

// --- Error consumers

void printErrorMessage(CError*& error)
{
    if (!error)
        return;
    const CStringArray& lines = error->getLines();
    if (lines.count() > 0 && !lines[0].isEmpty())
        printErrors(*error);
    destroyError(error);
    error = nullptr;
}

CString getErrorMessage(CError*& error)
{
    if (!error)
        return CString();
    CString text = joinErrors(*error);
    destroyError(error);
    error = nullptr;
    return text;
}

} // namespace zel
