// Files with locking and whole-file replacement, the resource reader with its table and file
// fallback, and data sets.
#include "StreamTestSupport.h"
#include "support/AllocationFailure.h"
#include "support/TestFolder.h"

#include "Core/ByteBuffer.h"
#include "Core/DataSet.h"
#include "Core/File.h"
#include "Core/FileFailure.h"
#include "Core/Globals.h"
#include "Core/MemoryReader.h"
#include "Core/ResourceReader.h"
#include "Core/String.h"
#include "Core/WriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace zel;
using namespace zel::test;

namespace {

// Converts a std::string to the library's string type through its NUL-terminated text, so the
// paths and words passed to the calls under test keep their exact characters.
CString str(const std::string& s) { return CString(s.c_str()); }

// Drains a stream by count-taking reads of up to 1000 bytes, and a read that yields zero bytes
// ends the data. Every read is expected to succeed, so a failing read shows up as a failure of the
// calling test.
Bytes readAll(CInputStream& in)
{
    Bytes all;
    std::uint8_t chunk[1000];
    for (;;) {
        // n goes in as the room in the chunk and comes back as the number of bytes read, so it
        // must be reset before every read.
        std::int32_t n = sizeof chunk;
        EXPECT_EQ(in.read(chunk, &n), nullptr);
        if (n == 0)
            return all;
        all.insert(all.end(), chunk, chunk + n);
    }
}

// --- Files

TEST(File, StandardStreamsAreNamedAndKeptOpen)
{
    // The name "*" opens standard input for a reader and standard output for a writer, and "*e"
    // opens standard error. The kept paths then read as the stream names.
    CFileReader in;
    CFileWriter out, err;
    ASSERT_EQ(in.open("*", false), nullptr);
    ASSERT_EQ(out.open("*", false), nullptr);
    ASSERT_EQ(err.open("*e", true), nullptr);
    EXPECT_EQ(text(in.getPath()), "stdin");
    EXPECT_EQ(text(out.getPath()), "stdout");
    EXPECT_EQ(text(err.getPath()), "stderr");
    EXPECT_EQ(in.close(), nullptr);
    EXPECT_EQ(out.close(), nullptr);
    EXPECT_EQ(err.close(), nullptr);
    // fcntl with F_GETFD returns -1 for a closed descriptor, so this shows that closing the
    // wrapped standard streams leaves descriptors 0, 1 and 2 open for the process.
    for (int fd : { 0, 1, 2 })
        EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the process keeps descriptor " << fd;
}

// Backslashes in the requested path become slashes in the message and in the path a reader keeps
// after a failed open. The message names the mode: reading, rewriting (append false) or appending
// (append true).
TEST(File, OpenErrorsNameThePathWithSlashes)
{
    const CTestFolder folder { "zel-streams" };
    const std::string missing = folder.path() + "\\no\\such";
    const std::string shown = folder.path() + "/no/such";
    // The reason names the first folder down the path that is missing, 'no', rather than the file
    // itself.
    const std::string why = " (error 2: the folder '" + folder.path() + "/no' is missing).";
    CFileReader in;
    EXPECT_EQ(messageOf(in.open(str(missing), false)), "Unable to open file '" + shown + "' for reading" + why);
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(text(in.getPath()), shown);
    CFileWriter out;
    EXPECT_EQ(messageOf(out.open(str(missing), false)), "Unable to open file '" + shown + "' for rewriting" + why);
    EXPECT_EQ(messageOf(out.open(str(missing), true)), "Unable to open file '" + shown + "' for appending" + why);
}

// Why a file call failed, in words, naming what is in the way: the folder that is missing
// (the first one down the path), the folder or file without permission.
TEST(File, FailuresAreDescribedInWords)
{
    // The descriptions are built from an error number and a path alone, with no failing call. The
    // files made here let the permission cases find real entries with the modes set below.
    const CTestFolder folder { "zel-streams" };
    const std::string locked = folder.file("locked");
    // 'locked' is made a folder, and mode 0555 below lets it be searched but not written into. It
    // is given mode 0755 again before the folder is removed.
    std::filesystem::create_directories(locked);
    const std::string readOnly = folder.file("read-only");
    const std::string unreadable = folder.file("unreadable");
    for (const std::string& file : { readOnly, unreadable })
        writeWholeFile(file, { 'x' });
    ::chmod(locked.c_str(), 0555);
    ::chmod(readOnly.c_str(), 0444);
    ::chmod(unreadable.c_str(), 0);
    // Only the read-only and unreadable cases are marked forAll false. They rely on permission
    // bits that bind only an unprivileged process, so they are skipped when running as the
    // superuser.
    const bool privileged = geteuid() == 0; // no permission binds the superuser
    // The relative path "new" must be reported against the working folder, so the expected words
    // need its absolute path.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Each case gives an error number, a path and the exact words expected. The two ENOENT cases
    // differ: a missing file whose folder exists is said not to exist, while a deeper path names
    // its first missing folder ('a').
    const struct {
        int failure;
        std::string path;
        std::string words;
        bool forAll;
    } cases[] = {
        { ENOSPC, folder.file("a"), "the disk is full", true },
        { EROFS, folder.file("a"), "the file system is read-only", true },
        { ENOENT, folder.file("a"), "'" + folder.file("a") + "' does not exist", true },
        { ENOENT, folder.file("a/b/c"), "the folder '" + folder.file("a") + "' is missing", true },
        { ENOENT, "no-such-folder/c", "the folder 'no-such-folder' is missing", true },
        { EACCES, locked + "/new", "no permission to write in the folder '" + locked + "'", true },
        { EACCES, "new", "no permission to write in the folder '" + std::string(cwd) + "'", true },
        { EACCES, readOnly, "no permission to write to '" + readOnly + "'", false },
        { EACCES, unreadable, "no permission to read '" + unreadable + "'", false },
        { EIO, folder.file("a"), "input/output error", true },
    };
    for (const auto& c : cases) {
        if (!c.forAll && privileged)
            continue;
        // The streamed text tags a failing case with its error number and path.
        EXPECT_EQ(text(describeFileFailure(c.failure, str(c.path))), c.words)
            << "error " << c.failure << " on " << c.path;
    }
    ::chmod(locked.c_str(), 0755);

    // What a full disk does to a write, as the user reads it.
    CFileWriter full;
    // /dev/full opens like any file but fails every write with ENOSPC, so the message carries the
    // same words as the disk-full case, preceded by the error number.
    ASSERT_EQ(full.open("/dev/full", false), nullptr);
    EXPECT_EQ(messageOf(full.write("x", 1)), "Unable to write to file '/dev/full' (error 28: the disk is full).");
}

// Only regular files are read: a FIFO without a writer, a device or a folder in a file's place
// is refused at once instead of hanging or misleading the reader.
TEST(File, ReaderRefusesWhatIsNotARegularFile)
{
    // A FIFO without a writer, a folder and a character device are all refused at open with one
    // message, and the reader stays closed.
    const CTestFolder folder { "zel-streams" };
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string subfolder = folder.file("folder");
    std::filesystem::create_directory(subfolder);
    // Each pair is a path and the writable flag passed to open; the FIFO is tried both ways.
    const std::pair<std::string, bool> cases[] = { { fifo, false }, { fifo, true }, { subfolder, false },
                                                   { "/dev/zero", false } };
    for (const auto& [path, writable] : cases) {
        CFileReader in;
        EXPECT_EQ(messageOf(in.open(str(path), writable)),
                  "Unable to open '" + path + "' for reading: it is not a regular file.");
        EXPECT_FALSE(in.isOpen());
    }
}

TEST(File, ReadsSkipsAndSizes)
{
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("six");
    writeWholeFile(name, { 1, 2, 3, 4, 5, 6 });
    std::uint8_t buffer[16];

    // A read with a plain count is all-or-nothing. Asking for 10 bytes of a 6-byte file is an
    // error that reports both numbers.
    CFileReader exact;
    ASSERT_EQ(exact.open(str(name), false), nullptr);
    EXPECT_EQ(messageOf(exact.read(buffer, 10)),
              "Unable to read from file '" + name + "' (required 10 bytes, read 6 bytes).");

    // A read given a pointer to the count reads up to that many bytes and writes back how many it
    // got. After skipping 1 of 6 bytes, asking for 10 yields 5, starting at the byte 2; the next
    // read yields 0.
    CFileReader upTo;
    ASSERT_EQ(upTo.open(str(name), false), nullptr);
    ASSERT_EQ(upTo.skip(1), nullptr);
    std::int64_t value = 0;
    ASSERT_EQ(upTo.getSize(&value), nullptr);
    EXPECT_EQ(value, 6);
    ASSERT_EQ(upTo.getPosition(&value), nullptr);
    EXPECT_EQ(value, 1) << "getSize keeps the position";
    std::int32_t n = 10;
    ASSERT_EQ(upTo.read(buffer, &n), nullptr);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(buffer[0], 2);
    n = 10;
    ASSERT_EQ(upTo.read(buffer, &n), nullptr);
    EXPECT_EQ(n, 0);
    // Skipping beyond the end is accepted; only reads report the shortage.
    EXPECT_EQ(upTo.skip(100), nullptr) << "skipping past the end is no error";
}

// Opening with append false empties the old file, so only "new" remains of its 100 bytes. With
// append true the write lands at the end even after setPosition(0).
TEST(File, WriterRewritesOrAppends)
{
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("data");
    writeWholeFile(name, Bytes(100, 'o'));
    {
        CFileWriter out;
        ASSERT_EQ(out.open(str(name), false), nullptr);
        ASSERT_EQ(out.write("new", 3), nullptr);
    }
    EXPECT_EQ(readWholeFile(name), (Bytes { 'n', 'e', 'w' }));
    {
        CFileWriter out;
        ASSERT_EQ(out.open(str(name), true), nullptr);
        ASSERT_EQ(out.setPosition(0), nullptr);
        ASSERT_EQ(out.write("+", 1), nullptr);
    }
    EXPECT_EQ(readWholeFile(name), (Bytes { 'n', 'e', 'w', '+' }));
}

// Truncate and inherit need a file opened writable. Inherit moves the open file and its path from
// the reader to the writer, leaving the reader closed with an empty path and rewinding to 0
// although 5 bytes were read. Truncating after writing 3 bytes cuts the 20-byte file to those 3.
TEST(File, TruncateInheritAndClose)
{
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("list");
    writeWholeFile(name, Bytes(20, 'x'));

    CFileReader readOnly;
    ASSERT_EQ(readOnly.open(str(name), false), nullptr);
    EXPECT_EQ(messageOf(readOnly.truncate()), "Unable to truncate file '" + name + "' - file is not writable.");
    CFileWriter writer;
    EXPECT_EQ(messageOf(writer.inherit(readOnly)), "Unable to inherit file '" + name + "' - file is not writable.");

    CFileReader reader;
    ASSERT_EQ(reader.open(str(name), true), nullptr);
    std::uint8_t b[5];
    ASSERT_EQ(reader.read(b, 5), nullptr);
    ASSERT_EQ(writer.inherit(reader), nullptr);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.getPath().isEmpty());
    EXPECT_EQ(text(writer.getPath()), name);
    std::int64_t position = -1;
    ASSERT_EQ(writer.getPosition(&position), nullptr);
    EXPECT_EQ(position, 0) << "inherit rewinds";
    ASSERT_EQ(writer.write("abc", 3), nullptr);
    ASSERT_EQ(writer.truncate(), nullptr);
    ASSERT_EQ(writer.close(), nullptr);
    EXPECT_EQ(readWholeFile(name), (Bytes { 'a', 'b', 'c' }));

