// App data stores in a temporary settings tree: where blocks are written and read from, the
// bytes of a written file, the cache, damaged files, refused writes, listeners and string
// records.
#include "support/AllocationFailure.h"
#include "support/Conversions.h"
#include "support/EnvironmentGuard.h"
#include "support/FileRefusal.h"
#include "support/LargeBlockLimit.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"
#include "support/TestFolder.h"
#include "support/Waiting.h"

#include "Core/AppData.h"
#include "Core/AppDataWriter.h"
#include "Core/FileLock.h"
#include "Core/Globals.h"
#include "Core/ResourceReader.h"
#include "Core/RunLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

namespace zeltest {
extern const zel::CResourceRecord appDataResources[];
}

using namespace zel;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

using test::Bytes;
using test::bytesOf;
using test::entryCountOf;
using test::u32At;

void putU32(Bytes& bytes, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes.push_back(std::uint8_t(value >> (8 * k)));
}

// A tagged block made with zlib itself: tag, size, Adler-32 of the size bytes, zlib stream.
Bytes zlibBlock(const char* tag, const Bytes& raw)
{
    Bytes block(tag, tag + 4);
    putU32(block, std::uint32_t(raw.size()));
    putU32(block, std::uint32_t(adler32(1, block.data() + 4, 4)));
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 5), Z_OK);
    block.insert(block.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedSize));
    return block;
}

// A string record: u32 byte count and the bytes.
Bytes stringRecord(const std::string& text)
{
    Bytes record(4 + text.size());
    for (std::size_t k = 0; k < 4; ++k)
        record[k] = std::uint8_t(text.size() >> (8 * k));
    std::copy(text.begin(), text.end(), record.begin() + 4);
    return record;
}

Bytes fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putFile(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

CByteBuffer bufferOf(const std::string& text)
{
    CByteBuffer buffer;
    buffer.assign(text.data(), std::uint32_t(text.size()));
    return buffer;
}

std::string textOf(const CByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getSize());
}

std::string readStored(CAppData& store, const char* name, std::uint32_t tag, bool reload = false)
{
    CByteBuffer out;
    store.readData(name, out, tag, kMaxStreamBlock, reload);
    return textOf(out);
}

// A list as the store keeps it: a u32 count, then the items (string records here).
std::string listText(const std::vector<std::string>& items)
{
    Bytes bytes;
    putU32(bytes, std::uint32_t(items.size()));
    for (const std::string& item : items) {
        const Bytes record = stringRecord(item);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> itemsOf(const std::string& list)
{
    const Bytes bytes(list.begin(), list.end());
    std::vector<std::string> items;
    if (bytes.empty())
        return items;
    std::size_t at = 4;
    for (std::uint32_t i = 0, n = u32At(bytes, 0); i < n; ++i) {
        if (at + 4 > bytes.size() || at + 4 + u32At(bytes, at) > bytes.size()) {
            ADD_FAILURE() << "a list cut short after " << i << " of " << n << " items";
            break;
        }
        items.emplace_back(list, at + 4, u32At(bytes, at));
        at += 4 + u32At(bytes, at);
    }
    EXPECT_EQ(at, bytes.size()) << "bytes after the list's items";
    return items;
}

// A change that appends an item (a string record) to a list, as the preset manager adds a bank,
// or takes the item out. The list it makes comes from the framework's allocator, so that tests
// can make it run out; items are appended even when the list holds them already, so that a
// change made twice shows.
class CListItemChange final : public CAppDataChange {
public:
    explicit CListItemChange(std::string item, bool remove = false) : item(std::move(item)), remove(remove) {}

    EResult apply(CByteBuffer& record) override
    {
        std::vector<std::string> items = itemsOf(textOf(record));
        if (remove) {
            const auto at = std::find(items.begin(), items.end(), item);
            if (at == items.end())
                return EResult::kUnchanged;
            items.erase(at);
        } else {
            items.push_back(item);
        }
        const std::string text = listText(items);
        CByteBuffer list;
        if (!list.assign(text.data(), std::uint32_t(text.size())))
            return EResult::kNoMemory;
        record = std::move(list);
        return EResult::kChanged;
    }
    CAppDataChange* clone() const override { return new CListItemChange(item, remove); }

private:
    std::string item;
    bool remove;
};

CAppData::EChanged addItem(CAppData& store, const char* name, const std::string& item, const void* originator = nullptr)
{
    CListItemChange change(item);
    return store.changeData(name, kAppDataList, kMaxStreamBlock, change, originator).changed;
}

std::vector<std::string> storedItems(CAppData& store, const char* name, bool reload = false)
{
    return itemsOf(readStored(store, name, kAppDataList, reload));
}

// Where keepDamagedFile moved a list's file, empty when it did not.
std::string keptAside(CAppData& store, const char* name)
{
    return store.keepDamagedFile(name, kAppDataList, kMaxStreamBlock).toNarrow().text();
}

struct CCall {
    const void* sender;
    std::int64_t key;
    bool operator==(const CCall&) const = default;
};

class CRecordingListener : public CAppDataListener<int> {
public:
    ~CRecordingListener() override { setNotifier(nullptr); }

    void update(const CUpdateMessage* message) override
    {
        calls.push_back({ message->sender, message->key });
        if (onUpdate)
            onUpdate();
    }

    std::vector<CCall> calls;
    std::function<void()> onUpdate;
};

// Reads the list at every announcement, as a window does on its own thread: each announcement
// posts one read, which the test runs as the window's run loop would, with the reads that they
// post in turn.
class CReadingListener : public CAppDataListener<int> {
public:
    CReadingListener(CAppData& store, const char* name) : store(store), name(name) { setStore(&store, this->name); }
    ~CReadingListener() override { setNotifier(nullptr); }

    void update(const CUpdateMessage*) override
    {
        ++posted;
        ++heard;
    }
    // The reads made, up to a limit that a loop would reach.
    int pump()
    {
        int reads = 0;
        for (; posted > 0 && reads < 1000; ++reads) {
            --posted;
            CByteBuffer seen;
            store.readData(name, seen, kAppDataList, kMaxStreamBlock, false);
        }
        return reads;
    }

    int heard = 0;

private:
    CAppData& store;
    CString name;
    int posted = 0;
};

// A folder of its own on a file system in memory where the machine has one, else in the test's
// temporary tree.
fs::path memoryFolder()
{
    static const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path(test::makeRunFolder("zel-appdata", "/dev/shm/"))
                                                                : fs::path(test::makeTestFolder("zel-appdata-memory"));
    static int made = 0;
    return base / std::to_string(++made);
}

// Points the user's configuration folder and the bundle folder into a temporary tree.
class AppDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerResources(zeltest::appDataResources); }

    void SetUp() override
    {
        root = zel::test::makeTestFolder("zel-appdata");
        setPreferences(root / "config");
        environment.set("HOME", (root / "home").string());
        fs::create_directories(bundle());
        savedBundleFolder = bundleFolder;
        bundleFolder = CString((bundle().string() + "/").c_str());
    }

    void TearDown() override
    {
        bundleFolder = savedBundleFolder;
        environment.restore();
        fs::remove_all(root);
    }

    void setPreferences(const fs::path& folder)
    {
        preferences = folder;
        environment.set("XDG_CONFIG_HOME", folder.string());
    }

    fs::path bundle() const { return root / "bundle"; }
    fs::path localPreferences() const { return preferences / "Zelmora" / "Audio Plug-Ins" / "Plinkar"; }
    fs::path localSettings() const { return bundle() / "Zelmora Settings" / "Audio Plug-Ins" / "Plinkar"; }

    static CAppDataLocal makeLocal() { return CAppDataLocal("Zelmora", "Audio Plug-Ins", "Plinkar"); }

    fs::path root;
    fs::path preferences;

private:
    test::CEnvironmentGuard environment;
    CString savedBundleFolder;
};

