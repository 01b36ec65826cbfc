#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string_view>

namespace zel::test {

bool isOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

pid_t startTiedProgram(std::vector<std::string> args, std::vector<std::string> environment, int inheritedFd)
{
    // Everything the child needs is made before the fork: the child only execs.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        if (inheritedFd != -1)
            fcntl(inheritedFd, F_SETFD, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (environment.empty())
            execvp(argv[0], argv.data());
        else
            execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

bool CXvfbServer::available() { return isOnPath("Xvfb"); }

CXvfbServer::CXvfbServer(const char* screen, std::vector<std::string> extra)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure = "no pipe";
        return;
    }
    // Without GLX, which nothing here draws through, a server starts in half the time: it loads
    // no OpenGL driver.
    std::vector<std::string> args = { "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                      "-nolisten", "tcp", "-noreset", "-extension", "GLX" };
    args.insert(args.end(), extra.begin(), extra.end());
    child = startTiedProgram(std::move(args), {}, fds[1]);
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        failure = "no process";
        return;
    }
    std::string number;
    // The server writes its number once it listens, and the pipe ends if it dies first; the
    // long limit only guards against a server that hangs (a loaded machine starts it slowly).
    pollfd watched { fds[0], POLLIN, 0 };
    char c;
    while (poll(&watched, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(fds[0]);
    if (number.empty()) {
        failure = "Xvfb did not start";
        return;
    }
    display = ":" + number;
}

double CXvfbServer::cpuSeconds() const
{
    clockid_t clock {};
    timespec t {};
    if (!started() || clock_getcpuclockid(child, &clock) != 0 || clock_gettime(clock, &t) != 0)
        return 0.0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

CXvfbServer::~CXvfbServer()
{
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

} // namespace zel::test
