#pragma once

#include "Core/Log.h"

#include <string>
#include <vector>

namespace zel::test {

// Records every log line written while it lives (the most recent 250), so that a test can
// check what the code under test logged. Install one at a time, on the test's thread.
class CLogCapture {
public:
    CLogCapture() : previous(setLogConsole(&console)) {}
    ~CLogCapture() { setLogConsole(previous); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    // The lines logged so far as 8-bit texts, oldest first.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> texts;
        for (const CString& line : console.copyLines())
            texts.emplace_back(line.text(), line.length());
        return texts;
    }

    void clear() { console.clear(); }

private:
    CConsoleWindow console;
    CConsole* previous;
};

} // namespace zel::test
