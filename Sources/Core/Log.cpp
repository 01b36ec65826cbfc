#include "Core/Log.h"

#include "Core/FileFailure.h"
#include "Core/System.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zel {

namespace {

std::atomic<CConsole*> logConsole { nullptr };

// Guards only the log file. Statically initialised, so it exists before the first line
// and after the last exit handler.
pthread_mutex_t logMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
bool logTruncatePending = true;

class CLogMutexLock {
public:
    CLogMutexLock() noexcept { pthread_mutex_lock(&logMutex); }
    ~CLogMutexLock() { pthread_mutex_unlock(&logMutex); }
};

// The file gets a stream of its own, opened for each line, so that no buffer spans two
// lines and the host's standard error stays where the host put it.
void writeLogFile(const char* text, bool newline)
{
    CLogMutexLock hold;
    std::FILE* file = std::fopen(logFilePath, logTruncatePending ? "wb" : "ab");
    logTruncatePending = false;
    if (!file)
        return;
    std::fputs(text, file);
    if (newline)
        std::fputc('\n', file);
    std::fclose(file);
}

// The user's log, guarded by the log mutex; all null while it is closed.
const char* userLogMaker = nullptr;
const char* userLogGroup = nullptr;
const char* userLogName = nullptr;

// Set inside a CNoFileLogScope. Initial-exec: an audio thread's first touch of a thread-local
// of a loaded library would otherwise take memory from the system.
constinit thread_local bool noFileThread __attribute__((tls_model("initial-exec"))) = false;
// The innermost problem group open on this thread.
constinit thread_local CProblemGroup* openGroup __attribute__((tls_model("initial-exec"))) = nullptr;

// The problem lines of threads that may not touch files, until a thread that may writes them.
// A slot is claimed free, filled, then ready; only the writer, under the log mutex, frees it.
// The serial keeps the lines in the order they came.
enum : std::uint32_t { kSlotFree, kSlotFilling, kSlotReady };
struct CHeldLine {
    std::atomic<std::uint32_t> state { kSlotFree };
    std::uint64_t serial = 0;
    char text[1024];
};
CHeldLine heldLines[kHeldProblemLines];
std::atomic<std::uint64_t> heldLineSerial { 0 };
std::atomic<std::uint32_t> heldLineCount { 0 };
std::atomic<std::uint32_t> problemLinesLeftOut { 0 };

void holdProblemLine(const char* text) noexcept
{
    for (CHeldLine& slot : heldLines) {
        std::uint32_t expected = kSlotFree;
        if (!slot.state.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire,
                                                std::memory_order_relaxed))
            continue;
        slot.serial = heldLineSerial.fetch_add(1, std::memory_order_relaxed);
        std::size_t n = 0;
        for (; text[n] && n + 1 < sizeof slot.text; ++n)
            slot.text[n] = text[n];
        slot.text[n] = 0;
        slot.state.store(kSlotReady, std::memory_order_release);
        heldLineCount.fetch_add(1, std::memory_order_release);
        return;
    }
    problemLinesLeftOut.fetch_add(1, std::memory_order_relaxed);
}

// The user's log file for the settings folder of now, built without allocating (the log must
// work when memory has run out); false while the log is closed or no folder is known.
bool buildUserLogPath(char (&path)[4096]) noexcept
{
    if (!userLogName || !CSystem::getUserConfigFolder(path, sizeof path))
        return false;
    const std::size_t used = std::strlen(path);
    const int n = std::snprintf(path + used, sizeof path - used, "/%s/%s/%s/%s.log", userLogMaker, userLogGroup,
                                userLogName, userLogName);
    return n > 0 && std::size_t(n) < sizeof path - used;
}

// Makes every missing folder above the file.
void makeFoldersOf(char* path) noexcept
{
    for (char* slash = std::strchr(path + 1, '/'); slash; slash = std::strchr(slash + 1, '/')) {
        *slash = 0;
        if (mkdir(path, 0755) != 0 && errno != EEXIST) {
            *slash = '/';
            return;
        }
        *slash = '/';
    }
}

// Room for a date and a line of the log (1023 characters at most, longer ones are cut).
constexpr std::size_t kDatedLineBytes = 1100;

