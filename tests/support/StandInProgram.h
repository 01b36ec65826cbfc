#pragma once

// A stand-in for a program that the code under test starts by its name from PATH (the file
// dialog's "zenity", the browser's "xdg-open"), so that no test starts the one the machine
// has: a script in a temporary folder of its own, first on PATH while the object lives, that
// notes the arguments of each run and answers as the test says, at once. The folder and its
// PATH entry go with the object.

#include <string>
#include <utility>
#include <vector>

namespace zel::test {

class CStandInProgram {
public:
    // What one run writes on its standard output and error, and the status it ends with.
    struct CAnswer {
        CAnswer(std::string output, int status, std::string errors = {})
            : output(std::move(output)), status(status), errors(std::move(errors))
        {
        }

        std::string output;
        int status;
        std::string errors;
    };
    // A dialog program that the user closed without a choice.
    static CAnswer cancelled() { return { "", 1 }; }

    // Every run answers cancelled() until the test says otherwise.
    explicit CStandInProgram(const char* name);
    ~CStandInProgram();
    CStandInProgram(const CStandInProgram&) = delete;
    CStandInProgram& operator=(const CStandInProgram&) = delete;

    // The next runs answer these in turn, and every run after them answers as the last does.
    void answer(const std::vector<CAnswer>& inTurn);
    // The arguments of each run so far, in order, without the program's own name.
    std::vector<std::vector<std::string>> runs() const;
    // The runs so far are no longer listed.
    void forgetRuns();

    // The folder the program lives in, ending in "/": a place for the test's own files too.
    const std::string& folder() const noexcept { return dir; }

private:
    std::string dir;
};

} // namespace zel::test
