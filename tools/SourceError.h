#pragma once

#include <stdexcept>
#include <string>

namespace zeltools {

// A fault in an input file. what() reads "file:line: message", the form editors and build
// logs turn into a link; line 0 stands for the file as a whole.
class CSourceError : public std::runtime_error {
public:
    CSourceError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(format(file, line, message)), sourceLine(line), text(message)
    {
    }

    int line() const noexcept { return sourceLine; }
    const std::string& message() const noexcept { return text; }

private:
    static std::string format(const std::string& file, int line, const std::string& message)
    {
        return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
    }

    int sourceLine;
    std::string text;
};

} // namespace zeltools
