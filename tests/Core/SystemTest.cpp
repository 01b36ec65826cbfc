/*
 * Tests the CSystem layer: bundle paths, path conversion and normalization, the preferences
 * folders, file and folder operations, folder listings, wildcard masks, UUID parsing, and the
 * routes for messages and errors. The program defines its own opendir and readdir, which take
 * precedence over the C library's, so tests can make a folder look missing or hide the type of
 * each entry. Tests turn these on through two namespace flags, and SystemFilesTest::TearDown turns
 * them off again. BundlePathTest saves the process-wide bundle globals, empties them, and restores
 * them afterwards. Small helpers turn a CString into UTF-8 bytes and build 32-bit strings code
 * point by code point.
 */
#include "support/AllocationFailure.h"
#include "support/EnvironmentGuard.h"
#include "support/LogCapture.h"
#include "support/TestFolder.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/StringArray.h"
#include "Core/System.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// --- System-call fixtures. This program's own definitions of opendir and readdir stand in
// front of the C library's for the code linked into it; unless a test asks otherwise they
// pass every call straight on.

namespace {

// Keys are stored without trailing slashes, because opendir strips them from the path before it
// looks the path up here.
std::set<std::string> unopenableFolders; // opendir reports these as missing
// Set by a test and cleared in SystemFilesTest::TearDown, so each later test again sees the types
// the file system reports.
bool hideEntryTypes = false;             // readdir reports every type as DT_UNKNOWN

template <typename F>
F nextSymbol(const char* name)
{
    // RTLD_NEXT finds the next definition after this program in the loader's search order, which
    // is the C library's own function that the overrides below hide.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

auto realOpendir()
{
    // A function-local static, so the lookup runs once, and C++ makes its initialization
    // thread-safe.
    static const auto real = nextSymbol<DIR* (*)(const char*)>("opendir");
    return real;
}

auto realReaddir()
{
    static const auto real = nextSymbol<dirent* (*)(DIR*)>("readdir");
    return real;
}

// Resolved at start-up too, not only at the first call: the first listing of a thread of a
// library being unloaded (the app data writer of the module test's library) would otherwise ask
// the loader for the symbol, and the loader's lock is held by the thread that unloads the
// library while it waits for that thread to end.
const bool listingResolvedAtStartUp = (realOpendir(), realReaddir(), true);

} // namespace

// Trailing slashes are stripped, but never the last character, so "/tmp/x//" is looked up as
// "/tmp/x" and "/" stays "/". Only paths listed in unopenableFolders fail, with errno set to
// ENOENT. Every other path goes to the real opendir unchanged.
extern "C" DIR* opendir(const char* path)
{
    const auto real = realOpendir();
    std::string key(path);
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    if (unopenableFolders.count(key)) {
        errno = ENOENT;
        return nullptr;
    }
    return real(path);
}

extern "C" dirent* readdir(DIR* folder)
{
    // The type is overwritten in the entry the real readdir returned, so the caller sees
    // DT_UNKNOWN for every entry and must find out types some other way.
    dirent* entry = realReaddir()(folder);
    if (entry && hideEntryTypes)
        entry->d_type = DT_UNKNOWN;
    return entry;
}

namespace zel {
namespace {

namespace fs = std::filesystem;

// The UTF-8 buffer holds a terminating NUL, and the size minus one drops it: "ab" gives three
// bytes and a two-character std::string.
std::string str(const CString& s)
{
    const CByteBuffer bytes = s.toUtf8();
    return std::string(reinterpret_cast<const char*>(bytes.getData()), bytes.getSize() - 1);
}

// A 32-bit string holding exactly the given code points.
CString wide(std::initializer_list<std::uint32_t> chars)
{
    // The string is sized first and then widened to 32-bit units, so the loop can write each code
    // point straight into data(). This works even for values that are not valid characters, such
    // as surrogates.
    CString s;
    s.resize(std::uint32_t(chars.size()), false);
    EXPECT_TRUE(s.widen(std::int32_t(chars.size())));
    auto* out = static_cast<std::uint32_t*>(s.data());
    for (std::uint32_t c : chars)
        *out++ = c;
    return s;
}

// Starts from the empty string that wide({}) has already widened, then resizes it and writes each
// char32_t as one 32-bit unit.
CString wide(std::u32string_view text)
{
    CString s = wide({});
    s.resize(std::uint32_t(text.size()), false);
    auto* out = static_cast<std::uint32_t*>(s.data());
    for (char32_t c : text)
        *out++ = std::uint32_t(c);
    return s;
}

// The same text as a 32-bit string.
CString widened(const char* text)
{
    std::u32string chars;
    // Each byte is read as unsigned and becomes the code point of the same value, so "\xE9"
    // becomes U+00E9. This is a byte-for-byte widening, not a UTF-8 decode.
    for (const char* p = text; *p; ++p)
        chars += char32_t(std::uint8_t(*p));
    return wide(std::u32string_view(chars));
}

// Builds a mask with the same byte-to-code-point mapping as widened. It ends in 0 like the 8-bit
// mask strings, because matchFileMask receives only the data() pointer.
std::vector<std::uint32_t> wideMask(const char* text)
{
    std::vector<std::uint32_t> mask;
    for (const char* p = text; *p; ++p)
        mask.push_back(std::uint8_t(*p));
    mask.push_back(0);
    return mask;
}

// An empty list gives an empty array, which the tests below treat as "no filter" for both include
// and exclude.
CStringArray masks(std::initializer_list<const char*> texts)
{
    CStringArray list;
    for (const char* text : texts)
        list.append(text);
    return list;
}

// A test folder, with the files and folders a test makes in it.
class TempFolder : public test::CTestFolder {
public:
    TempFolder() : test::CTestFolder("zel-system") {}