    // The reader was closed by the earlier inherit, so inheriting again fails. Closing a writer
    // that is not open is no error.
    EXPECT_EQ(messageOf(writer.inherit(reader)), "Unable to inherit file - file not open.");
    EXPECT_EQ(writer.close(), nullptr);
    EXPECT_TRUE(writer.getPath().isEmpty());
}

// The lock keeps other processes out; a child process holds it while the parent waits.
TEST(File, LockWaitsForAnotherProcess)
{
    // Two pipes order the processes. The child reports on 'ready' whether it got its lock, then
    // blocks on 'release' until the parent writes one byte.
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("locked");
    writeWholeFile(name, { 1, 2, 3 });
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // F_TLOCK locks from the current offset to the end of the file without waiting, and only
        // 'y' or 'n' crosses the pipe. _exit leaves the child without running the test framework's
        // exit handlers.
        const int fd = open(name.c_str(), O_RDWR);
        const char ok = fd >= 0 && lockf(fd, F_TLOCK, 0) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    CFileReader file;
    ASSERT_EQ(file.open(str(name), true), nullptr);
    ASSERT_EQ(file.skip(2), nullptr);
    bool locked = true;
    // A wait of 0 tries once: not getting the lock is no error, only locked false.
    EXPECT_EQ(file.lock(&locked, 0, 10), nullptr);
    EXPECT_FALSE(locked);
    const std::uint64_t start = monotonicNanos();
    // A positive wait that runs out is an error naming the wait in seconds (250 becomes 0.250),
    // and it lasts at least that long.
    EXPECT_EQ(messageOf(file.lock(&locked, 250, 10)), "Lock wait timeout after 0.250 seconds.");
    EXPECT_GE(monotonicNanos() - start, 250000000u);
    EXPECT_FALSE(file.isLocked());
    std::int64_t position = 0;
    ASSERT_EQ(file.getPosition(&position), nullptr);
    EXPECT_EQ(position, 2) << "attempts keep the position";

    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    // Once the child has exited, its lock is gone with it, so this attempt with a wait of -1 finds
    // the lock free.
    EXPECT_EQ(file.lock(&locked, -1, 0), nullptr);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(file.isLocked());
    EXPECT_EQ(file.close(), nullptr);
    for (int fd : { ready[0], ready[1], release[0], release[1] })
        close(fd);
}

