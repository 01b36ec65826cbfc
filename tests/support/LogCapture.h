#pragma once

#include "Core/ByteBuffer.h"
#include "Core/Log.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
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

// The product's user log, opened for the capture's life in the test's settings folder and read
// back as the user reads it: the problem lines alone (no developer line), without their dates.
class CUserLogCapture {
public:
    CUserLogCapture()
    {
        openUserLog("Zelmora", "Audio Plug-Ins", "Plinkar");
        const CByteBuffer utf8 = userLogFilePath().toUtf8();
        path = reinterpret_cast<const char*>(utf8.getData());
        std::filesystem::remove(path);
    }
    ~CUserLogCapture() { openUserLog(nullptr, nullptr, nullptr); }
    CUserLogCapture(const CUserLogCapture&) = delete;
    CUserLogCapture& operator=(const CUserLogCapture&) = delete;

    void clear() const { std::filesystem::remove(path); }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> read;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            read.push_back(line.substr(std::string("2026-01-01 00:00:00 ").size()));
        return read;
    }

private:
    std::string path;
};

} // namespace zel::test
