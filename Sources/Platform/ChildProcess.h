#pragma once

#include <cstddef>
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

    // Runs with standard output outputFd and standard error errorFd (-1: the process's own),
    // under a small child of ours that waits for it and then writes to outputFd a NUL and the
    // program's wait status (kStatusTrailerSize bytes in all, see readStatusTrailer). So the
    // caller learns how the program ended from its output alone, also in a host that ignores
    // SIGCHLD or reaps every child itself. *pid names that child for the caller, who reaps it
    // (waitpid; ECHILD means the host did), or ends it with end(). The child passes SIGTERM on
    // to the program, and a second SIGTERM as SIGKILL.
    static int startWithOutput(const char* program, const std::vector<std::string>& args, int outputFd, int errorFd,
                               pid_t* pid);
    // Ends a program started with startWithOutput, named by its waiting child, and reaps that
    // child: SIGTERM, then, for a program that lingers, SIGKILL; returns once both are gone.
    static void end(pid_t pid);

    static constexpr std::size_t kStatusTrailerSize = 1 + sizeof(int);

    // Takes the trailer off the end of an output read in full: true with the wait status, false
    // when the output ends without one (the waiting child was killed).
    [[nodiscard]] static bool readStatusTrailer(std::string& output, int& status);
};

} // namespace zel