// openReplacing writes into a second entry beside the target, which keeps its old bytes until
// commit. A writer destroyed without commit removes that entry. Commit moves it into place, closes
// the writer and leaves one entry.
TEST(File, ReplacingWritesWholeVersionsOnly)
{
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("settings");
    writeWholeFile(name, { 'o', 'l', 'd' });

    {
        CFileWriter out;
        ASSERT_EQ(out.openReplacing(str(name)), nullptr);
        ASSERT_EQ(out.write("half", 4), nullptr);
        EXPECT_EQ(readWholeFile(name), (Bytes { 'o', 'l', 'd' })) << "untouched while writing";
        EXPECT_EQ(entryCountOf(folder.path()), 2u);
    }
    EXPECT_EQ(readWholeFile(name), (Bytes { 'o', 'l', 'd' })) << "an uncommitted version is dropped";
    EXPECT_EQ(entryCountOf(folder.path()), 1u);

    CFileWriter out;
    ASSERT_EQ(out.openReplacing(str(name)), nullptr);
    ASSERT_EQ(out.write("new", 3), nullptr);
    ASSERT_EQ(out.commit(), nullptr);
    EXPECT_EQ(readWholeFile(name), (Bytes { 'n', 'e', 'w' }));
    EXPECT_EQ(entryCountOf(folder.path()), 1u);
    EXPECT_FALSE(out.isOpen());
    // Commit needs an open new version, so a second commit fails.
    EXPECT_EQ(messageOf(out.commit()), "Unable to commit - no new version of a file is open.");

    // A missing folder fails at open, with the mode given as "for replacing".
    const std::string nowhere = folder.file("missing/settings");
    EXPECT_EQ(messageOf(out.openReplacing(str(nowhere))),
              "Unable to open file '" + nowhere + "' for replacing (error 2: the folder '" + folder.file("missing")
                  + "' is missing).");
}

