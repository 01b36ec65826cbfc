#pragma once

// A log console that keeps the lines for a test to look at.

#include "Core/Log.h"

#include <string>
#include <vector>

namespace zel::test {

class CLogLines final : public CConsole {
public:
    void clear() override { lines.clear(); }
    void addLine(const char* text) override { lines.emplace_back(text); }
    bool contains(const std::string& needle) const
    {
        for (const std::string& line : lines) {
            if (line.find(needle) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<std::string> lines;
};

} // namespace zel::test
