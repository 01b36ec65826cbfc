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

// Writes one log line to the console and the log file, whichever exist. Any thread. These are
// the developer lines; a problem the user meets goes through logProblem (below).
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
// Two kinds of line go through the log. A problem line tells of something the user meets: an
// operation that failed, a request refused, a part left out, a fallback taken. Its first line
// says in the user's words what failed and what the plug-in did about it ("The window
// \"Settings\" does not open: memory ran out while it was made."); lines of detail (the code's
// messages, internal names, an error's locations) may follow it, never precede it. Problem lines
// go through logProblem, logProblemFormatted, logObjectProblem, logErrors or showErrorMessage,
// and a problem group (below) keeps what an operation met behind what it failed at. Every other
// line (progress, timing, debugging dumps and traces) is a developer line: logLine,
// logFormatted, logObjectLine, which release builds write nowhere; a function that passes its
// caller's text on to one is a developer call too, and is named trace... or dump...
// scripts/check-log-lines.sh keeps problem wording out of developer lines and their callers.
//
// Problem lines also reach the user: standard error, which hosts show or keep, as
// "<product>: <line>", and the file "<maker>/<group>/<product>/<product>.log" of the user's
// settings folder (for this product "$XDG_CONFIG_HOME/Zelmora/Audio Plug-Ins/Plinkar/
// Plinkar.log", by default below "~/.config"), each line dated and appended with the file
// opened for that line alone. The file stays below kUserLogFileLimit bytes: a line that would
// take it there first moves it to "<product>.log.1" (replacing the one before), and a new one
// starts. The file is locked while a line goes in, so that the product's instances in several
// processes append and move it aside one at a time. A clean run writes no problem line, so the
// file only exists once something went wrong. A line that does not go in whole (a full disk) is
// taken out again, and a file it would leave empty is removed; standard error then says once,
// with why in words, that the file cannot be written, and again only after a line went in.
//
// The plug-in's start-up opens the user's log; other programs (tools, tests) keep it closed
// unless they open it, and tests point the settings folder ($XDG_CONFIG_HOME) at a folder of
// their own. A thread inside a CNoFileLogScope (the host's processing thread in each of the
// calls it makes there) touches no file and never waits: its problem lines reach the console at
// once and wait, kHeldProblemLines at most, for the next problem line of another thread or for
// writeHeldProblemLines, which write them; the count of those beyond is written instead.

inline constexpr long kUserLogFileLimit = 1 << 20;
inline constexpr int kHeldProblemLines = 16;

// Problem lines go to the user's log from now on, named as above; the texts are kept, not
// copied. A null name closes the log.
void openUserLog(const char* makerName, const char* groupFolderName, const char* productName) noexcept;
// The path of the user's log file as it would be written now; empty while the log is closed
// or no settings folder is known.
CString userLogFilePath();

// Writes a problem line: the log, and the user's log when it is open. Any thread.
void logProblem(const char* text);

// A problem line made with printf (cut at 1023 characters) for the functions that take one,
// made without allocating: showErrorMessage(CProblemLine("The bank '%s' ...", name), error).
// A CString goes in through CUtf8Text.
class CProblemLine {
public:
    CProblemLine(const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));
    operator const char*() const noexcept { return text; }

private:
    char text[1024];
};
// The printf form of logProblem; the line is cut at 1023 characters.
void logProblemFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A problem line about an object: "message // full name", the message alone for an empty name.
void logObjectProblem(const char* message, const CString& fullName);
// Writes the problem lines that threads inside a CNoFileLogScope left waiting; nothing on such
// a thread. The plug-in's main thread calls it as it serves the host.
void writeHeldProblemLines();

// The problem lines of an operation that can fail as a whole (an editor or a window being
// made, a host's state being restored), kept back while one lives on the thread. The user
// reads first what the operation failed at, in the lines of lead(), and after them, as their
// detail, the problems met on the way (a part of the layout that found no memory); an
// operation that did not fail writes them as they came. Lines beyond kGroupLines are counted,
// and the count is written instead. A group inside another on the same thread writes into the
// outer one when it ends.
class CProblemGroup {
public:
    static constexpr int kGroupLines = 24;

    CProblemGroup() noexcept;
    // Writes the lead, then the lines kept back.
    ~CProblemGroup();
    CProblemGroup(const CProblemGroup&) = delete;
    CProblemGroup& operator=(const CProblemGroup&) = delete;

    // Adds a line to the lead, which goes before every line kept back: first what the
    // operation failed at and what the plug-in did, in the user's words, then its cause. Cut
    // at 1023 characters.
    void lead(const char* text) noexcept;

    // Keeps a problem line of this thread back; false when no group is open on it.
    static bool hold(const char* text) noexcept;

private:
    void insert(int at, const char* text) noexcept;

    CProblemGroup* outer;
    int count = 0;
    int leadCount = 0;
    int leftOut = 0;
    char lines[kGroupLines][1024];
};

// While one lives on a thread, that thread touches no file through the log (see above).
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