// A new version keeps the old one's permissions, and a symbolic link stays a link: the file
// it names is replaced.
TEST(File, ReplacingKeepsPermissionsAndLinks)
{
    // The link is relative. After commit it is still a link, its target holds the new bytes, and
    // the 0600 mode was carried over.
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("settings");
    writeWholeFile(name, { 'o' });
    ASSERT_EQ(chmod(name.c_str(), 0600), 0);
    const std::string link = folder.file("link");
    std::filesystem::create_symlink("settings", link);

    CFileWriter out;
    ASSERT_EQ(out.openReplacing(str(link)), nullptr);
    ASSERT_EQ(out.write("n", 1), nullptr);
    ASSERT_EQ(out.commit(), nullptr);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readWholeFile(name), (Bytes { 'n' }));
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A dangling link gets its target made.
    const std::string dangling = folder.file("dangling");
    // The dangling link names an absolute path. Opening and committing with nothing written
    // creates an empty regular file there.
    std::filesystem::create_symlink(folder.file("made"), dangling);
    ASSERT_EQ(out.openReplacing(str(dangling)), nullptr);
    ASSERT_EQ(out.commit(), nullptr);
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("made")));
}

// Only a regular file is replaced, also through a link: a folder, a FIFO or a device in its
// place stays as it was, and no new version is left beside it.
TEST(File, ReplacingRefusesWhatIsNotARegularFile)
{
    // Each name is tried directly and through a link. The error names the entry the name leads to,
    // and nothing is created or changed.
    const CTestFolder folder { "zel-streams" };
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string occupied = folder.file("occupied");
    std::filesystem::create_directory(occupied);
    std::filesystem::create_symlink("fifo", folder.file("to-fifo"));
    std::filesystem::create_symlink("occupied", folder.file("to-folder"));
    const struct {
        const char* name;
        const char* target; // what the error names: the file the name leads to
    } cases[] = { { "fifo", "fifo" }, { "to-fifo", "fifo" }, { "occupied", "occupied" }, { "to-folder", "occupied" } };
    // SCOPED_TRACE tags any failure with the case's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFileWriter out;
        EXPECT_EQ(messageOf(out.openReplacing(str(folder.file(c.name)))),
                  "Unable to replace file '" + folder.file(c.target) + "': it is not a regular file.");
        EXPECT_FALSE(out.isOpen());
    }
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_directory(occupied));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("to-fifo")));
    // Four entries (the FIFO, the folder and two links) mean no new version was left behind.
    EXPECT_EQ(entryCountOf(folder.path()), 4u);
}

