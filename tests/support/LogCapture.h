#pragma once

#include "Core/Log.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zel::test {

// A log console that keeps every line written while it lives, from whichever thread, so that a
// test can check what the code under test logged. It is installed over the console before it
// and puts that one back when it goes; captures nest.
class CLogCapture final : public CConsole {
public:
    CLogCapture() : previous(setLogConsole(this)) {}
    ~CLogCapture() override { setLogConsole(previous); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    void clear() override
    {
        std::lock_guard hold(mutex);
        kept.clear();
    }
    void addLine(const char* text) override
    {
        std::lock_guard hold(mutex);
        kept.emplace_back(text);
    }

    // The lines logged so far, oldest first.
    std::vector<std::string> lines() const
    {
        std::lock_guard hold(mutex);
        return kept;
    }
    // How many lines hold the text.
    std::int32_t count(const std::string& needle) const
    {
        std::lock_guard hold(mutex);
        std::int32_t n = 0;
        for (const std::string& line : kept)
            n += line.find(needle) != std::string::npos ? 1 : 0;
        return n;
    }
    bool contains(const std::string& needle) const { return count(needle) > 0; }

private:
    mutable std::mutex mutex;
    std::vector<std::string> kept;
    CConsole* previous;
};

} // namespace zel::test