TEST_F(AppDataTest, WrittenFileIsOneTaggedZlibBlockReplacedWhole)
{
    CAppDataLocal store("Zelmora", "Audio Plug-Ins", "Plinkar");
    std::string raw;
    for (int i = 0; i < 300; ++i)
        raw += char('a' + i % 7);
    store.writeData("ccmap", bufferOf(raw), nullptr, kAppDataRaw);
    store.flush();

    const fs::path path = localPreferences() / "ccmap";
    const Bytes file = fileBytes(path);
    ASSERT_GT(file.size(), 12u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "adat");
    EXPECT_EQ(u32At(file, 4), 300u);
    EXPECT_EQ(u32At(file, 8), adler32(1, file.data() + 4, 4));
    Bytes inflated(300);
    uLongf inflatedSize = 300;
    uLong streamSize = uLong(file.size() - 12);
    ASSERT_EQ(uncompress2(inflated.data(), &inflatedSize, file.data() + 12, &streamSize), Z_OK);
    EXPECT_EQ(std::string(inflated.begin(), inflated.end()), raw);
    EXPECT_EQ(streamSize, file.size() - 12) << "nothing follows the zlib stream";

    // A later write replaces the file as a whole and leaves nothing else in the folder.
    store.writeData("ccmap", bufferOf("short"), nullptr, kAppDataRaw);
    store.flush();
    EXPECT_EQ(fileBytes(path), zlibBlock("adat", bytesOf("short")));
    EXPECT_EQ(entryCountOf(localPreferences()), 1u);
}

TEST_F(AppDataTest, SettingsFolderBesideTheBundleTakesTheWritesAndPreferencesAreReadSecond)
{
    fs::create_directories(bundle() / "Zelmora Settings");
    putFile(localPreferences() / "b", zlibBlock("adat", bytesOf("b from preferences")));
    putFile(localPreferences() / "c", zlibBlock("adat", bytesOf("c from preferences")));
    putFile(bundle() / "Plinkar" / "c", zlibBlock("adat", bytesOf("c from the product folder")));
    putFile(bundle() / "Plinkar" / "d", zlibBlock("adat", bytesOf("d from the product folder")));

    CAppDataLocal local = makeLocal();
    local.writeData("a", bufferOf("written"), nullptr, kAppDataRaw);
    local.flush();
    EXPECT_EQ(fileBytes(localSettings() / "a"), zlibBlock("adat", bytesOf("written")));
    EXPECT_FALSE(fs::exists(localPreferences() / "a"));
    EXPECT_EQ(readStored(local, "b", kAppDataRaw), "b from preferences");
    EXPECT_EQ(readStored(local, "c", kAppDataRaw), "c from preferences");
    EXPECT_EQ(readStored(local, "d", kAppDataRaw), "d from the product folder");
    EXPECT_EQ(readAppDataString(local, "uicolor-name", "none"), "Gray");

    CAppDataGlobal global("Zelmora", "Audio Plug-Ins");
    global.writeData("g", bufferOf("global"), nullptr, kAppDataRaw);
    global.flush();
    EXPECT_TRUE(fs::exists(bundle() / "Zelmora Settings" / "g"));
    CAppDataGroup group("Zelmora", "Audio Plug-Ins");
    group.writeData("p", bufferOf("group"), nullptr, kAppDataRaw);
    group.flush();
    EXPECT_TRUE(fs::exists(bundle() / "Zelmora Settings" / "Audio Plug-Ins" / "p"));
}

TEST_F(AppDataTest, WithoutSettingsFolderPreferencesAndEmbeddedDefaultsServe)
{
    CAppDataGlobal global("Zelmora", "Audio Plug-Ins");
    EXPECT_EQ(readStored(global, "uicolor-presets", kAppDataList), listText({ "embedded scheme 1", "embedded scheme 2" }));
    global.writeData("x", bufferOf("x"), nullptr, kAppDataRaw);
    global.flush();
    EXPECT_TRUE(fs::exists(preferences / "Zelmora" / "x"));

    // The group store has no embedded defaults.
    CAppDataGroup group("Zelmora", "Audio Plug-Ins");
    EXPECT_EQ(readStored(group, "uicolor-presets", kAppDataList), "");
}

TEST_F(AppDataTest, CacheAnswersUntilReloadAndOnlyForItsTag)
{
    CAppDataLocal store = makeLocal();
    const fs::path path = localPreferences() / "n";
    putFile(path, zlibBlock("adat", bytesOf("one")));
    EXPECT_EQ(readStored(store, "n", kAppDataRaw), "one");

    putFile(path, zlibBlock("adat", bytesOf("two")));
    EXPECT_EQ(readStored(store, "n", kAppDataRaw), "one");
    EXPECT_EQ(readStored(store, "n", kAppDataList), "");
    EXPECT_EQ(readStored(store, "n", kAppDataRaw, true), "two");

    fs::remove(path);
    EXPECT_EQ(readStored(store, "n", kAppDataRaw, true), "two") << "a failed reload keeps the session's block";

    putFile(path, zlibBlock("alst", bytesOf("list")));
    EXPECT_EQ(readStored(store, "n", kAppDataList, true), "list");
    EXPECT_EQ(readStored(store, "n", kAppDataList), "list");
    EXPECT_EQ(readStored(store, "n", kAppDataRaw, true), "") << "a cached block stands in only for its own tag";
}