    // Shorthand for file(name), the full path of name inside the test folder.
    std::string operator/(std::string_view name) const { return file(name); }

    // Writes one byte, so the file exists and is not empty. makeFolder also creates any missing
    // parent folders.
    void makeFile(std::string_view name) const { std::ofstream(*this / name) << "x"; }
    void makeFolder(std::string_view name) const { fs::create_directories(*this / name); }
};

// Sets environment variables for one test and puts the old values back afterwards.
// --- The plug-in bundle

// The bundle globals are process-wide: each test starts them empty and restores them.
class BundlePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptying the folder matters: initBundlePath sets the folder only once, so a value left
        // from start-up would hide what the tests check.
        savedPath = bundlePath;
        savedFolder = bundleFolder;
        bundlePath = emptyString;
        bundleFolder = emptyString;
    }
    void TearDown() override
    {
        bundlePath = savedPath;
        bundleFolder = savedFolder;
        // hadBundleId starts true, so the build-info entry is put back only when removeBundleId
        // has taken it out.
        if (!hadBundleId)
            buildInfo[CString("_bundle-id")] = savedBundleId;
    }
    void removeBundleId()
    {
        // Keeps the value of "_bundle-id" for TearDown, then erases it so initBundlePath runs as
        // if the build had no bundle id.
        CBuildInfo::Node* node = buildInfo.find(CString("_bundle-id"));
        ASSERT_NE(node, nullptr);
        savedBundleId = node->value;
        buildInfo.erase(node);
        hadBundleId = false;
    }

    CString savedPath, savedFolder, savedBundleId;
    bool hadBundleId = true;
};

TEST_F(BundlePathTest, BundleFolderIsTheFolderHoldingTheBundle)
{
    // When the file sits in a Contents/<arch> folder of a bundle, the answer is the folder that
    // holds the bundle. The first case gives "/home/u/.vst3/" and a relative bundle gives "./".
    // Without a bundle folder above Contents, or with a folder other than Contents, the answer is
    // the file's own folder. A name with no slash gives an empty string.
    const struct {
        const char* file;
        const char* folder;
    } cases[] = {
        { "/home/u/.vst3/Plinkar.vst3/Contents/x86_64-linux/Plinkar.so", "/home/u/.vst3/" },
        { "Plinkar.vst3/Contents/x86_64-linux/Plinkar.so", "./" },
        { "/opt/tools/plinkar-tool", "/opt/tools/" }, // not in a bundle: the file's folder
        { "/Contents/x86_64-linux/Plinkar.so", "/Contents/x86_64-linux/" },
        { "/a/Other/x86_64-linux/Plinkar.so", "/a/Other/x86_64-linux/" },
        { "Plinkar.so", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(CSystem::getBundleFolderOf(c.file)), c.folder) << c.file;
}

TEST_F(BundlePathTest, FolderIsSetOnceAndPathFollowsTheLibrary)
{
    // The path is replaced on every call, but the folder is derived only on the first call; that
    // is why the second call, with "/q", still leaves "/p/".
    CSystem::initBundlePath(CString("/p/Plinkar.vst3/Contents/x86_64-linux/Plinkar.so"));
    EXPECT_EQ(str(bundlePath), "/p/Plinkar.vst3/Contents/x86_64-linux/Plinkar.so");
    EXPECT_EQ(str(bundleFolder), "/p/");

    CSystem::initBundlePath(CString("/q/Plinkar.vst3/Contents/x86_64-linux/Plinkar.so"));
    EXPECT_EQ(str(bundlePath), "/q/Plinkar.vst3/Contents/x86_64-linux/Plinkar.so");
    EXPECT_EQ(str(bundleFolder), "/p/");
}

TEST_F(BundlePathTest, WithoutBundleIdThePathStaysAndTheFolderIsStillDerived)
{
    // Without a bundle id, the new library path is ignored. The folder is still derived from the
    // path already stored: "/old/..." gives "/old/".
    removeBundleId();
    bundlePath = "/old/Plinkar.vst3/Contents/x86_64-linux/Plinkar.so";
    CSystem::initBundlePath(CString("/new/lib.so"));
    EXPECT_EQ(str(bundlePath), "/old/Plinkar.vst3/Contents/x86_64-linux/Plinkar.so");
    EXPECT_EQ(str(bundleFolder), "/old/");
}

TEST_F(BundlePathTest, PathWithoutSlashLeavesFolderEmpty)
{
    CSystem::initBundlePath(CString("Plinkar.so"));
    EXPECT_EQ(str(bundlePath), "Plinkar.so");
    EXPECT_TRUE(bundleFolder.isEmpty());
}

TEST_F(BundlePathTest, UnknownLibraryFileKeepsThePath)
{
    bundlePath = "/kept/lib.so";
    // An empty argument keeps the stored path, and the folder is still derived from it ("/kept/").
    CSystem::initBundlePath(CString());
    EXPECT_EQ(str(bundlePath), "/kept/lib.so");
    EXPECT_EQ(str(bundleFolder), "/kept/");
}

TEST_F(BundlePathTest, LibraryFileIsTheRunningProgram)
{
    // The framework is linked into this test program, so that is the file that holds it.
    const CString file = CSystem::getLibraryFile();
    ASSERT_FALSE(file.isEmpty());
    // fs::equivalent compares file identity, so a different spelling of the path to the running
    // binary, or a link to it, still matches.
    EXPECT_TRUE(fs::equivalent(str(file), "/proc/self/exe"));

    // With no argument, initBundlePath takes the file from getLibraryFile.
    CSystem::initBundlePath();
    EXPECT_EQ(str(bundlePath), str(file));
    EXPECT_EQ(str(bundleFolder), str(CSystem::getBundleFolderOf(file)));
}

// --- Paths

TEST(SystemPathTest, FileSystemPathIsUtf8WithForwardSlashes)
{
    // Backslashes become '/'. The 8-bit "\xE9" is read as U+00E9 and encoded as C3 A9. Surrogates
    // and values above 0x10FFFF are dropped from 32-bit input. An embedded 0 ends the path. The
    // 100-character case goes past the buffer's own room.
    const struct {
        CString path;
        std::string bytes; // without the terminating NUL
    } cases[] = {
        { CString("a\\b"), "a/b" },
        { CString(""), "" },
        { CString("\xE9"), "\xC3\xA9" },
        { wide(U"\\\u20AC"), "/\xE2\x82\xAC" },
        { wide(U"a\U0001F600b"), "a\xF0\x9F\x98\x80" "b" },
        { wide({ 'a', 0xD800, 'b', 0xDFFF, 0x110000, 0xFFFFFFFF, 'c' }), "abc" },
        { wide({ 'a', 0, 'b' }), "a" },
        { CString(std::string(100, 'x').c_str()), std::string(100, 'x') },
    };
    for (const auto& c : cases) {
        const CByteBuffer buffer = CSystem::toFileSystemPath(c.path);
        // The size counts the terminating NUL: "a/b" gives 4.
        ASSERT_EQ(buffer.getSize(), c.bytes.size() + 1) << c.bytes;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.getData()), c.bytes.size()), c.bytes);
        EXPECT_EQ(buffer.getData()[c.bytes.size()], 0);
    }
}