// A new version keeps the old one's owner and group where the process may set them.
TEST(File, ReplacingKeepsTheOwner)
{
    // Giving a file to another owner needs privileges, so the test runs only as the superuser.
    if (geteuid() != 0)
        GTEST_SKIP() << "only a privileged process can give a file to another owner";
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("settings");
    writeWholeFile(name, { 'o' });
    // The commit must carry both the owner and the group over to the new version.
    ASSERT_EQ(chown(name.c_str(), 4321, 4322), 0);

    CFileWriter out;
    ASSERT_EQ(out.openReplacing(str(name)), nullptr);
    ASSERT_EQ(out.write("n", 1), nullptr);
    ASSERT_EQ(out.commit(), nullptr);
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

// Versions that a crashed writer left behind are removed by the next replacement once they are
// a minute old; others' versions and files of other names stay.
TEST(File, ReplacingRemovesStaleVersions)
{
    // The child exits at once and is reaped, so its process id names no running process. The
    // test's parent is alive while the test runs, so its id stands for another writer still at
    // work.
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("settings");
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(getppid());
    const auto makeFile = [&](const std::string& path, bool old) {
        writeWholeFile(path, { 'x' });
        if (old) {
            // Both access and modification times are set 120 seconds back, past the one-minute
            // age.
            const timespec times[2] = { { time(nullptr) - 120, 0 }, { time(nullptr) - 120, 0 } };
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    };
    // Of these names, only 'stale' is removed: it has a dead process, a number suffix and an old
    // time. 'recent' is too young, 'running' belongs to a live process, and 'other' does not end
    // in a number.
    const std::string stale = name + ".tmp-" + dead + "-3";
    const std::string recent = name + ".tmp-" + dead + "-4";
    const std::string running = name + ".tmp-" + live + "-5";
    const std::string other = name + ".tmp-" + dead + "-x";
    makeFile(stale, true);
    makeFile(recent, false);
    makeFile(running, true);
    makeFile(other, true);

    CFileWriter out;
    ASSERT_EQ(out.openReplacing(str(name)), nullptr);
    ASSERT_EQ(out.commit(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const std::string& kept : { recent, running, other })
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
}

// A new version that memory runs out for, at each allocation in turn (alone, or with every
// one after it), is refused or replaces the target whole; nothing is written anywhere else
// (the working folder among them) and no temporary version is left behind.
TEST(File, ReplacingThatMemoryRanOutForWritesNowhereElse)
{
    // The working folder is moved into an empty folder so that any file written by a relative path
    // would show up in it.
    const CTestFolder folder { "zel-streams" };
    const CTestFolder working { "zel-streams-working" };
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(working.path());
    const std::string name = folder.file("settings");
    // One replacement runs open, write and commit, stops at the first error and destroys it.
    const auto replace = [&] {
        CFileWriter out;
        CError* error = out.openReplacing(str(name));
        if (!error)
            error = out.write("new", 3);
        if (!error)
            error = out.commit();
        destroyError(error);
    };
    // allocationsOf counts the allocations of one undisturbed replacement.
    // failingAllocations(count) gives the allocation numbers to fail in turn.
    const std::uint64_t count = allocationsOf(replace);
    for (const bool andLater : { false, true }) {
        for (const std::uint64_t n : failingAllocations(count)) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << (andLater ? " and later" : " alone"));
            // The old content is restored before every attempt, so each attempt starts alike.
            writeWholeFile(name, { 'o', 'l', 'd' });
            {
                // While in scope, CAllocationFailure fails allocation n, and every later one too
                // when andLater is true. The closing brace ends that before the checks.
                CAllocationFailure failure(n, andLater);
                replace();
            }
            const Bytes now = readWholeFile(name);
            // The target must hold either version whole, never a mix. The entry counts show no
            // temporary version and no stray file in the working folder.
            EXPECT_TRUE(now == (Bytes { 'o', 'l', 'd' }) || now == (Bytes { 'n', 'e', 'w' }));
            EXPECT_EQ(entryCountOf(folder.path()), 1u);
            EXPECT_EQ(entryCountOf(working.path()), 0u);
        }
    }
    std::filesystem::current_path(before);
}

// --- Resource reader

// A hand-made resource table: blobs of a u32 byte count and the content.
const unsigned char kHello[] = { 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o' };
// The byte count is stored least significant byte first, so {5,0,0,0} is 5. "test/twice" appears
// twice, kEmpty has no content, and the record with nullptr ends the table.
const unsigned char kFirst[] = { 1, 0, 0, 0, '1' };
const unsigned char kSecond[] = { 1, 0, 0, 0, '2' };
const unsigned char kEmpty[] = { 0, 0, 0, 0 };
const CResourceRecord kTestTable[] = {
    { kHello, "test/hello.txt" }, { kFirst, "test/twice" }, { kSecond, "test/twice" }, { kEmpty, "test/empty" },
    { nullptr, "" },
};

// The table is registered once, before the first test of the suite.
class ResourceReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerResources(kTestTable); }
};