TEST_F(AppDataTest, UnusableFilesFallBackToTheNextSourceAndTheEmbeddedDefault)
{
    const Bytes good = zlibBlock("dstr", stringRecord("Blue"));
    Bytes badCheck = good;
    badCheck[8] ^= 1;
    Bytes longerThanItsStream(good.begin(), good.begin() + 4);
    putU32(longerThanItsStream, 100);
    putU32(longerThanItsStream, std::uint32_t(adler32(1, longerThanItsStream.data() + 4, 4)));
    longerThanItsStream.insert(longerThanItsStream.end(), good.begin() + 12, good.end());
    Bytes garbage(good.begin(), good.begin() + 12);
    garbage.insert(garbage.end(), 20, 0xA5);
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        { "empty file", {} },
        { "short header", Bytes(good.begin(), good.begin() + 6) },
        { "cut stream", Bytes(good.begin(), good.begin() + 14) },
        { "bad check value", badCheck },
        { "other tag", zlibBlock("adat", stringRecord("Blue")) },
        { "garbage stream", garbage },
        { "size beyond the stream", longerThanItsStream },
    };
    fs::create_directories(bundle() / "Zelmora Settings");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putFile(localSettings() / "uicolor-name", c.file);
        fs::remove(localPreferences() / "uicolor-name");
        {
            test::CLogCapture log;
            CAppDataLocal store = makeLocal();
            EXPECT_EQ(readAppDataString(store, "uicolor-name", "none"), "Gray");
            EXPECT_TRUE(log.contains("The stored copy of the app data 'uicolor-name' in '"
                                     + (localSettings() / "uicolor-name").string()
                                     + "' is damaged; the plug-in does without it."));
        }
        putFile(localPreferences() / "uicolor-name", good);
        CAppDataLocal store = makeLocal();
        EXPECT_EQ(readAppDataString(store, "uicolor-name", "none"), "Blue");
    }
}

TEST_F(AppDataTest, DataIdsCountFromOneInTheOrderNamesAreMet)
{
    CAppDataGroup store("Zelmora", "Audio Plug-Ins");
    CByteBuffer out;
    EXPECT_EQ(store.getDataId("b"), 1);
    store.readData("a", out, kAppDataRaw, kMaxStreamBlock, false);
    store.writeData("A", bufferOf("x"), nullptr, kAppDataRaw);
    EXPECT_EQ(store.getDataId("a"), 2);
    EXPECT_EQ(store.getDataId("A"), 3);
    EXPECT_EQ(store.getDataId("b"), 1);
    EXPECT_EQ(store.getDataId("B"), 4);
}

// Listeners hear of a block on the thread that wrote it, before the write returns, and can
// read it back from there: the store's lock is no longer held.
TEST_F(AppDataTest, WritesReachTheListenersOfTheirNameOnTheWritingThread)
{
    CAppDataLocal store = makeLocal();
    CRecordingListener x1, x2, y;
    x1.setStore(&store, "x");
    x2.setStore(&store, "x");
    y.setStore(&store, "y");
    std::string seen;
    std::thread::id updater;
    x1.onUpdate = [&] {
        seen = readAppDataString(store, "x", "").text();
        updater = std::this_thread::get_id();
    };

    const int writer = 0;
    std::thread::id writingThread;
    std::vector<CCall> callsWhenWritten;
    std::thread([&] {
        writingThread = std::this_thread::get_id();
        writeAppDataString(store, "x", "hello", &writer);
        callsWhenWritten = x1.calls;
    }).join();
    const std::vector<CCall> expected { { &writer, store.getDataId("x") } };
    EXPECT_EQ(callsWhenWritten, expected);
    EXPECT_EQ(x2.calls, expected);
    EXPECT_TRUE(y.calls.empty());
    EXPECT_EQ(seen, "hello");
    EXPECT_EQ(updater, writingThread);
}

TEST_F(AppDataTest, AFolderThatCannotBeMadeStillChangesTheSessionAndIsNotTriedAgain)
{
    putFile(root / "blocker", bytesOf("a file where a folder should be"));
    setPreferences(root / "blocker" / "config");
    CAppDataLocal store = makeLocal();
    CRecordingListener listener;
    listener.setStore(&store, "x");

    test::CLogCapture log;
    writeAppDataString(store, "x", "one", nullptr);
    store.flush();
    EXPECT_TRUE(log.contains("could not be made: a part of '") && log.contains("is a file, not a folder"));
    EXPECT_TRUE(log.contains("Changes are kept for this session only."));
    EXPECT_EQ(readAppDataString(store, "x", ""), "one");

    // Once the folder could be made, this store still leaves the disk alone until reloaded.
    fs::remove(root / "blocker");
    writeAppDataString(store, "x", "two", nullptr);
    store.flush();
    EXPECT_FALSE(fs::exists(root / "blocker"));
    EXPECT_EQ(readAppDataString(store, "x", ""), "two");
    EXPECT_EQ(listener.calls.size(), 2u) << "the session's value changed each time";
}

TEST_F(AppDataTest, WithoutAnyFolderNothingIsLookedForInTheWorkingFolder)
{
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    bundleFolder = CString();
    const fs::path workingFolder = fs::current_path();
    fs::current_path(root);
    putFile(root / "x", zlibBlock("adat", bytesOf("stray file")));

    test::CLogCapture log;
    CAppDataLocal store = makeLocal();
    EXPECT_EQ(readStored(store, "x", kAppDataRaw), "");
    EXPECT_TRUE(log.contains("No folder is known for the app data of 'Zelmora/Audio Plug-Ins/Plinkar/'"));
    CRecordingListener listener;
    listener.setStore(&store, "x");
    store.writeData("x", bufferOf("kept"), nullptr, kAppDataRaw);
    store.flush();
    EXPECT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(readStored(store, "x", kAppDataRaw, true), "kept");
    EXPECT_EQ(fileBytes(root / "x"), zlibBlock("adat", bytesOf("stray file")));
    fs::current_path(workingFolder);
}

// Settings in a folder the user may not read fall back to their defaults, and the log says so
// once, in words, naming the folder to mend however many stores lie inside it. Run in a child
// process without privileges, which a privileged one ignores.
TEST_F(AppDataTest, AnUnreadableFolderIsToldOnceAndTheDefaultsServe)
{
    const fs::path settings = preferences / "Zelmora";
    putFile(localPreferences() / "x", zlibBlock("adat", bytesOf("stored")));
    putFile(settings / "x", zlibBlock("adat", bytesOf("stored")));
    ASSERT_EQ(chmod(settings.c_str(), 0), 0);
    // The child must reach the folder to be refused by the folder itself, not by the run's
    // private folders above it.
    for (fs::path above = settings.parent_path(); above != above.root_path(); above = above.parent_path())
        fs::permissions(above, fs::perms::others_exec, fs::perm_options::add);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        test::CLogCapture log;
        CAppDataGlobal global("Zelmora", "Audio Plug-Ins");
        CAppDataGroup group("Zelmora", "Audio Plug-Ins");
        CAppDataLocal local = makeLocal();
        bool defaults = true;
        for (CAppData* store : { static_cast<CAppData*>(&global), static_cast<CAppData*>(&group), static_cast<CAppData*>(&local) })
            defaults = defaults && readStored(*store, "x", kAppDataRaw).empty() && readStored(*store, "y", kAppDataRaw).empty();
        const bool toldOnce = log.count("The settings in '" + settings.string() + "/' cannot be read: no permission to "
                                        "read the folder '" + settings.string() + "/'") == 1
            && log.contains("The plug-in uses its defaults") && log.lines().size() == 1;
        if (!toldOnce)
            for (const std::string& line : log.lines())
                std::fprintf(stderr, "logged: %s\n", line.c_str());
        _exit(defaults ? (toldOnce ? 0 : 12) : 11);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(settings.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 10) << "the child could not give up its privileges";
    EXPECT_NE(WEXITSTATUS(status), 11) << "a stored value was read from a folder that cannot be read";
    EXPECT_NE(WEXITSTATUS(status), 12) << "the log did not say once why the defaults serve";
}

