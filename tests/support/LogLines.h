#pragma once

// A log console that keeps the lines for a test to look at.

#include "Core/Log.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zel::test {

class CLogLines final : public CConsole {
public:
    void clear() override { lines.clear(); }
    void addLine(const char* text) override { lines.emplace_back(text); }
    // How many lines hold the text.
    std::int32_t count(const std::string& needle) const
    {
        std::int32_t n = 0;
        for (const std::string& line : lines)
            n += line.find(needle) != std::string::npos ? 1 : 0;
        return n;
    }
    bool contains(const std::string& needle) const { return count(needle) > 0; }

    std::vector<std::string> lines;
};

} // namespace zel::test
