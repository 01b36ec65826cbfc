#include "Platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace zel {

namespace {

// Everything the forked children use is prepared before the fork: they may only make
// async-signal-safe calls, since another thread of the host may have held a lock.
struct CLaunch {
    std::string path;
    std::vector<std::string> args;
    std::vector<char*> argv;
    int highestDescriptor = 0;
    int errorPipe = -1;
    int outputFd = -1;
    int errorFd = -1;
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
    // The copies are not close-on-exec.
    if (launch.outputFd >= 0 && launch.outputFd != 1)
        ::dup2(launch.outputFd, 1);
    if (launch.errorFd >= 0 && launch.errorFd != 2)
        ::dup2(launch.errorFd, 2);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input > 0) {
        ::dup2(input, 0);
        ::close(input);
    }
    // The error pipe is close-on-exec already; every other descriptor of the host becomes so.
    if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd <= launch.highestDescriptor; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execve(launch.path.c_str(), launch.argv.data(), environ);
    reportToParent(launch.errorPipe, errno);
    ::_exit(127);
}

// How long a waited program may take over its end before the waiter kills it.
constexpr unsigned kEndGraceSeconds = 1;

// The waiter's program, and whether an end was passed on to it already: its signal handlers
// read them.
volatile sig_atomic_t waitedProgram = 0;
volatile sig_atomic_t endsPassedOn = 0;

// An end asked of the waiter (SIGTERM), or seen by it: SIGTERM to the program, and SIGKILL at
// a second request or once the grace is over (SIGALRM).
void passEndOn(int)
{
    const int savedErrno = errno;
    if (waitedProgram > 0) {
        const bool first = endsPassedOn == 0;
        endsPassedOn = 1;
        ::kill(pid_t(waitedProgram), first ? SIGTERM : SIGKILL);
        if (first)
            ::alarm(kEndGraceSeconds);
    }
    errno = savedErrno;
}

// Only interrupts the waits, for the program's end to be looked at.
void noteChildEnded(int) {}

// Waits in the waiter until its program ends, and answers its wait status. Its output is
// watched meanwhile: once nobody reads it (the process that started the program died, or let
// the output go), the program is ended. The signals the waiter handles are blocked outside
// the waits, so that none comes between a look and the wait that would miss it.
int waitForProgram(pid_t program)
{
    sigset_t none;
    sigemptyset(&none);
    int status = 127 << 8;
    bool outputRead = true;
    for (;;) {
        const pid_t ended = ::waitpid(program, &status, WNOHANG);
        if (ended == program || (ended < 0 && errno != EINTR))
            return status;
        if (!outputRead) {
            ::sigsuspend(&none);
            continue;
        }
        // No events asked: a pipe without readers reports POLLERR all the same.
        pollfd output { 1, 0, 0 };
        if (::ppoll(&output, 1, nullptr, &none) > 0) {
            outputRead = false;
            passEndOn(0);
        }
    }
}

// Reaps the child within the time; true once it is gone (ECHILD: the host reaped it).
bool reapWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno == ECHILD))
            return true;
        if (reaped < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        const timespec pause { 0, 1000000 };
        ::nanosleep(&pause, nullptr);
    }
}

int highestDescriptor()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 65535;
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 1;
}

// 0 with the launch ready, or ENOENT when the program is nowhere.
int prepare(CLaunch& launch, const char* program, const std::vector<std::string>& args)
{
    launch.path = CChildProcess::findProgram(program);
    if (launch.path.empty())
        return ENOENT;
    launch.args = args;
    for (std::string& arg : launch.args)
        launch.argv.push_back(arg.data());
    launch.argv.push_back(nullptr);
    launch.highestDescriptor = highestDescriptor();
    return 0;
}