TEST_F(AppDataTest, AFileThatCannotBeWrittenIsLoggedAndStillChangesTheSession)
{
    const fs::path folder = preferences / "Zelmora";
    fs::create_directories(folder / "x"); // a folder stands where the file should go
    CAppDataGlobal store("Zelmora", "Audio Plug-Ins");
    CRecordingListener listener;
    listener.setStore(&store, "x");

    test::CLogCapture log;
    store.writeData("x", bufferOf("value"), nullptr, kAppDataRaw);
    store.flush();
    // What failed and what was done first, the cause after it.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().front(), "The plug-in could not store the app data 'x'; the stored copy stays as it was, and "
                                   "this session keeps the new value.");
    EXPECT_TRUE(log.contains("Unable to replace file"));
    EXPECT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(readStored(store, "x", kAppDataRaw), "value");
    EXPECT_TRUE(fs::is_directory(folder / "x"));
    EXPECT_EQ(entryCountOf(folder), 1u) << "no temporary left";
}

TEST_F(AppDataTest, EachDamagedFileIsKeptUnderItsOwnNameAndTheCopiesStayFew)
{
    const fs::path folder = localPreferences();
    CAppDataLocal store = makeLocal();
    const auto start = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Ten damages of one file, a minute apart: eight copies, then the oldest goes first.
    const char* const expected[] = { "banks.damaged", "banks.damaged-2", "banks.damaged-3", "banks.damaged-4",
        "banks.damaged-5", "banks.damaged-6", "banks.damaged-7", "banks.damaged-8", "banks.damaged",
        "banks.damaged-2" };
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        putFile(folder / "banks", bytesOf("damage " + std::to_string(i)));
        fs::last_write_time(folder / "banks", start + std::chrono::minutes(i));
        EXPECT_EQ(keptAside(store, "banks"), expected[i]);
        EXPECT_FALSE(fs::exists(folder / "banks"));
    }
    // The lock that keeps other processes' changes apart lies beside the copies.
    EXPECT_EQ(entryCountOf(folder), std::size_t(CAppData::kMaxDamagedCopies) + 1);
    EXPECT_TRUE(fs::exists(folder / CAppData::kLockFileName));
    EXPECT_EQ(fileBytes(folder / "banks.damaged"), bytesOf("damage 8"));
    EXPECT_EQ(fileBytes(folder / "banks.damaged-2"), bytesOf("damage 9"));
    EXPECT_EQ(fileBytes(folder / "banks.damaged-3"), bytesOf("damage 2"));

    // A good file stays where it is.
    putFile(folder / "banks", zlibBlock("alst", bytesOf("good")));
    EXPECT_EQ(keptAside(store, "banks"), "");
    EXPECT_TRUE(fs::exists(folder / "banks"));
}

TEST_F(AppDataTest, NamesThatCannotNameAFileStayInMemory)
{
    CAppDataLocal store = makeLocal();
    store.writeData("ok", bufferOf("on disk"), nullptr, kAppDataRaw);
    for (const char* name : { "../escape", "a/b", "..", ".", "", "a\\b", CAppData::kLockFileName }) {
        SCOPED_TRACE(name);
        CRecordingListener listener;
        listener.setStore(&store, name);
        test::CLogCapture log;
        store.writeData(name, bufferOf("kept"), nullptr, kAppDataRaw);
        store.flush();
        EXPECT_TRUE(log.contains("cannot name a file"));
        EXPECT_EQ(listener.calls.size(), 1u);
        EXPECT_EQ(readStored(store, name, kAppDataRaw, true), "kept");
    }
    // The one regular file in the whole tree is the good name's.
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    EXPECT_EQ(files, std::vector<fs::path> { localPreferences() / "ok" });
}

// The log names data as the product's table calls it, a family of names by its prefix, and
// what the table lacks by its name.
TEST_F(AppDataTest, LinesNameTheDataAsTheUserKnowsIt)
{
    static const CAppDataTitle titles[] = { { "banks", "the preset banks" }, { "winpos-*", "the place of a window" },
                                            { nullptr, nullptr } };
    setAppDataTitles(titles);
    const struct {
        std::string name, words;
    } cases[] = { { "banks", "the preset banks" },
                  { "winpos--preset-manager", "the place of a window" },
                  { "banks2", "the app data 'banks2'" },
                  { std::string(600, 'x'), "the app data '" + std::string(495, 'x') + "'" } };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(CAppDataTitleText(CString(c.name.c_str())).text()), c.words) << c.name.size();
    {
        test::CLogCapture log;
        CAppDataLocal store = makeLocal();
        store.writeData("a/b", bufferOf("kept"), nullptr, kAppDataRaw);
        store.writeData("winpos-/", bufferOf("kept"), nullptr, kAppDataRaw);
        EXPECT_EQ(log.lines(), (std::vector<std::string> {
                                   "The plug-in keeps the app data 'a/b' for this session only: its name cannot name a file.",
                                   "The plug-in keeps the place of a window for this session only: its name cannot name a "
                                   "file." }));
    }
    setAppDataTitles(nullptr);
}

// A drag of a setting writes the same name many times: the cache and the listeners follow every
// step at once, on the writing thread; the disk gets the last one, stored off that thread.
TEST_F(AppDataTest, ABurstOfWritesIsAnnouncedStepByStepAndStoredOffTheWritingThread)
{
    CAppDataLocal store = makeLocal();
    CRecordingListener listener;
    listener.setStore(&store, "drag");
    std::vector<std::string> heard;
    listener.onUpdate = [&] { heard.push_back(readAppDataString(store, "drag", "").text()); };
    const int writers[100] = {};
    std::vector<std::string> written;
    for (int i = 0; i < 100; ++i) {
        written.push_back(std::to_string(i));
        writeAppDataString(store, "drag", written.back().c_str(), &writers[i]);
    }
    EXPECT_EQ(heard, written);
    EXPECT_EQ(listener.calls.back(), (CCall { &writers[99], store.getDataId("drag") }));

    const fs::path path = localPreferences() / "drag";
    const Bytes last = zlibBlock("dstr", stringRecord("99"));
    EXPECT_TRUE(zel::test::pollUntil("the background writer to store the last step",
                                     [&] { return fileBytes(path) == last; }));
    EXPECT_EQ(listener.calls.size(), 100u) << "storing announces nothing more";
}