// The line as the file keeps it: the local date and time, the text and a line break; its length.
std::size_t datedLine(const char* text, char (&line)[kDatedLineBytes]) noexcept
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    char date[32] = "";
    if (localtime_r(&now, &local))
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S ", &local);
    const int n = std::snprintf(line, sizeof line, "%s%s\n", date, text);
    if (n <= 0)
        return 0;
    if (std::size_t(n) < sizeof line)
        return std::size_t(n);
    line[sizeof line - 2] = '\n';
    return sizeof line - 1;
}

// 0, or the errno of the write that failed.
int writeWhole(int fd, const char* bytes, std::size_t length) noexcept
{
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes += n;
        length -= std::size_t(n);
    }
    return 0;
}

bool sameFile(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Appends one dated line to the user's log file in a single write, under the file's lock: a
// line that would take the file to the limit first moves it aside. The lock is what another
// process of the product takes too, so that two never move the file aside at once nor add
// past the limit; a file moved aside between the open and the lock is opened again. A line
// that does not go in whole (a full disk) is taken out again, and a file it leaves empty is
// removed. 0, or the errno of what failed.
int appendUserLogFile(char (&path)[4096], const char* text)
{
    char line[kDatedLineBytes];
    const std::size_t length = datedLine(text, line);
    if (length == 0)
        return 0;
    bool foldersMade = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != ENOENT || foldersMade)
                return errno;
            makeFoldersOf(path);
            foldersMade = true;
            continue;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat opened, named;
        const bool current = fstat(fd, &opened) == 0 && stat(path, &named) == 0 && sameFile(opened, named);
        // Without a lock (a file system that has none) the line still goes in.
        if (locked == 0 && !current) {
            close(fd);
            continue;
        }
        if (current && opened.st_size > 0 && opened.st_size + off_t(length) >= kUserLogFileLimit) {
            char older[sizeof path + 2];
            std::snprintf(older, sizeof older, "%s.1", path);
            std::rename(path, older);
            close(fd);
            continue;
        }
        const int failure = writeWhole(fd, line, length);
        if (failure != 0 && current && S_ISREG(opened.st_mode)) {
            [[maybe_unused]] const int undone = opened.st_size == 0 ? unlink(path) : ftruncate(fd, opened.st_size);
        }
        close(fd);
        return failure;
    }
    return 0;
}

// One write for the whole line, so that lines of several threads or plug-ins do not mix.
void writeStandardError(const char* text)
{
    char line[1200];
    const int n = std::snprintf(line, sizeof line, "%s: %s\n", userLogName, text);
    if (n <= 0)
        return;
    const std::size_t length = std::size_t(n) < sizeof line ? std::size_t(n) : sizeof line - 1;
    if (length == sizeof line - 1)
        line[length - 1] = '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
}

// Set once standard error has said that the user's log cannot be written; a line that goes in
// clears it, so that the next failure is said again. Under the log mutex.
bool userLogFileFailing = false;

// Under the log mutex.
void writeUserLogLocked(const char* text)
{
    if (!userLogName)
        return;
    writeStandardError(text);
    char path[4096];
    if (!buildUserLogPath(path))
        return;
    const int failure = appendUserLogFile(path, text);
    const bool toldBefore = std::exchange(userLogFileFailing, failure != 0);
    if (failure == 0 || toldBefore)
        return;
    char words[1024];
    char notice[sizeof path + sizeof words + 128];
    std::snprintf(notice, sizeof notice,
                  "The log file '%s' cannot be written: %s. Until it can, problems go to standard error only.", path,
                  describeFileFailure(failure, path, words, sizeof words));
    writeStandardError(notice);
}

// Under the log mutex, on a thread that may touch files: the held lines in the order they came,
// then the count of those that found no slot.
void writeHeldLinesLocked()
{
    while (heldLineCount.load(std::memory_order_acquire) > 0) {
        CHeldLine* first = nullptr;
        for (CHeldLine& slot : heldLines) {
            if (slot.state.load(std::memory_order_acquire) == kSlotReady && (!first || slot.serial < first->serial))
                first = &slot;
        }
        if (!first)
            break; // a line is still being filled: the next writer takes it
        writeUserLogLocked(first->text);
        first->state.store(kSlotFree, std::memory_order_release);
        heldLineCount.fetch_sub(1, std::memory_order_acq_rel);
    }
    if (const std::uint32_t leftOut = problemLinesLeftOut.exchange(0, std::memory_order_relaxed)) {
        char note[160];
        std::snprintf(note, sizeof note,
                      "%u problem lines of the audio thread were left out of this log: more came at once than it "
                      "holds for that thread.",
                      unsigned(leftOut));
        writeUserLogLocked(note);
    }
}

} // namespace

