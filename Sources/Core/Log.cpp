#include "Core/Log.h"

#include "Core/System.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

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
std::atomic<std::uint32_t> problemLinesLeftOut { 0 };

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

// Appends one dated line to the user's log file, moving a full file aside first.
void appendUserLogFile(const char* text)
{
    char path[4096];
    if (!buildUserLogPath(path))
        return;
    struct stat info;
    if (stat(path, &info) != 0) {
        makeFoldersOf(path);
    } else if (info.st_size >= kUserLogFileLimit) {
        char older[sizeof path + 2];
        std::snprintf(older, sizeof older, "%s.1", path);
        std::rename(path, older);
    }
    std::FILE* file = std::fopen(path, "ab");
    if (!file)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    char date[32] = "";
    if (localtime_r(&now, &local))
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S ", &local);
    std::fprintf(file, "%s%s\n", date, text);
    std::fclose(file);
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

void writeUserLog(const char* text)
{
    CLogMutexLock hold;
    if (!userLogName)
        return;
    writeStandardError(text);
    appendUserLogFile(text);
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
    if (noFileThread) {
        problemLinesLeftOut.fetch_add(1, std::memory_order_relaxed);
        logLine(text, true);
        return;
    }
    if (const std::uint32_t leftOut = problemLinesLeftOut.exchange(0, std::memory_order_relaxed)) {
        char note[96];
        std::snprintf(note, sizeof note, "problem lines of an audio thread left out of this log: %u", unsigned(leftOut));
        writeUserLog(note);
    }
    logLine(text, true);
    writeUserLog(text);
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

void clearLog()
{
    if (CConsole* console = logConsole.load())
        console->clear();
    CLogMutexLock hold;
    logTruncatePending = true;
}

} // namespace zel