// A writer whose thread cannot start (a thread limit, no memory for a stack) refuses the
// store, which then writes its blocks at once; the log says so once, and the next write
// that can start the thread goes to it.
TEST_F(AppDataTest, AWriterThreadThatCannotStartLeavesTheWritesToTheStore)
{
    CAppDataLocal store = makeLocal();
    CAppDataWriter writer;
    test::CLogCapture log;
    {
        test::CThreadStartFailure failure(0, true);
        EXPECT_FALSE(writer.schedule(&store));
        EXPECT_FALSE(writer.schedule(&store));
    }
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("writer thread cannot start") != std::string::npos; }),
              1);
    EXPECT_TRUE(writer.schedule(&store));
    writer.forget(&store);
}

// Until its block is stored, a reload does not take the older file for the newer value; a
// store that goes away stores what is still waiting.
TEST_F(AppDataTest, WaitingBlocksOutrankTheDiskAndOutliveTheStore)
{
    const fs::path path = localPreferences() / "n";
    putFile(path, zlibBlock("adat", bytesOf("old")));
    {
        CAppDataLocal store = makeLocal();
        store.writeData("n", bufferOf("new"), nullptr, kAppDataRaw);
        EXPECT_EQ(readStored(store, "n", kAppDataRaw, true), "new");
    }
    EXPECT_EQ(fileBytes(path), zlibBlock("adat", bytesOf("new")));
}

// A FIFO, a device or a folder in a settings file's place is passed over like a damaged file,
// without waiting for a writer that never comes.
TEST_F(AppDataTest, SettingsThatAreNotRegularFilesArePassedOver)
{
    fs::create_directories(localPreferences());
    ASSERT_EQ(mkfifo((localPreferences() / "uicolor-name").c_str(), 0644), 0);
    fs::create_directories(localPreferences() / "folder");
    CAppDataLocal store = makeLocal();
    EXPECT_EQ(readAppDataString(store, "uicolor-name", "none"), "Gray");
    EXPECT_EQ(readStored(store, "folder", kAppDataRaw), "");
}

// Only embedded defaults stand in for missing data: a file named like one in the working
// folder is never read.
TEST_F(AppDataTest, DefaultsAreNeverLookedForInTheWorkingFolder)
{
    const fs::path workingFolder = fs::current_path();
    fs::current_path(root);
    putFile(root / "AppDataLocal_stray", zlibBlock("adat", bytesOf("stray file")));
    CAppDataLocal store = makeLocal();
    EXPECT_EQ(readStored(store, "stray", kAppDataRaw), "");
    fs::current_path(workingFolder);
}

TEST_F(AppDataTest, StringRecords)
{
    CAppDataLocal store = makeLocal();
    EXPECT_EQ(readAppDataString(store, "missing", "fallback"), "fallback");
    EXPECT_EQ(readAppDataString(store, "uicolor-name", "fallback"), "Gray");

    writeAppDataString(store, "name", "Blue", nullptr);
    store.flush();
    EXPECT_EQ(readStored(store, "name", kAppDataString), "\x04\0\0\0Blue"s);
    EXPECT_EQ(fileBytes(localPreferences() / "name"), zlibBlock("dstr", stringRecord("Blue")));
    EXPECT_EQ(readAppDataString(store, "name", "fallback"), "Blue");

    const CString wide = CString::fromUtf16(u"Gr\u00fcn \u20ac", 6);
    writeAppDataString(store, "wide", wide, nullptr);
    EXPECT_EQ(readStored(store, "wide", kAppDataString), "\x09\0\0\0Gr\xc3\xbcn \xe2\x82\xac"s);
    EXPECT_EQ(readAppDataString(store, "wide", ""), wide);

    // A record whose count runs past its bytes reads as the empty text.
    putFile(localPreferences() / "bad", zlibBlock("dstr", { 100, 0, 0, 0, 'x' }));
    EXPECT_EQ(readAppDataString(store, "bad", "fallback"), "");
}

// Each allocation of a read of a stored list failing in turn (alone, or with every one after
// it), or each of a change to it: the stored list is not taken for damaged nor for missing, and
// once memory is back the next change reaches the disk with the stored items, the change that
// waited and its own, each once. A change that memory lacked even a place in the session for
// is lost and said to be. The stored list is a file, the embedded default of the global store,
// or nothing at all on a fresh install, whose folders the change makes: where asked, and
// nowhere else, also where no other process makes them meanwhile.
TEST_F(AppDataTest, ChangesMadeWhenMemoryRanOutReachTheDiskWithTheStoredList)
{
    std::vector<std::string> banks;
    for (int i = 0; i < 300; ++i)
        banks.push_back("bank " + std::to_string(i));
    const Bytes bankFile = zlibBlock("alst", bytesOf(listText(banks)));
    const struct {
        const char* name;
        bool global;  // the global store's embedded default, no file
        bool fresh;   // no settings folder yet
        std::vector<std::string> stored;
        bool alone = false; // no other process changes the list meanwhile
    } lists[] = { { "banks", false, false, banks },
                  { "uicolor-presets", true, false, { "embedded scheme 1", "embedded scheme 2" } },
                  { "fresh", false, true, {} },
                  { "fresh", false, true, {}, true } };
    // The working folder must stay as it is: a folder made of a path cut short lands there.
    const fs::path working = root / "working";
    fs::create_directories(working);
    const fs::path before = fs::current_path();
    fs::current_path(working);
    // Each case stores a few files, each flushed to its disk: a disk in memory makes that cheap.
    setPreferences(memoryFolder());
    enum class EFailing { kRead, kFirstChange };
    for (const auto& c : lists) {
        const auto makeStore = [&]() -> std::unique_ptr<CAppData> {
            if (c.global)
                return std::make_unique<CAppDataGlobal>("Zelmora", "Audio Plug-Ins");
            return std::make_unique<CAppDataLocal>("Zelmora", "Audio Plug-Ins", "Plinkar");
        };
        const fs::path file = c.global ? preferences / "Zelmora" / c.name : localPreferences() / c.name;
        const auto reset = [&] {
            fs::remove_all(preferences);
            if (!c.global && !c.fresh)
                putFile(file, bankFile);
        };
        for (const EFailing failing : { EFailing::kRead, EFailing::kFirstChange }) {
            const auto failingPath = [&](CAppData& store) {
                if (failing == EFailing::kRead)
                    readStored(store, c.name, kAppDataList);
                else
                    addItem(store, c.name, "first");
            };
            reset();
            const std::uint64_t count = test::allocationsOf([&] { failingPath(*makeStore()); });
            for (const bool andLater : { false, true }) {
                for (const std::uint64_t n : test::failingAllocations(count)) {
                    SCOPED_TRACE(testing::Message() << c.name << (c.alone ? " alone" : "") << (failing == EFailing::kRead ? ", read" : ", first change")
                                                    << ", allocation " << n << (andLater ? " and later" : " alone"));
                    reset();
                    bool lost;
                    {
                        const auto store = makeStore();
                        test::CLogCapture log;
                        {
                            test::CAllocationFailure failure(n, andLater);
                            failingPath(*store);
                        }
                        EXPECT_FALSE(log.contains("damaged"));
                        EXPECT_FALSE(log.contains("could not be made:")) << "memory is not another cause";
                        if (!c.alone) {
                            // Another process changes the list meanwhile.
                            const auto theirs = makeStore();
                            EXPECT_EQ(addItem(*theirs, c.name, "theirs"), CAppData::EChanged::kStored);
                        }
                        if (failing == EFailing::kRead) {
                            EXPECT_EQ(addItem(*store, c.name, "first"), CAppData::EChanged::kStored);
                        }
                        EXPECT_EQ(addItem(*store, c.name, "second"), CAppData::EChanged::kStored);
                        store->writeData("other", bufferOf("another record"), nullptr, kAppDataRaw);
                        store->flush();
                        lost = log.contains("could not be kept: memory ran out");
                    }
                    // The stored items, then the changes in the order they reached the file: the
                    // first before or after the other process's, whether it waited or not.
                    std::vector<std::string> added { "theirs", "second" };
                    if (c.alone)
                        added.erase(added.begin());
                    if (!lost)
                        added.insert(added.end() - 1, "first");
                    const auto store = makeStore();
                    std::vector<std::string> items = storedItems(*store, c.name);
                    const auto first = std::find(items.begin(), items.end(), "first");
                    if (first != items.end() && first + 1 != items.end() && first[1] == "theirs")
                        std::iter_swap(first, first + 1);
                    std::vector<std::string> expected = c.stored;
                    expected.insert(expected.end(), added.begin(), added.end());
                    EXPECT_EQ(items, expected) << "changes lost, or stored items lost or doubled";
                    EXPECT_EQ(readStored(*store, "other", kAppDataRaw), "another record");
                    EXPECT_EQ(entryCountOf(working), 0u) << "a folder was made in the working folder";
                    for (const char* stray : { "/Plinkar", "/Zelmora", "/Audio Plug-Ins" })
                        EXPECT_FALSE(fs::exists(stray)) << stray;
                }
            }
        }
    }
    fs::current_path(before);
}