TEST(SystemPathTest, ShortPathsStayInTheBuffer)
{
    // 63 characters plus the NUL still fit in the buffer's own room, while 64 plus the NUL need
    // separate storage.
    EXPECT_TRUE(CSystem::toFileSystemPath(CString(std::string(63, 'p').c_str())).isInline());
    EXPECT_FALSE(CSystem::toFileSystemPath(CString(std::string(64, 'p').c_str())).isInline());
}

TEST(SystemPathTest, CurrentFolderEndsInSlash)
{
    const std::string folder = str(CSystem::getCurrentFolder());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::equivalent(folder, fs::current_path()));
}

TEST(SystemPathTest, FullPath)
{
    // getFullPath puts the current folder in front of relative paths. It collapses a "." or ".."
    // segment only when a separator follows it, and a ".." at the root is dropped, so "/../a"
    // gives "/a". A final "." or "..", and doubled separators, stay as written. Backslashes count
    // as separators and come out as '/'.
    const std::string cwd = str(CSystem::getCurrentFolder());
    const struct {
        const char* path;
        std::string full;
    } cases[] = {
        { "a/./b", cwd + "a/b" },
        { "/x/y/../z", "/x/z" },
        { "/../a", "/a" },
        { "/a/../../b", "/b" },
        { "\\x\\y", "/x/y" },
        { "", "" },
        { "/a/././b/./c", "/a/b/c" },
        { "/a/b/c/../../d", "/a/d" },
        { "/a/b/..", "/a/b/.." },   // a last ".." without '/' stays
        { "/a/b/.", "/a/b/." },
        { "/a//b", "/a//b" },       // doubled separators stay
        { "/a\\..\\b", "/b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(CSystem::getFullPath(CString(c.path))), c.full) << c.path;
}

TEST(SystemPathTest, FullPathKeepsWideCharacters)
{
    // 32-bit input stays 32-bit: "/€/../x/./€" gives "/x/€".
    const CString full = CSystem::getFullPath(wide(U"/\u20AC/../x/./\u20AC"));
    EXPECT_TRUE(full.isWide());
    EXPECT_EQ(str(full), "/x/\xE2\x82\xAC");
}

TEST(SystemPathTest, NormalizeFolderPath)
{
    // Results always begin with '/' unless the path has a drive prefix such as "c:", which gets a
    // slash after it. Doubled separators, including backslashes, collapse. The examples show
    // spaces disappearing (" a b/c d" gives "/ab/c d"). trailingSlash adds a final '/' when it is
    // missing. An empty or all-space path gives "/".
    const struct {
        const char* path;
        bool trailingSlash;
        const char* result;
    } cases[] = {
        { "", false, "/" },
        { "", true, "/" },
        { "c:", false, "c:/" },
        { "c:x", false, "c:/x" },
        { "c:/x", false, "c:/x" },
        { "c:\\x\\", false, "c:/x/" },
        { "a//b", false, "/a/b" },
        { " a b/c d", false, "/ab/c d" },
        { "/a", true, "/a/" },
        { "/a/", true, "/a/" },
        { "\\\\a\\\\b", false, "/a/b" },
        { "a", true, "/a/" },
        { "   ", false, "/" },
    };
    for (const auto& c : cases) {
        CString narrow(c.path);
        CSystem::normalizeFolderPath(narrow, c.trailingSlash);
        EXPECT_EQ(str(narrow), c.result) << '\'' << c.path << '\'';

        // The same case runs again on a 32-bit copy, which must give the same text.
        CString wideText = widened(c.path);
        CSystem::normalizeFolderPath(wideText, c.trailingSlash);
        EXPECT_EQ(str(wideText), c.result) << "32-bit '" << c.path << '\'';
    }
}

TEST(SystemPathTest, FileExtension)
{
    // The extension is everything after the last '.' in the whole path, lower-cased, even across a
    // '/': "A.B/c" gives "b/c". A path with no '.' or ending in '.' gives an empty extension.
    const struct {
        const char* path;
        const char* ext;
    } cases[] = {
        { "A.B/c", "b/c" }, { "name.CPF", "cpf" }, { "name", "" }, { "name.", "" }, { "/a.b/c.tar.GZ", "gz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(CSystem::getFileExt(CString(c.path))), c.ext) << c.path;
}

TEST(SystemPathTest, UserPreferencesFolder)
{
    // XDG_CONFIG_HOME is used only when it is absolute, and ends with a single '/'. Otherwise HOME
    // plus ".config/" is used, without doubling HOME's own trailing slash. With neither set, the
    // result is empty.
    const struct {
        const char* configHome; // null: unset
        const char* home;
        const char* folder;
    } cases[] = {
        { "/tmp/zel-config", "/home/u", "/tmp/zel-config/" },
        { "/tmp/zel-config//", "/home/u", "/tmp/zel-config/" },
        { "relative/config", "/home/u", "/home/u/.config/" }, // relative: invalid, ignored
        { "", "/home/u", "/home/u/.config/" },
        { nullptr, "/home/u/", "/home/u/.config/" },
        { nullptr, nullptr, "" },
        { "/", nullptr, "/" },
    };
    for (const auto& c : cases) {
        test::CEnvironmentGuard env;
        env.set("XDG_CONFIG_HOME", c.configHome);
        env.set("HOME", c.home);
        EXPECT_EQ(str(CSystem::getUserPreferencesFolder()), c.folder)
            << (c.configHome ? c.configHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
    }

    test::CEnvironmentGuard env;
    // A config home of 1101 characters, with HOME unset, gives an empty result rather than the
    // long folder.
    env.set("XDG_CONFIG_HOME", ("/" + std::string(1100, 'x')).c_str());
    env.set("HOME", nullptr);
    EXPECT_TRUE(CSystem::getUserPreferencesFolder().isEmpty());
}

TEST(SystemPathTest, LocalPreferencesFolder)
{
    const struct {
        const char* dirs;
        // Only the first entry of XDG_CONFIG_DIRS counts, and only if it is absolute. So "rel:/b"
        // falls back to "/etc/xdg/" rather than using "/b".
        const char* folder;
    } cases[] = {
        { nullptr, "/etc/xdg/" }, { "/a:/b", "/a/" }, { "/a/", "/a/" }, { "rel:/b", "/etc/xdg/" },
    };
    for (const auto& c : cases) {
        test::CEnvironmentGuard env;
        env.set("XDG_CONFIG_DIRS", c.dirs);
        EXPECT_EQ(str(CSystem::getLocalPreferencesFolder()), c.folder) << (c.dirs ? c.dirs : "(unset)");
    }
}

// --- Files and folders

class SystemFilesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Turns off the opendir and readdir fixtures, so later tests get the C library's behavior.
        unopenableFolders.clear();
        hideEntryTypes = false;
    }

    CString at(std::string_view name) const { return CString((tmp / name).c_str()); }

    TempFolder tmp;
};

TEST_F(SystemFilesTest, ExistenceTests)
{
    tmp.makeFile("file");
    tmp.makeFolder("folder");
    // An empty path counts as existing for both calls. fileExists is also true for folders, but
    // folderExists is false for plain files.
    EXPECT_TRUE(CSystem::fileExists(CString()));
    EXPECT_TRUE(CSystem::folderExists(CString()));
    EXPECT_TRUE(CSystem::fileExists(at("file")));
    EXPECT_TRUE(CSystem::fileExists(at("folder")));
    EXPECT_FALSE(CSystem::fileExists(at("missing")));
    EXPECT_TRUE(CSystem::folderExists(at("folder")));
    EXPECT_FALSE(CSystem::folderExists(at("file")));
    EXPECT_FALSE(CSystem::folderExists(at("missing")));
}

TEST_F(SystemFilesTest, FileTimes)
{
    tmp.makeFile("old");
    tmp.makeFile("new");
    const auto setTime = [&](const char* name, time_t seconds) {
        // Sets the access time to whole seconds and the modification time just under one second
        // later; getFileTime must report exactly the whole seconds.
        const timespec times[2] = { { seconds, 0 }, { seconds, 999999999 } };
        ASSERT_EQ(utimensat(AT_FDCWD, (tmp / name).c_str(), times, 0), 0);
    };
    setTime("old", 1000000);
    setTime("new", 2000000);

    std::int64_t seconds = -1;
    EXPECT_TRUE(CSystem::getFileTime(at("old"), seconds));
    EXPECT_EQ(seconds, 1000000);
    EXPECT_FALSE(CSystem::getFileTime(at("missing"), seconds));
    // A failed getFileTime leaves the output value untouched.
    EXPECT_EQ(seconds, 1000000); // untouched on failure

    // Equal times do not count as older. A missing file on either side makes the answer true.
    EXPECT_TRUE(CSystem::isFileOlder(at("old"), at("new")));
    EXPECT_FALSE(CSystem::isFileOlder(at("new"), at("old")));
    EXPECT_FALSE(CSystem::isFileOlder(at("old"), at("old")));
    EXPECT_TRUE(CSystem::isFileOlder(at("missing"), at("old")));
    EXPECT_TRUE(CSystem::isFileOlder(at("new"), at("missing")));
}

TEST_F(SystemFilesTest, CreateFolders)
{
    // An empty path fails. Backslashes and a trailing slash are accepted, existing folders count
    // as success, and doubled separators are skipped.
    EXPECT_FALSE(CSystem::createFolders(CString()));

    EXPECT_TRUE(CSystem::createFolders(at("a/b\\c/")));
    EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));
    EXPECT_TRUE(CSystem::createFolders(at("a/b/c")));
    EXPECT_TRUE(CSystem::createFolders(at("a//b/d")));
    EXPECT_TRUE(fs::is_directory(tmp / "a/b/d"));

    // A plain file in the way fails the walk; the folders made before it stay.
    tmp.makeFile("plain");
    EXPECT_FALSE(CSystem::createFolders(at("plain/sub")));
    // The walk makes "new", then passes through "..", then fails at "plain/sub"; so "new" stays
    // behind.
    EXPECT_FALSE(CSystem::createFolders(at("new/../plain/sub")));
    EXPECT_TRUE(fs::is_directory(tmp / "new"));
    EXPECT_FALSE(fs::exists(tmp / "plain/sub"));
}

// Each allocation failing in turn: the walk answers false with ENOMEM and makes nothing, neither
// the folders asked for nor any at a path cut short; once memory is back it makes them.
TEST_F(SystemFilesTest, CreateFoldersWithoutMemoryMakesNothingAndSaysSo)
{
    // Long enough that its bytes do not fit in a buffer's own room.
    const std::string name = "deep/er/" + std::string(100, 'f');
    const CString path = at(name);
    // A path cut short would be made relative to the working folder.
    const fs::path working = tmp / "working";
    fs::create_directories(working);
    const fs::path before = fs::current_path();
    fs::current_path(working);
    // One uninterrupted call counts the allocations. Its folders are then removed, so every
    // failing run starts from the same tree.
    const std::uint64_t count = test::allocationsOf([&] { CSystem::createFolders(path); });
    ASSERT_GT(count, 0u);
    fs::remove_all(tmp / "deep");
    for (const std::uint64_t n : test::failingAllocations(count)) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        bool made;
        int failure;
        {
            test::CAllocationFailure failing(n, true);
            // errno is cleared first, so an ENOMEM read afterwards can only have come from this
            // call.
            errno = 0;
            made = CSystem::createFolders(path);
            failure = errno;
        }
        EXPECT_FALSE(made);
        EXPECT_EQ(failure, ENOMEM);
        EXPECT_FALSE(fs::exists(tmp / "deep"));
        EXPECT_TRUE(fs::is_empty(working));
        // Once the CAllocationFailure scope has ended, memory is back and the same call must
        // succeed.
        EXPECT_TRUE(CSystem::createFolders(path));
        EXPECT_TRUE(fs::is_directory(tmp / name));
        fs::remove_all(tmp / "deep");
    }
    fs::current_path(before);
}