void CConsoleWindow::clear()
{
    std::lock_guard hold(mutex);
    lines.clear();
}

void CConsoleWindow::addLine(const char* text)
{
    std::lock_guard hold(mutex);
    lines.append(text);
    if (lines.count() > kMaxLines)
        lines.removeAt(0);
}

CStringArray CConsoleWindow::copyLines() const
{
    std::lock_guard hold(mutex);
    return lines;
}

CConsole* setLogConsole(CConsole* console) noexcept { return logConsole.exchange(console); }

void logLine(const char* text, bool newline)
{
    if (CConsole* console = logConsole.load())
        console->addLine(text);
    if (logFilePath[0] && !noFileThread)
        writeLogFile(text, newline);
}

void openUserLog(const char* makerName, const char* groupFolderName, const char* productName) noexcept
{
    const bool open = makerName && groupFolderName && productName;
    CLogMutexLock hold;
    userLogMaker = open ? makerName : nullptr;
    userLogGroup = open ? groupFolderName : nullptr;
    userLogName = open ? productName : nullptr;
}

CString userLogFilePath()
{
    CLogMutexLock hold;
    char path[4096];
    CString out;
    if (buildUserLogPath(path))
        out.fromUtf8(path);
    return out;
}

void logProblem(const char* text)
{
    if (CProblemGroup::hold(text))
        return;
    logLine(text, true);
    if (noFileThread) {
        holdProblemLine(text);
        return;
    }
    CLogMutexLock hold;
    writeHeldLinesLocked();
    writeUserLogLocked(text);
}

void writeHeldProblemLines()
{
    if (noFileThread || (heldLineCount.load(std::memory_order_acquire) == 0
                         && problemLinesLeftOut.load(std::memory_order_relaxed) == 0))
        return;
    CLogMutexLock hold;
    writeHeldLinesLocked();
}

void logProblemFormatted(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logProblem(line);
}

CProblemGroup::CProblemGroup() noexcept : outer(openGroup) { openGroup = this; }

CProblemGroup::~CProblemGroup()
{
    openGroup = outer;
    for (int i = 0; i < count; ++i)
        logProblem(lines[i]);
    if (leftOut > 0)
        logProblemFormatted("%d more lines of detail of this problem were left out.", leftOut);
}

void CProblemGroup::insert(int at, const char* text) noexcept
{
    if (count == kGroupLines) {
        ++leftOut;
        // The lead keeps its room: the latest line kept back gives way to it.
        if (at == count)
            return;
        --count;
    }
    std::memmove(lines[at + 1], lines[at], sizeof lines[0] * std::size_t(count - at));
    std::snprintf(lines[at], sizeof lines[at], "%s", text);
    ++count;
}

void CProblemGroup::lead(const char* text) noexcept
{
    if (leadCount == kGroupLines) {
        ++leftOut;
        return;
    }
    insert(leadCount++, text);
}

CProblemLine::CProblemLine(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
}

bool CProblemGroup::hold(const char* text) noexcept
{
    CProblemGroup* group = openGroup;
    if (!group)
        return false;
    group->insert(group->count, text);
    return true;
}

CNoFileLogScope::CNoFileLogScope() noexcept : outer(!noFileThread) { noFileThread = true; }

CNoFileLogScope::~CNoFileLogScope()
{
    if (outer)
        noFileThread = false;
}

void logFormatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logFormattedList(format, args);
    va_end(args);
}

void logFormattedList(const char* format, va_list args)
{
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    logLine(line, true);
}

void logObjectLine(const char* message, const CString& fullName)
{
    if (fullName.isEmpty())
        logLine(message, true);
    else
        logFormatted("%s // %s", message, fullName.toNarrow().text());
}

void logObjectProblem(const char* message, const CString& fullName)
{
    if (fullName.isEmpty())
        logProblem(message);
    else
        logProblemFormatted("%s // %s", message, fullName.toNarrow().text());
}

void clearLog()
{
    if (CConsole* console = logConsole.load())
        console->clear();
    CLogMutexLock hold;
    logTruncatePending = true;
}

} // namespace zel
