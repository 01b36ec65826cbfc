#pragma once

// A shared-banks-peer process (peer/SharedBanksPeer.cpp) for the tests of the shared banks: a
// process of the product beside the test's, on the same settings folder, running the commands
// given. The test program names the peer's path in ZEL_SHARED_BANKS_PEER.

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace zel::test {

class CPeerProcess {
public:
    CPeerProcess(const std::string& dataName, std::vector<std::string> commands)
    {
        commands.insert(commands.begin(), { ZEL_SHARED_BANKS_PEER, dataName });
        std::vector<char*> argv;
        for (std::string& word : commands)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, ZEL_SHARED_BANKS_PEER, nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
    }
    ~CPeerProcess()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    CPeerProcess(const CPeerProcess&) = delete;
    CPeerProcess& operator=(const CPeerProcess&) = delete;

    bool started() const noexcept { return pid > 0; }
    // Whether it still runs; false once it has ended, and then its status is known.
    bool running()
    {
        if (pid <= 0)
            return false;
        if (waitpid(pid, &status, WNOHANG) == 0)
            return true;
        pid = -1;
        return false;
    }
    // Waits for its end: true when it ended well.
    bool succeeded()
    {
        if (pid > 0 && waitpid(pid, &status, 0) == pid)
            pid = -1;
        return pid < 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid = -1;
    int status = -1;
};

} // namespace zel::test