TEST_F(SystemFilesTest, CreateFoldersTakesAFolderMadeMeanwhileAsSuccess)
{
    // Another process makes "a/b" between the existence test and mkdir: the walk must go
    // on, or two hosts starting at once would lose their settings folder.
    tmp.makeFolder("a/b");
    // opendir now reports "a/b" as missing while mkdir still finds it, just as if another process
    // had made it in between.
    unopenableFolders.insert(tmp / "a/b");
    EXPECT_TRUE(CSystem::createFolders(at("a/b/c")));
    EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));

    // A plain file of that name stays a failure.
    tmp.makeFile("file");
    // Here mkdir also fails, but the name belongs to a plain file, so the walk must still fail.
    unopenableFolders.insert(tmp / "file");
    EXPECT_FALSE(CSystem::createFolders(at("file/c")));
}

TEST_F(SystemFilesTest, RemoveAndRename)
{
    tmp.makeFile("f");
    tmp.makeFolder("empty");
    tmp.makeFolder("full/x");

    // A rename from a missing source fails. Removing the same file twice fails the second time.
    // removeFolder refuses a folder that is not empty and leaves its contents in place.
    EXPECT_TRUE(CSystem::renameFile(at("f"), at("g")));
    EXPECT_FALSE(fs::exists(tmp / "f"));
    EXPECT_FALSE(CSystem::renameFile(at("f"), at("h")));

    EXPECT_TRUE(CSystem::removeFile(at("g")));
    EXPECT_FALSE(CSystem::removeFile(at("g")));
    EXPECT_TRUE(CSystem::removeFolder(at("empty")));
    EXPECT_FALSE(CSystem::removeFolder(at("full")));
    EXPECT_TRUE(fs::exists(tmp / "full/x"));
}

