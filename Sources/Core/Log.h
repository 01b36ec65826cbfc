#pragma once

#include "Core/CheckedObject.h"
#include "Core/StringArray.h"

#include <cstdarg>
#include <cstdint>
#include <mutex>

namespace zel {

// Receives log lines as they are written.
class CConsole : public CCheckedObject {
public:
    ~CConsole() override = default;

    // Forgets all lines.
    virtual void clear() = 0;
    // One line, without its line break; may be called from any thread.
    virtual void addLine(const char* text) = 0;
};

// The framework's console: keeps the most recent 250 lines.
class CConsoleWindow : public CConsole {
public:
    static constexpr std::int32_t kMaxLines = 250;

    void clear() override;
    void addLine(const char* text) override;

    // A copy of the lines kept, oldest first.
    CStringArray copyLines() const;

private:
    mutable std::recursive_mutex mutex;
    CStringArray lines;
};

// The log file, fixed when the library is built; empty (no file) unless a developer build
// names one.
#ifndef ZEL_LOG_FILE_PATH
#define ZEL_LOG_FILE_PATH ""
#endif
inline constexpr const char logFilePath[] = ZEL_LOG_FILE_PATH;

// Installs the console that receives every log line (null: none) and returns the one
// installed before. The library installs none; tests and developer tools do. A console
// must stay alive until it has been replaced and no thread is still logging into it.
CConsole* setLogConsole(CConsole* console) noexcept;

// Writes one log line to the console and the log file, whichever exist. Any thread.
void logLine(const char* text, bool newline);
// The printf form of logLine; the line is cut at 1023 characters.
void logFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line about an object: "message // full name", the message alone for an empty name.
void logObjectLine(const char* message, const CString& fullName);
// The same with the arguments of a caller's own variadic function.
void logFormattedList(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// Clears the console and makes the next line start a new log file.
void clearLog();

// --- The user's log
//
// Lines about problems (something failed, was refused or left out; every entry of an error that
// logErrors writes) are log lines that also reach the user: standard error, which hosts show or
// keep, as "<product>: <line>", and the file "<maker>/<group>/<product>/<product>.log" of the
// user's settings folder (for this product "$XDG_CONFIG_HOME/Zelmora/Audio Plug-Ins/Plinkar/
// Plinkar.log", by default below "~/.config"), each line dated and appended with the file
// opened for that line alone. When the file has reached kUserLogFileLimit bytes it becomes
// "<product>.log.1" (replacing the one before) and a new one starts. A clean run writes no
// problem line, so the file only exists once something went wrong.
//
// The plug-in's start-up opens the user's log; other programs (tools, tests) keep it closed
// unless they open it, and tests point the settings folder ($XDG_CONFIG_HOME) at a folder of
// their own. A thread inside a CNoFileLogScope (an audio thread in a block) touches no file:
// its problem lines reach the console only, and the next problem line of another thread says
// how many were left out.

inline constexpr long kUserLogFileLimit = 1 << 20;

// Problem lines go to the user's log from now on, named as above; the texts are kept, not
// copied. A null name closes the log.
void openUserLog(const char* makerName, const char* groupFolderName, const char* productName) noexcept;
// The path of the user's log file as it would be written now; empty while the log is closed
// or no settings folder is known.
CString userLogFilePath();

// Writes a problem line: the log, and the user's log when it is open. Any thread.
void logProblem(const char* text);
// The printf form of logProblem; the line is cut at 1023 characters.
void logProblemFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While one lives on a thread, that thread's problem lines touch no file (see above).
class CNoFileLogScope {
public:
    CNoFileLogScope() noexcept;
    ~CNoFileLogScope();
    CNoFileLogScope(const CNoFileLogScope&) = delete;
    CNoFileLogScope& operator=(const CNoFileLogScope&) = delete;

private:
    bool outer;
};

} // namespace zel