// The error the program's child reported through the pipe; 0 once the pipe ends without
// one (the program has replaced the child).
int readChildError(int pipe)
{
    int error = 0;
    ssize_t got;
    while ((got = ::read(pipe, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == ssize_t(sizeof error) ? error : 0;
}

} // namespace

std::string CChildProcess::findProgram(const char* program)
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

int CChildProcess::startDetached(const char* program, const std::vector<std::string>& args)
{
    CLaunch launch;
    if (const int error = prepare(launch, program, args))
        return error;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return errno;
    launch.errorPipe = pipe[1];
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(pipe[0]);
        const pid_t child = ::fork();
        if (child == 0)
            execProgram(launch);
        if (child < 0)
            reportToParent(pipe[1], errno);
        ::_exit(0);
    }
    const int forkError = middle < 0 ? errno : 0;
    ::close(pipe[1]);
    if (middle > 0)
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    const int error = middle > 0 ? readChildError(pipe[0]) : forkError;
    ::close(pipe[0]);
    return error;
}

int CChildProcess::startWithOutput(const char* program, const std::vector<std::string>& args, int outputFd,
                                   int errorFd, pid_t* pid)
{
    CLaunch launch;
    if (const int error = prepare(launch, program, args))
        return error;
    launch.outputFd = outputFd;
    launch.errorFd = errorFd;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return errno;
    launch.errorPipe = pipe[1];
    const pid_t waiter = ::fork();
    if (waiter == 0) {
        ::close(pipe[0]);
        // The signals the waiter handles wait for its waits (waitForProgram); an end asked of
        // it goes to its program, which is named before a SIGTERM can come in. The program
        // starts with every signal as its default.
        sigset_t handled;
        sigemptyset(&handled);
        for (const int signal : { SIGTERM, SIGALRM, SIGCHLD })
            sigaddset(&handled, signal);
        ::sigprocmask(SIG_SETMASK, &handled, nullptr);
        struct sigaction passing {};
        passing.sa_handler = passEndOn;
        ::sigaction(SIGTERM, &passing, nullptr);
        ::sigaction(SIGALRM, &passing, nullptr);
        // The waiter reaps its program itself, whatever the host does with SIGCHLD.
        struct sigaction noting {};
        noting.sa_handler = noteChildEnded;
        ::sigaction(SIGCHLD, &noting, nullptr);
        // A trailer nobody reads any more is not written, and the waiter ends all the same.
        struct sigaction ignoring {};
        ignoring.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignoring, nullptr);
        const pid_t self = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            // The program ends with its waiter, should that be killed; also when that happened
            // before this could ask for it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != self)
                ::_exit(127);
            execProgram(launch);
        }
        if (child < 0)
            reportToParent(pipe[1], errno);
        waitedProgram = child;
        // Only the program's end of the error pipe is left, so that the caller reads it to its
        // end as soon as the program runs; and no descriptor of the host is held meanwhile.
        ::close(pipe[1]);
        ::dup2(outputFd, 1);
        if (::close_range(3, ~0u, 0) != 0)
            for (int fd = 3; fd <= launch.highestDescriptor; ++fd)
                ::close(fd);
        const int status = child > 0 ? waitForProgram(child) : 127 << 8;
        char trailer[kStatusTrailerSize] = {};
        std::memcpy(trailer + 1, &status, sizeof status);
        [[maybe_unused]] const ssize_t written = ::write(1, trailer, sizeof trailer);
        ::_exit(0);
    }
    const int forkError = waiter < 0 ? errno : 0;
    ::close(pipe[1]);
    int error = waiter > 0 ? readChildError(pipe[0]) : forkError;
    ::close(pipe[0]);
    if (waiter > 0 && error != 0)
        while (::waitpid(waiter, nullptr, 0) < 0 && errno == EINTR) {
        }
    *pid = error == 0 ? waiter : -1;
    return error;
}

void CChildProcess::end(pid_t pid)
{
    // A moment for each step: a dialog program ends at once on SIGTERM.
    constexpr std::chrono::milliseconds kGrace { 500 };
    for (const int signal : { SIGTERM, SIGTERM, SIGKILL }) {
        if (::kill(pid, signal) != 0 && errno == ESRCH)
            return; // reaped by the host already
        if (reapWithin(pid, kGrace))
            return;
    }
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool CChildProcess::readStatusTrailer(std::string& output, int& status)
{
    if (output.size() < kStatusTrailerSize || output[output.size() - kStatusTrailerSize] != '\0')
        return false;
    std::memcpy(&status, output.data() + output.size() - sizeof status, sizeof status);
    output.resize(output.size() - kStatusTrailerSize);
    return true;
}

} // namespace zel