// --- Folder listings

class CollectFilesTest : public SystemFilesTest {
protected:
    void SetUp() override
    {
        // The tree has two .cpf files at the top that differ in case, a text file, a hidden file,
        // nested .cpf files in sub and sub/deep, a hidden folder, and a hidden file in sub.
        for (const char* file : { "a.cpf", "B.CPF", "notes.txt", ".hidden", "sub/c.cpf", "sub/deep/d.cpf",
                                  ".hsub/e.cpf", "sub/.f.cpf" }) {
            // For files at the top level, parent_path is empty, so makeFolder targets the test
            // folder itself, which already exists.
            tmp.makeFolder(fs::path(file).parent_path().string());
            tmp.makeFile(file);
        }
        // The link points at "sub", so the tests can check that a link is never descended into.
        fs::create_symlink(tmp / "sub", tmp / "link");
    }

    // The listing as "relative path" or "relative path/" for folders, by full path order.
    std::vector<std::string> list(const CFileMap& map) const
    {
        std::vector<std::string> out;
        const std::string prefix = tmp.path() + "/";
        for (CFileMap::Node* node = map.first(); node; node = node->next()) {
            std::string key = str(node->key);
            // Keys are full paths; the test folder's prefix is checked, then cut off. Each entry's
            // name must be the last part of its key, and map order puts "B.CPF" before "a.cpf".
            EXPECT_EQ(key.compare(0, prefix.size(), prefix), 0) << key;
            key.erase(0, prefix.size());
            EXPECT_EQ(str(node->value.name), fs::path(key).filename().string());
            out.push_back(key + (node->value.isFolder ? "/" : ""));
        }
        return out;
    }

