#pragma once

// A stand-in for a program that the code under test starts by its name from PATH (the file
// dialog's "zenity", the browser's "xdg-open"), so that no test starts the one the machine
// has: a script in a test folder of its own (support/TestFolder.h), first on PATH while the
// object lives, that notes the arguments of each run and answers as the test says, at once,
// or shows its window until it is ended. The folder and its PATH entry go with the object, and
// so does a run that still shows its window.

#include <sys/types.h>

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
        enum class EHang { kNo, kYes, kIgnoringTerm } hang = EHang::kNo;
    };
    // A dialog program that the user closed without a choice.
    static CAnswer cancelled() { return { "", 1 }; }
    // A dialog that the user leaves open: the run stays until it is ended; with
    // `ignoringTerm`, only SIGKILL ends it.
    static CAnswer leftOpen(bool ignoringTerm);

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
    // The process ids of the runs left open so far, once each has noted its run.
    std::vector<pid_t> openRuns() const;

    // The folder the program lives in, ending in "/": a place for the test's own files too.
    const std::string& folder() const noexcept { return dir; }

private:
    std::string dir;
};

// A process as /proc tells of it: its state letter ('Z' for one that has ended and waits to be
// reaped) and the process that started it; state 0 once it is gone.
struct CProcessStatus {
    char state = 0;
    pid_t parent = 0;
};
CProcessStatus processStatusOf(pid_t process);
// The process that started a process; 0 when it is gone.
inline pid_t parentProcessOf(pid_t process) { return processStatusOf(process).parent; }
// Gone and reaped by its parent: no such process, not even one that has ended.
bool isGoneAndReaped(pid_t process);

} // namespace zel::test