// A table record is served in place: the read pointer is the record's own bytes just past the
// 4-byte count.
TEST_F(ResourceReader, ReadsEmbeddedBytesInPlace)
{
    CResourceReader reader;
    ASSERT_EQ(reader.open("test/hello.txt"), nullptr);
    std::int32_t size = 0;
    ASSERT_EQ(reader.getSizeInt(&size), nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(reader.getReadPtr(), kHello + 4);
    EXPECT_EQ(readAll(reader), (Bytes { 'h', 'e', 'l', 'l', 'o' }));

    // Reading past the end fails with three lines, a message and two where-lines from the memory
    // reader and the resource reader. The message gives position 5, count 1 and size 5.
    std::uint8_t b;
    CError* error = reader.read(&b, 1);
    ASSERT_NE(error, nullptr);
    const CStringArray& lines = error->getLines();
    ASSERT_EQ(lines.count(), 3);
    EXPECT_NE(text(lines[1]).find("MemoryReader.h"), std::string::npos);
    EXPECT_NE(text(lines[2]).find("ResourceReader.cpp"), std::string::npos);
    EXPECT_EQ(messageOf(error), "Premature end of memory resource while reading (pos 5, count 1, size 5).");

    // Opening again starts afresh.
    ASSERT_EQ(reader.open("test/twice"), nullptr);
    EXPECT_EQ(readAll(reader), (Bytes { '2' })) << "the later of two records wins";
    ASSERT_EQ(reader.open("test/empty"), nullptr);
    // A record of zero bytes has a null read pointer and reads nothing.
    EXPECT_EQ(reader.getReadPtr(), nullptr);
    EXPECT_TRUE(readAll(reader).empty());
}

// A name missing from the table is opened as a file, which is read as a stream with a null read
// pointer.
TEST_F(ResourceReader, FallsBackToFiles)
{
    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("onDisk");
    writeWholeFile(name, { 'd', 'i', 's', 'k' });
    CResourceReader reader;
    ASSERT_EQ(reader.open(str(name)), nullptr);
    EXPECT_EQ(reader.getReadPtr(), nullptr);
    EXPECT_EQ(readAll(reader), (Bytes { 'd', 'i', 's', 'k' }));

    // Table names match exactly, so a different case falls back to the file system. A backslash in
    // the name is shown as a slash.
    EXPECT_EQ(messageOf(reader.open("test/Hello.txt")),
              "Unable to open file 'test/Hello.txt' for reading (error 2: the folder 'test' is missing).")
        << "names are exact";
    EXPECT_EQ(messageOf(reader.open("test\\nothing")),
              "Unable to open file 'test/nothing' for reading (error 2: the folder 'test' is missing).");

    CResourceReader unopened;
    std::uint8_t b;
    // Reading from a reader that was never opened is an error.
    EXPECT_EQ(messageOf(unopened.read(&b, 1)), "Resource reader not open.");
}

// A record built in a write buffer, wrapped in a tagged block, written to a locked file,
// then read back through the resource reader from the file and from a resource table.
TEST_F(ResourceReader, RecordTravelsThroughFileAndTable)
{
    const std::uint32_t presetTag = 0x73727061; // "aprs"
    // The record is a string, a u32 and a raw block of 1000 bytes that cycle through 0 to 6. The
    // same three reads at the end must get them back in this order.
    CWriteSeqBuffer record;
    ASSERT_EQ(record.writeString("Warm clip"), nullptr);
    ASSERT_EQ(record.writeU32(14), nullptr);
    CByteBuffer values;
    ASSERT_TRUE(values.allocate(1000));
    for (std::uint32_t i = 0; i < 1000; ++i)
        values.getData()[i] = std::uint8_t(i % 7);
    ASSERT_EQ(record.writeRawBlock(values), nullptr);
    CByteBuffer original;
    // moveTo hands the built bytes to 'original', and 'expected' keeps a copy to compare with.
    ASSERT_EQ(record.moveTo(original), nullptr);
    const Bytes expected(original.getData(), original.getData() + original.getSize());

    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("Warm clip.cpf");
    {
        CFileWriter file;
        ASSERT_EQ(file.openReplacing(str(name)), nullptr);
        bool locked = false;
        // No one else holds the new version, so a 250 wait gets the lock. The same tag given here
        // must be given when reading the compressed block back.
        ASSERT_EQ(file.lock(&locked, 250, 10), nullptr);
        ASSERT_TRUE(locked);
        ASSERT_EQ(file.writeCompressedData(original, presetTag), nullptr);
        ASSERT_EQ(file.commit(), nullptr);
    }

    CResourceReader fromFile;
    ASSERT_EQ(fromFile.open(str(name)), nullptr);
    CByteBuffer back;
    // kMaxStreamBlock is passed on reading as the largest block size accepted.
    ASSERT_EQ(fromFile.readCompressedData(back, presetTag, kMaxStreamBlock), nullptr);
    EXPECT_EQ(Bytes(back.getData(), back.getData() + back.getSize()), expected);

    // The same block embedded under a name.
    static Bytes blob;
    const Bytes block = readWholeFile(name);
    // The count prefix is written least significant byte first, like the hand-made table.
    blob = { std::uint8_t(block.size()), std::uint8_t(block.size() >> 8), std::uint8_t(block.size() >> 16),
             std::uint8_t(block.size() >> 24) };
    blob.insert(blob.end(), block.begin(), block.end());
    const CResourceRecord table[] = { { blob.data(), "Presets/Warm clip.cpf" }, { nullptr, "" } };
    registerResources(table);
    CResourceReader fromTable;
    ASSERT_EQ(fromTable.open("Presets/Warm clip.cpf"), nullptr);
    // The table record is read in place, just past blob's 4-byte prefix.
    EXPECT_EQ(fromTable.getReadPtr(), blob.data() + 4);
    CByteBuffer embedded;
    ASSERT_EQ(fromTable.readCompressedData(embedded, presetTag, kMaxStreamBlock), nullptr);
    EXPECT_EQ(Bytes(embedded.getData(), embedded.getData() + embedded.getSize()), expected);

    // The bytes unpacked from the table are parsed in write order to show the record itself came
    // through.
    CMemoryReader parse(embedded.getData(), std::int32_t(embedded.getSize()));
    CString title;
    std::uint32_t count = 0;
    CByteBuffer raw;
    ASSERT_EQ(parse.readString(title), nullptr);
    ASSERT_EQ(parse.readU32(count), nullptr);
    ASSERT_EQ(parse.readRawBlock(raw), nullptr);
    EXPECT_EQ(text(title), "Warm clip");
    EXPECT_EQ(count, 14u);
    EXPECT_EQ(raw.getSize(), 1000u);
}

// --- Data sets

// A data set of a few strings.
class CWordSet : public CDataSet {
public:
    std::uint32_t getTypeId() const override { return 0x64726F77; } // "word"

    // Counts its calls so a test can see whether loading reached it. It reads a u32 count and then
    // that many strings, replacing the words. Any stream error is returned with this place added.
    CError* read(CInputStream& stream) override
    {
        ++reads;
        std::uint32_t n = 0;
        if (CError* e = stream.readU32(n))
            return addError(e, ZEL_HERE);
        words.clear();
        for (std::uint32_t i = 0; i < n; ++i) {
            CString word;
            if (CError* e = stream.readString(word))
                return addError(e, ZEL_HERE);
            words.push_back(text(word));
        }
        return nullptr;
    }

    // Mirrors read: the count of words, then each word as a string.
    CError* write(COutputStream& stream) override
    {
        if (CError* e = stream.writeU32(std::uint32_t(words.size())))
            return addError(e, ZEL_HERE);
        for (const std::string& w : words) {
            if (CError* e = stream.writeString(str(w)))
                return addError(e, ZEL_HERE);
        }
        return nullptr;
    }

    // The content saved and compared by the tests.
    std::vector<std::string> words;
    // How many times read was called.
    int reads = 0;
};

// Saves to a buffer and loads it back, saves over a longer file, and tries to load a file that
// does not exist.
TEST(DataSet, SavesAndLoads)
{
    CWordSet source;
    source.words = { "soft", "hard", std::string(5000, 'w') };

    CByteBuffer image;
    ASSERT_EQ(source.saveToBuffer(image), nullptr);
    CWordSet fromMemory;
    ASSERT_EQ(fromMemory.loadFromMemory(image), nullptr);
    EXPECT_EQ(fromMemory.words, source.words);

    const CTestFolder folder { "zel-streams" };
    const std::string name = folder.file("words.set");
    writeWholeFile(name, Bytes(100000, 'x'));
    // The 100000-byte file must end up as exactly the image, so saving replaces the file whole
    // rather than writing over its start.
    ASSERT_EQ(source.saveToFile(str(name)), nullptr);
    EXPECT_EQ(readWholeFile(name), Bytes(image.getData(), image.getData() + image.getSize()))
        << "exactly the new image replaces a longer file";
    CWordSet fromFile;
    ASSERT_EQ(fromFile.loadFromResource(str(name)), nullptr);
    EXPECT_EQ(fromFile.words, source.words);

    // A missing file gives a non-empty error, and read is never called.
    CWordSet missing;
    EXPECT_NE(messageOf(missing.loadFromResource(str(folder.file("none")))), "");
    EXPECT_EQ(missing.reads, 0) << "read is not called without data";
}

} // namespace