    std::vector<std::string> collect(bool recursive, bool addFolders, std::initializer_list<const char*> include,
                                     std::initializer_list<const char*> exclude)
    {
        CFileMap map;
        CError* error = CSystem::collectFiles(CString(tmp.path().c_str()), recursive, addFolders, map,
                                              masks(include), masks(exclude));
        // A non-null error fails the test, and its message is printed to show why.
        EXPECT_EQ(error, nullptr) << str(getErrorMessage(error));
        return list(map);
    }

    using Names = std::vector<std::string>;
};

TEST_F(CollectFilesTest, ListsByMasks)
{
    // A link counts as a file, whatever it points at.
    EXPECT_EQ(collect(false, true, {}, {}), (Names { "B.CPF", "a.cpf", "link", "notes.txt" }));
    EXPECT_EQ(collect(false, false, { "*.cpf" }, {}), (Names { "B.CPF", "a.cpf" }));
    EXPECT_EQ(collect(false, false, { "*.cpf", "*.txt" }, { "b*" }), (Names { "a.cpf", "notes.txt" }));
    EXPECT_EQ(collect(false, false, { "*.CPF" }, {}), Names {});
}

TEST_F(CollectFilesTest, RecursiveListing)
{
    // Recursion enters sub and sub/deep but skips ".hsub", "sub/.f.cpf", and the link.
    EXPECT_EQ(collect(true, false, { "*.cpf" }, {}), (Names { "B.CPF", "a.cpf", "sub/c.cpf", "sub/deep/d.cpf" }));
    // Folders are added unfiltered by the masks.
    EXPECT_EQ(collect(true, true, { "*.cpf" }, {}),
              (Names { "B.CPF", "a.cpf", "sub/", "sub/c.cpf", "sub/deep/", "sub/deep/d.cpf" }));
}

TEST_F(CollectFilesTest, EntriesWithoutReportedTypeAreExamined)
{
    // Some file systems leave the type of every entry unknown: the listing must not differ.
    const Names expected = collect(true, true, {}, {});
    hideEntryTypes = true;
    EXPECT_EQ(collect(true, true, {}, {}), expected);
    EXPECT_EQ(expected.size(), 8u);
}

TEST_F(CollectFilesTest, KeepsEarlierEntriesAndTheGivenSeparator)
{
    CFileMap map;
    map.findOrInsert(CString("earlier"))->value.name = "earlier";
    const CStringArray none {};
    // Earlier map entries stay. Keys follow the separator given in the folder text, so the two
    // calls add different keys for the same c.cpf, which makes three entries in all.
    ASSERT_EQ(CSystem::collectFiles(CString((tmp.path() + "/sub/").c_str()), false, false, map, none, none), nullptr);
    ASSERT_EQ(CSystem::collectFiles(CString((tmp.path() + "\\sub\\").c_str()), false, false, map, none, none),
              nullptr);
    ASSERT_EQ(map.count(), 3);
    EXPECT_NE(map.find(CString("earlier")), nullptr);
    EXPECT_NE(map.find(CString((tmp.path() + "/sub/c.cpf").c_str())), nullptr);
    EXPECT_NE(map.find(CString((tmp.path() + "\\sub\\c.cpf").c_str())), nullptr);
}

TEST_F(CollectFilesTest, EmptyFolderMeansTheWorkingFolder)
{
    const fs::path before = fs::current_path();
    fs::current_path(tmp / "sub");
    CFileMap map;
    const CStringArray none {};
    // An empty folder lists the working folder, with keys that start with "./".
    CError* error = CSystem::collectFiles(CString(), false, false, map, none, none);
    fs::current_path(before);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(map.count(), 1);
    EXPECT_EQ(str(map.first()->key), "./c.cpf");
}