// Storing a block that memory runs out for (each allocation of the flush failing in turn)
// leaves the stored file whole, old or new, never cut short or empty, and the block waits
// for the next flush, which stores it.
TEST_F(AppDataTest, ABlockThatMemoryRanOutForWhileStoredIsStoredByTheNextFlush)
{
    CAppDataLocal store = makeLocal();
    const fs::path file = localPreferences() / "ccmap";
    const std::string large(5000, 'x'); // a block of its own, not one inside the cache's node
    const auto valueOf = [&](std::uint64_t n) { return large + std::to_string(n); };
    store.writeData("ccmap", bufferOf(valueOf(0)), nullptr, kAppDataRaw);
    store.flush();
    const std::uint64_t count = test::allocationsOf([&] {
        store.writeData("ccmap", bufferOf(valueOf(0)), nullptr, kAppDataRaw);
        store.flush();
    });
    std::uint64_t stored = 0;
    for (const std::uint64_t n : test::failingAllocations(count)) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        store.writeData("ccmap", bufferOf(valueOf(n + 1)), nullptr, kAppDataRaw);
        {
            // The writer thread may store the block first; then nothing is left to fail.
            test::CAllocationFailure failure(n, true);
            store.flush();
        }
        const Bytes old = zlibBlock("adat", bytesOf(valueOf(stored))), now = zlibBlock("adat", bytesOf(valueOf(n + 1)));
        const auto held = [&](const Bytes& onDisk) -> std::string {
            if (onDisk == old)
                return "the block stored before";
            if (onDisk == now)
                return "the block written last";
            return std::to_string(onDisk.size()) + " bytes, neither the block stored before (" +
                   std::to_string(old.size()) + ") nor the one written last (" + std::to_string(now.size()) + ")";
        };
        const std::string afterFailure = held(fileBytes(file));
        EXPECT_TRUE(afterFailure == "the block stored before" || afterFailure == "the block written last")
            << "the failed flush left the file with " << afterFailure;
        store.flush();
        EXPECT_EQ(held(fileBytes(file)), "the block written last") << "the next flush was to store the block that waited";
        stored = n + 1;
    }
}

// While a stored list cannot be read for want of memory, the changes made to it wait in the
// session: readers get them, told that they lack the stored list, the log says it once, and
// the file stays as it is. The next use of the name once memory is back (a read here) makes
// them to the stored list and tells every listener; without a use, the store's end does.
TEST_F(AppDataTest, ChangesWaitInTheSessionWhileTheStoredListCannotBeRead)
{
    std::vector<std::string> banks;
    for (int i = 0; i < 3000; ++i)
        banks.push_back("bank " + std::to_string(i));
    const fs::path file = localPreferences() / "banks";
    const Bytes original = zlibBlock("alst", bytesOf(listText(banks)));
    std::vector<std::string> changed = banks;
    changed.insert(changed.end(), { "mine", "more" });
    for (const bool used : { true, false }) {
        SCOPED_TRACE(used ? "made at the next use" : "made at the store's end");
        putFile(file, original);
        {
            CAppDataLocal store = makeLocal();
            CManualClock clock;
            store.setClock(&clock);
            CRecordingListener listener;
            listener.setStore(&store, "banks");
            const std::int64_t id = store.getDataId("banks");
            int writer = 0;
            {
                test::CLogCapture log;
                // Reading the stored list takes blocks of this size and more; the changes do not.
                test::CLargeBlockLimit limit(16384);
                CByteBuffer seen;
                EXPECT_FALSE(store.readData("banks", seen, kAppDataList, kMaxStreamBlock, false));
                EXPECT_EQ(addItem(store, "banks", "mine", &writer), CAppData::EChanged::kInSession);
                EXPECT_EQ(addItem(store, "banks", "more", &writer), CAppData::EChanged::kInSession);
                EXPECT_EQ(log.count("could not be stored yet: memory ran out"), 1);
                EXPECT_EQ(listener.calls, (std::vector<CCall> { { &writer, id }, { &writer, id } }));
                EXPECT_FALSE(store.readData("banks", seen, kAppDataList, kMaxStreamBlock, false));
                EXPECT_EQ(itemsOf(textOf(seen)), (std::vector<std::string> { "mine", "more" }));
                store.flush();
                EXPECT_TRUE(fileBytes(file) == original) << "the stored list was replaced";
            }
            if (used) {
                CByteBuffer seen;
                EXPECT_FALSE(store.readData("banks", seen, kAppDataList, kMaxStreamBlock, false))
                    << "tried again before its pause had passed";
                clock.advance(60);
                EXPECT_TRUE(store.readData("banks", seen, kAppDataList, kMaxStreamBlock, false));
                EXPECT_EQ(itemsOf(textOf(seen)), changed);
                EXPECT_EQ(listener.calls.back(), (CCall { nullptr, id })) << "listeners hear that the list was stored";
            }
        }
        CAppDataLocal store = makeLocal();
        EXPECT_EQ(storedItems(store, "banks"), changed);
    }
}

