#include "Core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <pthread.h>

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
    if (logFilePath[0])
        writeLogFile(text, newline);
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