TEST_F(CollectFilesTest, FolderThatCannotBeOpened)
{
    CFileMap map;
    const CStringArray none {};
    CError* error = CSystem::collectFiles(at("missing"), true, true, map, none, none);
    ASSERT_NE(error, nullptr);
    // There are two lines: the message and the place it was raised. Nothing is collected.
    ASSERT_EQ(error->getLines().count(), 2);
    EXPECT_EQ(str(error->getLines()[0]), "Folder '" + tmp.path() + "/missing/' cannot be opened");
    EXPECT_EQ(map.count(), 0);
    destroyError(error);
}

TEST_F(CollectFilesTest, SubFolderErrorEndsTheListingWithOneLocationPerLevel)
{
    // The failure sits two levels below the start, so the error gets one extra location line per
    // level it passes back up through.
    unopenableFolders.insert(tmp / "sub/deep");
    CFileMap map;
    const CStringArray none {};
    CError* error = CSystem::collectFiles(CString(tmp.path().c_str()), true, true, map, none, none);
    ASSERT_NE(error, nullptr);
    const CStringArray& lines = error->getLines();
    ASSERT_EQ(lines.count(), 4); // message, where it was found, then the two levels above
    EXPECT_EQ(str(lines[0]), "Folder '" + tmp.path() + "/sub/deep/' cannot be opened");
    for (std::int32_t i = 1; i < 4; ++i)
        EXPECT_EQ(str(lines[i]).rfind(" )"), lines[i].length() - 2) << str(lines[i]);
    destroyError(error);
    // The sub/deep entry was added before the descent failed, and it is kept.
    EXPECT_NE(map.find(CString((tmp.path() + "/sub/deep").c_str())), nullptr); // collected entries stay
}

// --- Wildcard masks

TEST(WildcardTest, MatchesInEveryWidthCombination)
{
    // '*' matches any run of characters, including none, and '?' matches exactly one. pos is the
    // index in the name where matching starts: at the end of "abc", "" and "**" match but "?" does
    // not. Matching is case-sensitive. Each case runs with 8-bit and 32-bit names against 8-bit
    // and 32-bit masks.
    const struct {
        const char* name;
        const char* mask;
        std::int32_t pos;
        bool match;
    } cases[] = {
        { "", "*", 0, true },
        { "abc", "*", 0, true },
        { "", "", 0, true },
        { "a", "", 0, false },
        { "abc", "a?c", 0, true },
        { "ac", "a?c", 0, false },
        { "x.cpf", "*.cpf", 0, true },
        { ".cpf", "*.cpf", 0, true },
        { "x.cpf.bak", "*.cpf", 0, false },
        { "abx", "**x", 0, true },
        { "ab", "**x", 0, false },
        { "", "*?", 0, false },
        { "a", "*?", 0, true },
        { "abc", "*?c", 0, true },
        { "abc", "**", 3, true },
        { "abc", "", 3, true },
        { "abc", "?", 3, false },
        { "abc", "*c", 3, false },
        { "abc", "c", 2, true },
        { "abc", "bc", 1, true },
        { "ABC", "abc", 0, false },
        { "aXbYc", "a*b*c", 0, true },
        { "aXbY", "a*b*c", 0, false },
        { "abcabd", "*ab?", 0, true },
        { "mississippi", "m*iss*ppi", 0, true },
        { "50%", "*%", 0, true },
        { "50", "*%", 0, false },
    };
    for (const auto& c : cases) {
        const CString narrowName(c.name);
        const CString wideName = widened(c.name);
        const std::vector<std::uint32_t> mask32 = wideMask(c.mask);
        for (const CString* name : { &narrowName, &wideName }) {
            const char* width = name->isWide() ? "32-bit name" : "8-bit name";
            EXPECT_EQ(CSystem::matchFileMask(*name, c.mask, c.pos), c.match) << c.name << " ~ " << c.mask << ", " << width;
            EXPECT_EQ(CSystem::matchFileMask(*name, mask32.data(), c.pos), c.match)
                << c.name << " ~ " << c.mask << ", " << width << ", 32-bit mask";
        }
    }
}

TEST(WildcardTest, ComparesCodeValuesAcrossWidths)
{
    // Whole code values are compared, so U+00AC does not match a mask unit of U+20AC. 8-bit text
    // is read as code values of the same number, so "\xE9" matches 0xE9 in every width.
    const std::uint32_t euroMask[] = { 0x20AC, '?', 0 };
    EXPECT_TRUE(CSystem::matchFileMask(wide(U"\u20ACx"), euroMask));
    EXPECT_TRUE(CSystem::matchFileMask(wide(U"\u20ACx"), "?x"));
    EXPECT_FALSE(CSystem::matchFileMask(wide(U"\u00ACx"), euroMask)); // the low 8 bits alone do not match
    const std::uint32_t eAcute[] = { 0xE9, 0 };
    EXPECT_TRUE(CSystem::matchFileMask(CString("\xE9"), eAcute));
    EXPECT_TRUE(CSystem::matchFileMask(CString("\xE9"), "\xE9"));
    EXPECT_TRUE(CSystem::matchFileMask(CString("\xE9"), widened("\xE9")));
}