// A change finds the list busy while another process holds its lock past the wait: it waits in
// the session, which shows it, and is said once. Each change of the user waits for the lock once;
// the uses of the name meanwhile only try it, and only once the pause after the last try has
// passed. Once the lock is free, the next use makes the changes and tells the listeners.
TEST_F(AppDataTest, AChangeWaitsWhileAnotherProcessHoldsTheList)
{
    const Bytes original = zlibBlock("alst", bytesOf(listText({ "x" })));
    putFile(localPreferences() / "banks", original);
    CAppDataLocal store = makeLocal();
    CManualClock clock;
    store.setClock(&clock);
    CReadingListener window(store, "banks");
    CFileLock other; // another process's, which this one cannot tell from its own
    ASSERT_EQ(other.acquire(CString((localPreferences() / CAppData::kLockFileName).c_str()), 0), nullptr);
    {
        test::CLogCapture log;
        EXPECT_EQ(addItem(store, "banks", "mine"), CAppData::EChanged::kInSession);
        EXPECT_EQ(storedItems(store, "banks"), (std::vector<std::string> { "x", "mine" })) << "the session shows it";
        // Each of these waited a second for the lock, on the editor's thread.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            clock.advance(i % 2 ? 0.1 : 40);
            window.pump();
            store.followStored("banks", kAppDataList, kMaxStreamBlock);
            storedItems(store, "banks");
            store.flush();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << "a use waited for the lock";
        EXPECT_EQ(addItem(store, "banks", "more"), CAppData::EChanged::kInSession);
        EXPECT_LE(window.pump(), 2) << "the reads that the announcements start ran on";
        EXPECT_EQ(log.count("could not be stored yet: another instance of the plug-in kept the settings busy"), 1);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    EXPECT_TRUE(fileBytes(localPreferences() / "banks") == original) << "the list was written past the lock";
    other.release();
    const int heard = window.heard;
    storedItems(store, "banks");
    EXPECT_TRUE(fileBytes(localPreferences() / "banks") == original) << "tried again before its pause had passed";
    clock.advance(60);
    EXPECT_EQ(storedItems(store, "banks"), (std::vector<std::string> { "x", "mine", "more" }));
    EXPECT_EQ(window.heard, heard + 1) << "the listeners hear that the list was stored";
    CAppDataLocal fresh = makeLocal();
    EXPECT_EQ(storedItems(fresh, "banks"), (std::vector<std::string> { "x", "mine", "more" }));
}

// At the store's end a change that still waits is stored once the lock comes free within the
// end's wait; where it does not, one line says that the change is lost.
TEST_F(AppDataTest, AtTheStoresEndAChangeThatStillWaitsIsStoredOrSaidToBeLost)
{
    putFile(localPreferences() / "banks", zlibBlock("alst", bytesOf(listText({ "x" }))));
    const CString lockPath((localPreferences() / CAppData::kLockFileName).c_str());
    for (const bool freed : { true, false }) {
        SCOPED_TRACE(freed ? "the lock comes free" : "the lock stays held");
        CFileLock other;
        ASSERT_EQ(other.acquire(lockPath, 0), nullptr);
        test::CLogCapture log;
        std::thread holder;
        {
            CAppDataLocal store = makeLocal();
            const std::string item = freed ? "kept" : "lost";
            EXPECT_EQ(addItem(store, "banks", item), CAppData::EChanged::kInSession);
            // Freed while the end waits: the end's wait is far longer than this thread needs.
            if (freed)
                holder = std::thread([&] { other.release(); });
            EXPECT_EQ(store.finish(freed ? CAppData::kUnloadLockWaitMs : 0), freed);
        }
        if (holder.joinable())
            holder.join();
        other.release();
        EXPECT_EQ(log.count("A change to the app data 'banks' could not be stored before the host unloaded the plug-in: "
                            "another instance of the plug-in kept the settings busy. It is lost."),
                  freed ? 0 : 1);
        CAppDataLocal fresh = makeLocal();
        EXPECT_EQ(storedItems(fresh, "banks"), (std::vector<std::string> { "x", "kept" }));
    }
}

// A folder that refuses the writes (another user's, or a full disk): the user's change is said
// once, shows in the session and is tried again at the user's next change or once a pause has
// passed, never by the reads that its announcements start; no new version of the file is left
// behind. Once the disk takes it, it is stored with the list as stored, and a later refusal is
// said again. The same for a setting, clicked again and again.
TEST_F(AppDataTest, AWriteTheDiskRefusesIsSaidOnceAndTriedAgainAtABoundedPace)
{
    using EKind = test::CFileRefusal::EKind;
    const fs::path folder = localPreferences();
    const struct {
        const char* what;
        EKind kind;
        std::string cause;
    } cases[] = {
        { "another user's folder", EKind::kNoPermission, ": no permission to write in the folder '" + folder.string() + "/'" },
        { "a full disk", EKind::kDiskFull, ": the disk is full" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(preferences);
        putFile(folder / "banks", zlibBlock("alst", bytesOf(listText({ "x" }))));
        CAppDataLocal store = makeLocal();
        CManualClock clock;
        store.setClock(&clock);
        CReadingListener window(store, "banks");
        EXPECT_EQ(addItem(store, "banks", "first"), CAppData::EChanged::kStored);
        const auto filesInFolder = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> files = filesInFolder();
        {
            test::CLogCapture log;
            test::CFileRefusal refusal(folder.string(), c.kind);
            EXPECT_EQ(addItem(store, "banks", "mine"), CAppData::EChanged::kInSession);
            EXPECT_LE(window.pump(), 2) << "the reads that the announcements start ran on";
            for (int i = 0; i < 50; ++i) {
                storedItems(store, "banks");
                store.followStored("banks", kAppDataList, kMaxStreamBlock);
                store.flush();
                window.pump();
            }
            EXPECT_EQ(refusal.replacementsTried(), 1) << "uses tried again before the pause had passed";
            clock.advance(2.5);
            storedItems(store, "banks");
            EXPECT_LE(window.pump(), 1);
            EXPECT_EQ(refusal.replacementsTried(), 2) << "a use once the pause had passed";
            EXPECT_EQ(addItem(store, "banks", "more"), CAppData::EChanged::kInSession);
            EXPECT_EQ(refusal.replacementsTried(), 3) << "the user's next change";
            for (int i = 0; i < 5; ++i)
                writeAppDataString(store, "frames-per-second", std::to_string(30 + i).c_str(), nullptr), store.flush();
            EXPECT_EQ(storedItems(store, "banks"), (std::vector<std::string> { "x", "first", "mine", "more" }));
            EXPECT_EQ(readAppDataString(store, "frames-per-second", ""), "34");
            EXPECT_EQ(log.count("A change to the app data 'banks' could not be stored" + c.cause
                                + ". The plug-in shows it and tries to store it again later."),
                      1);
            EXPECT_EQ(log.count("The plug-in could not store the app data 'frames-per-second'" + c.cause
                                + "; the stored copy stays as it was"),
                      1);
            EXPECT_EQ(log.count("The plug-in could not") + log.count("could not be stored"), 2) << "a cause said again";
            EXPECT_EQ(filesInFolder(), files) << "a new version of a file was left behind";
        }
        clock.advance(60);
        EXPECT_EQ(storedItems(store, "banks"), (std::vector<std::string> { "x", "first", "mine", "more" }));
        CAppDataLocal fresh = makeLocal();
        EXPECT_EQ(storedItems(fresh, "banks"), (std::vector<std::string> { "x", "first", "mine", "more" }));
        {
            // Stored since: the next refusal is told again, and the store's end says what it lost.
            test::CLogCapture log;
            test::CFileRefusal refusal(folder.string(), c.kind);
            EXPECT_EQ(addItem(store, "banks", "last"), CAppData::EChanged::kInSession);
            EXPECT_FALSE(store.finish());
            EXPECT_EQ(log.count("A change to the app data 'banks' could not be stored" + c.cause), 1);
            EXPECT_EQ(log.count("A change to the app data 'banks' could not be stored before the host unloaded the "
                                "plug-in: the disk refused it. It is lost."),
                      1);
        }
    }
}

// Another host may have left a lock file that this user may only read: the lock still holds
// this store back. A file system without locks is said once for every store, and changes are
// still made.
TEST_F(AppDataTest, TheLockHoldsThroughALockFileOfAnotherUserAndItsAbsenceIsSaidOnce)
{
    using EKind = test::CFileRefusal::EKind;
    putFile(localPreferences() / "banks", zlibBlock("alst", bytesOf(listText({ "x" }))));
    CAppDataLocal store = makeLocal();
    {
        CFileLock other;
        ASSERT_EQ(other.acquire(CString((localPreferences() / CAppData::kLockFileName).c_str()), 0), nullptr);
        test::CFileRefusal readOnly(localPreferences().string(), EKind::kNoPermission);
        test::CLogCapture log;
        EXPECT_EQ(addItem(store, "banks", "mine"), CAppData::EChanged::kInSession);
        EXPECT_TRUE(log.contains("kept the settings busy")) << "the lock was passed over";
        EXPECT_EQ(readOnly.replacementsTried(), 0) << "a write past the lock";
    }
    fs::create_directories(preferences / "Zelmora");
    test::CFileRefusal noLocks(preferences.string(), EKind::kNoLocks);
    test::CLogCapture log;
    CAppDataGlobal global("Zelmora", "Audio Plug-Ins");
    EXPECT_EQ(addItem(store, "banks", "more"), CAppData::EChanged::kStored);
    EXPECT_EQ(addItem(global, "schemes", "one"), CAppData::EChanged::kStored);
    EXPECT_EQ(addItem(store, "banks", "most"), CAppData::EChanged::kStored);
    EXPECT_EQ(log.count("are changed without a lock: its file system takes none"), 1);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(storedItems(store, "banks"), (std::vector<std::string> { "x", "mine", "more", "most" }));
}

// A reload that memory ran out for gives what the session holds, told that it is not the
// stored list: a change made once memory is back is made to the stored list, with what another
// writer stored meanwhile.
TEST_F(AppDataTest, AReloadThatRanOutOfMemoryIsNotTakenForTheStoredList)
{
    std::vector<std::string> banks;
    for (int i = 0; i < 3000; ++i)
        banks.push_back("bank " + std::to_string(i));
    putFile(localPreferences() / "banks", zlibBlock("alst", bytesOf(listText(banks))));
    CAppDataLocal mine = makeLocal();
    EXPECT_EQ(storedItems(mine, "banks"), banks);
    {
        CAppDataLocal theirs = makeLocal(); // another process's store
        EXPECT_EQ(addItem(theirs, "banks", "theirs"), CAppData::EChanged::kStored);
    }
    {
        test::CLogCapture log;
        test::CLargeBlockLimit limit(16384);
        CByteBuffer seen;
        EXPECT_FALSE(mine.readData("banks", seen, kAppDataList, kMaxStreamBlock, true));
        EXPECT_TRUE(log.contains("could not read the app data 'banks': memory ran out"));
    }
    EXPECT_EQ(addItem(mine, "banks", "mine"), CAppData::EChanged::kStored);
    banks.insert(banks.end(), { "theirs", "mine" });
    CAppDataLocal fresh = makeLocal();
    EXPECT_EQ(storedItems(fresh, "banks"), banks);
}

// What another process stored under a name reaches this process's readers when the name is
// next followed: its listeners hear of it, without a sender; this store's own writes are not
// taken for another's.
TEST_F(AppDataTest, AnotherProcesssChangeIsFollowedAtTheNamesNextUse)
{
    putFile(localPreferences() / "banks", zlibBlock("alst", bytesOf(listText({ "x" }))));
    CAppDataLocal mine = makeLocal();
    CRecordingListener listener;
    listener.setStore(&mine, "banks");
    EXPECT_EQ(storedItems(mine, "banks"), std::vector<std::string> { "x" });
    EXPECT_FALSE(mine.followStored("banks", kAppDataList, kMaxStreamBlock)) << "nothing changed";
    {
        CAppDataLocal theirs = makeLocal();
        EXPECT_EQ(addItem(theirs, "banks", "theirs"), CAppData::EChanged::kStored);
    }
    EXPECT_EQ(storedItems(mine, "banks"), std::vector<std::string> { "x" }) << "the cache answers until followed";
    EXPECT_TRUE(mine.followStored("banks", kAppDataList, kMaxStreamBlock));
    EXPECT_EQ(listener.calls, (std::vector<CCall> { { nullptr, mine.getDataId("banks") } }));
    EXPECT_EQ(storedItems(mine, "banks"), (std::vector<std::string> { "x", "theirs" }));
    EXPECT_FALSE(mine.followStored("banks", kAppDataList, kMaxStreamBlock));
    EXPECT_EQ(addItem(mine, "banks", "mine"), CAppData::EChanged::kStored);
    EXPECT_FALSE(mine.followStored("banks", kAppDataList, kMaxStreamBlock)) << "its own change";
    EXPECT_EQ(listener.calls.size(), 2u);
}

} // namespace
