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

} // namespace zel