TEST(WildcardTest, MaskLists)
{
    // An empty include list lets every name pass; otherwise one include mask must match, and any
    // matching exclude mask rejects the name. Only the name is lower-cased, so masks with
    // upper-case letters never match letters.
    const struct {
        const char* name;
        std::initializer_list<const char*> include, exclude;
        bool pass;
    } cases[] = {
        { "x.cpf", {}, {}, true },
        { "x.cpf", { "*.cpf" }, { "x*" }, false },
        { "x.cpf", { "*.txt" }, {}, false },
        { "x.cpf", { "*.txt", "*.cpf" }, {}, true },
        { "x.cpf", { "*.CPF" }, {}, false },
        { "x.CPF", { "*.CPF" }, {}, false }, // the name is lower-cased, the mask is not
        { "X.CPF", { "x.cpf" }, {}, true },
        { "x.cpf", {}, { "*.txt" }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSystem::matchFileMasks(CString(c.name), masks(c.include), masks(c.exclude)), c.pass) << c.name;
}

// --- UUID text

TEST(UuidTest, Parse)
{
    const std::uint8_t expected[16] = { 0x12, 0xB0, 0xCB, 0xE9, 0x50, 0x04, 0x49, 0x6D,
                                        0x8C, 0x17, 0x28, 0xBC, 0x09, 0xE1, 0x3A, 0x0A };
    // Upper- and lower-case digits both parse. The characters at the four separator positions are
    // skipped whatever they are, and text after the 36th character is ignored.
    for (const char* text : { "12B0CBE9-5004-496D-8C17-28BC09E13A0A", "12b0cbe9-5004-496d-8c17-28bc09e13a0a",
                              "12B0CBE9x5004_496D 8C17\x01" "28BC09E13A0A", "12B0CBE9-5004-496D-8C17-28BC09E13A0A}trailing" }) {
        std::uint8_t uuid[16];
        EXPECT_TRUE(CSystem::parseUuid(CString(text), uuid)) << text;
        EXPECT_EQ(std::memcmp(uuid, expected, 16), 0) << text;
    }
    std::uint8_t uuid[16];
    EXPECT_TRUE(CSystem::parseUuid(widened("12B0CBE9-5004-496D-8C17-28BC09E13A0A"), uuid));
    EXPECT_EQ(std::memcmp(uuid, expected, 16), 0);
}

TEST(UuidTest, Rejects)
{
    const std::uint8_t zeros[16] = {};
    std::uint8_t uuid[16];
    std::memset(uuid, 0xFF, 16);
    // A text that is too short is rejected before any digit is read, and all 16 bytes are zeroed.
    EXPECT_FALSE(CSystem::parseUuid(CString("12B0CBE9-5004-496D-8C17-28BC09E13A0"), uuid)); // 35 characters
    EXPECT_EQ(std::memcmp(uuid, zeros, 16), 0);

    // The bytes before a bad digit stay filled, the rest are zero.
    EXPECT_FALSE(CSystem::parseUuid(CString("12B0CBE9-5G04-496D-8C17-28BC09E13A0A"), uuid));
    const std::uint8_t partial[16] = { 0x12, 0xB0, 0xCB, 0xE9, 0x50 };
    EXPECT_EQ(std::memcmp(uuid, partial, 16), 0);

    // U+0660 is an Arabic-Indic digit, not a hex digit, so even a 32-bit string with it fails.
    EXPECT_FALSE(CSystem::parseUuid(wide(U"12B0CBE9-5004-496D-8C17-28BC09E13A0\u0660"), uuid));
}

// --- Messages and error consumers

TEST(SystemMessageTest, NoticesAndAlertsGoToTheLog)
{
    // CLogCapture records log lines. A notice with level 1 is logged as "[caution]" with its text
    // in UTF-8. An alert is logged as "[note]" with its title and text but no button labels, and
    // it returns false.
    test::CLogCapture log;
    CSystem::displayNotice(CString("Title"), wide(U"caf\u00E9 \u20AC"), 1);
    EXPECT_FALSE(CSystem::displayAlert(CString("Delete"), CString("Really?"), CString("Yes"), CString("No")));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "[caution] Title: caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(log.lines()[1], "[note] Delete: Really?");
}

TEST(SystemMessageTest, ErrorConsumers)
{
    CError* none = nullptr;
    // A null error gives an empty message, and printing it does nothing.
    EXPECT_TRUE(getErrorMessage(none).isEmpty());
    printErrorMessage(none);

    // The leading "@zelstr_X_y " is dropped from the message and %1 is replaced by "x". The second
    // call adds a location with " // root" after it. getErrorMessage consumes the error and leaves
    // the pointer null.
    CError* error = addError(nullptr, CString("f.cpp"), 7, emptyString, CString("@zelstr_X_y Bad %1"), CString("x"));
    error = addError(error, CString("g.cpp"), 9, CString("root"));
    EXPECT_EQ(str(getErrorMessage(error)), "Bad x\nf.cpp( 7 )\ng.cpp( 9 ) // root\n");
    EXPECT_EQ(error, nullptr);

    error = addError(nullptr, CString("f.cpp"), 7, emptyString, CString("Bad"));
    testing::internal::CaptureStdout();
    printErrorMessage(error);
    // Printing writes a blank line, the message, and each location to stdout, then frees the error
    // and nulls the pointer.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nBad\nf.cpp( 7 )\n");
    EXPECT_EQ(error, nullptr);

    // An error without a message prints nothing but is freed all the same.
    error = addError(nullptr, CString("f.cpp"), 7);
    testing::internal::CaptureStdout();
    printErrorMessage(error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(error, nullptr);
}

} // namespace
} // namespace zel
