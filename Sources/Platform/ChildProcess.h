#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zel {

// Starts a program with an argument vector: no shell sees the arguments, so no character of
// them is interpreted. The program starts with no blocked or ignored signals, standard input
// from /dev/null, and no descriptor of the process beyond standard input, output and error.
// The call returns once the program runs, or with the errno of why it could not start.
class CChildProcess {
public:
    // Where the program would be found ("/" in it: that path; else on PATH); empty when
    // nowhere.
    static std::string findProgram(const char* program);

    // Runs as a grandchild that the system adopts, so that no ended child is ever left to
    // reap. args[0] is the program's name as it sees it.
    static int startDetached(const char* program, const std::vector<std::string>& args);

    // Runs as a child whose standard output is outputFd; *pid names it for the caller, who
    // reaps it (waitpid).
    static int startWithOutput(const char* program, const std::vector<std::string>& args, int outputFd, pid_t* pid);
};

} // namespace zel
