#include "Platform/BrowserLauncher.h"

#include "Core/ByteBuffer.h"
#include "Core/Log.h"
#include "Core/String.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zel {

namespace {

const char* launcherProgram = "xdg-open";

// Where execvp would find the program; empty when nowhere.
std::string findProgram(const char* program)
{
    if (std::strchr(program, '/'))
        return ::access(program, X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const std::size_t end = folders.find(':');
        std::string candidate(folders.substr(0, end));
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string_view::npos)
            return {};
        folders.remove_prefix(end + 1);
    }
}

// Everything the forked children use is prepared before the fork: they may only make
// async-signal-safe calls, since another thread of the host may have held a lock.
struct CLaunch {
    const char* path;
    char* argv[3];
    int highestDescriptor;
    int errorPipe;
};

void reportToParent(int errorPipe, int error)
{
    [[maybe_unused]] const ssize_t written = ::write(errorPipe, &error, sizeof error);
}

[[noreturn]] void execProgram(const CLaunch& launch)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input > 0) {
        ::dup2(input, 0);
        ::close(input);
    }
    // The error pipe is close-on-exec already; every other descriptor of the host becomes so.
    if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd <= launch.highestDescriptor; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execve(launch.path, launch.argv, environ);
    reportToParent(launch.errorPipe, errno);
    ::_exit(127);
}

int highestDescriptor()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 65535;
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 1;
}

// Starts the program through a middle child that ends at once; 0 or the errno of the failure.
int startDetached(CLaunch& launch)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return errno;
    launch.errorPipe = pipe[1];
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(pipe[0]);
        const pid_t program = ::fork();
        if (program == 0)
            execProgram(launch);
        if (program < 0)
            reportToParent(pipe[1], errno);
        ::_exit(0);
    }
    const int forkError = middle < 0 ? errno : 0;
    ::close(pipe[1]);
    if (middle > 0)
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    // The pipe ends when the program has replaced the child, or carries why it could not.
    int error = forkError;
    if (middle > 0) {
        ssize_t got;
        while ((got = ::read(pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (got != ssize_t(sizeof error))
            error = 0;
    }
    ::close(pipe[0]);
    return error;
}

} // namespace

void setBrowserLauncherProgram(const char* program) { launcherProgram = program; }

bool launchBrowser(const CString& url)
{
    if (url.isEmpty())
        return false;
    const CByteBuffer utf8 = url.toUtf8();
    const char* address = reinterpret_cast<const char*>(utf8.getData());
    if (address[0] == '-') {
        logFormatted("Refused to open an address that reads as an option: %s", address);
        return false;
    }
    const std::string path = findProgram(launcherProgram);
    CLaunch launch { path.c_str(), { const_cast<char*>(launcherProgram), const_cast<char*>(address), nullptr },
                     highestDescriptor(), -1 };
    const int error = path.empty() ? ENOENT : startDetached(launch);
    if (error != 0) {
        logFormatted("Unable to start %s for %s: %s", launcherProgram, address, std::strerror(error));
        return false;
    }
    return true;
}

} // namespace zel
