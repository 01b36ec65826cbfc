// The URL opener: the address the platform receives, and the launch of the browser program
// without a shell.

#include "UI/Views/PopupTestSupport.h"

#include "Platform/BrowserLauncher.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zel::test {

namespace {

using URLOpenerTest = CPopupTest;

TEST_F(URLOpenerTest, BlanksBecomePercentTwentyAndNothingElseChanges)
{
    loadTree();
    ASSERT_EQ(object<CObject>("ui.vendor-site").runEvent(CString("open-url")), nullptr);
    ASSERT_EQ(platform.openedURLs().size(), 1u);
    EXPECT_EQ(narrow(platform.openedURLs()[0]), "https://www.zelmora.example/plinkar%20manual/index.html?a=1&b=2");
}

TEST_F(URLOpenerTest, AnEmptyAddressOpensNothing)
{
    loadTree();
    ASSERT_EQ(object<CObject>("ui.no-url").runEvent(CString("open-url")), nullptr);
    EXPECT_TRUE(platform.openedURLs().empty());
}

TEST_F(URLOpenerTest, AFailureIsLoggedAndNotReturned)
{
    loadTree();
    platform.failOpenURL = true;
    EXPECT_EQ(object<CObject>("ui.vendor-site").runEvent(CString("open-url")), nullptr);
    EXPECT_TRUE(log.contains("Unable to open the web page https://www.zelmora.example/plinkar%20manual/index.html"
                             "?a=1&b=2 // ui.vendor-site"));
}

// A stand-in browser program that writes its arguments, one a line, into a file.
class BrowserLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this test's own: the test runner runs these tests side by side, and a
        // stand-in of the test before may still be reading its script when this one starts.
        ::mkdir(ZEL_FAKE_BROWSER_FOLDER, 0755);
        const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = std::string(ZEL_FAKE_BROWSER_FOLDER) + "/" + std::to_string(::getpid()) + "-" + test + "/";
        ::mkdir(folder.c_str(), 0755);
        program = folder + "fake-open";
        output = folder + "arguments.txt";
        std::remove(output.c_str());
        std::ofstream script(program);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << output << ".part\nmv "
               << output << ".part " << output << "\n";
        script.close();
        ::chmod(program.c_str(), 0755);
    }
    void TearDown() override
    {
        setBrowserLauncherProgram("xdg-open");
    }

    // The arguments the stand-in received, once it has written them.
    std::string receivedArguments() const
    {
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(output);
            if (in) {
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "(nothing)";
    }

    std::string folder;
    std::string program;
    std::string output;
    CLogCapture log;
};

TEST_F(BrowserLauncherTest, TheAddressReachesTheProgramAsOneArgumentThatNoShellReads)
{
    setBrowserLauncherProgram(program.c_str());
    const char* address = "https://x.example/a b?q=1&r=$(touch pwned);echo `id`|cat 'x\"";
    ASSERT_TRUE(launchBrowser(CString(address)));
    EXPECT_EQ(receivedArguments(), std::string(address) + "\n");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BrowserLauncherTest, RefusalsAndFailuresAreLogged)
{
    setBrowserLauncherProgram(program.c_str());
    EXPECT_FALSE(launchBrowser(CString()));
    EXPECT_FALSE(launchBrowser(CString("--help")));
    EXPECT_TRUE(log.contains("Refused to open an address that reads as an option: --help"));

    setBrowserLauncherProgram("zel-no-such-browser-program");
    EXPECT_FALSE(launchBrowser(CString("https://x.example/")));
    EXPECT_TRUE(log.contains("Unable to start zel-no-such-browser-program for https://x.example/"));
}

// The state letter and the parent of a process as /proc tells them; state 0 once it is gone.
struct CProcessStatus {
    char state = 0;
    long parent = 0;
};

CProcessStatus statusOf(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    CProcessStatus status;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return status;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    fields >> status.state >> status.parent;
    return status;
}

// Children of this process that have ended and wait to be reaped.
int zombieChildren()
{
    int count = 0;
    DIR* processes = ::opendir("/proc");
    while (dirent* entry = processes ? ::readdir(processes) : nullptr) {
        const CProcessStatus status = statusOf(entry->d_name);
        count += status.state == 'Z' && status.parent == ::getpid() ? 1 : 0;
    }
    if (processes)
        ::closedir(processes);
    return count;
}

// Until the process has ended: gone, or a zombie left for whoever reaps it; false after a while.
bool waitUntilEnded(const std::string& pid)
{
    for (int i = 0; i < 1000; ++i) {
        const char state = statusOf(pid).state;
        if (state == 0 || state == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(BrowserLauncherTest, TheProgramGetsNoBlockedSignalsNoHostDescriptorsAndLeavesNoChildBehind)
{
    {
        std::ofstream script(program);
        // The shell reads its own status with built-ins before it starts anything: around each
        // fork and wait of its own it blocks every signal for a moment.
        script << "#!/bin/sh\nwhile IFS= read -r line; do case $line in SigBlk:*|SigIgn:*) printf '%s\\n' "
                  "\"$line\";; esac; done < /proc/$$/status > "
               << output << ".part\nls -l /proc/$$/fd/ >> " << output << ".part\necho \"pid $$\" >> " << output
               << ".part\nmv " << output << ".part " << output << "\n";
    }
    const std::string hostFile = folder + "host-descriptor";
    const int hostDescriptor = ::open(hostFile.c_str(), O_CREAT | O_WRONLY, 0600); // inheritable
    ASSERT_GE(hostDescriptor, 3);
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    void (*previousHandler)(int) = std::signal(SIGUSR2, SIG_IGN);

    setBrowserLauncherProgram(program.c_str());
    const bool launched = launchBrowser(CString("https://x.example/"));
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    std::signal(SIGUSR2, previousHandler);
    ::close(hostDescriptor);
    ASSERT_TRUE(launched);

    const std::string seen = receivedArguments();
    EXPECT_NE(seen.find("SigBlk:\t0000000000000000"), std::string::npos) << seen;
    EXPECT_NE(seen.find("SigIgn:\t0000000000000000"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("host-descriptor"), std::string::npos) << seen;
    EXPECT_NE(seen.find(" 0 -> /dev/null"), std::string::npos) << seen;
    // Once the program has ended, nothing of it is left for this process to reap.
    const std::size_t pid = seen.find("pid ");
    ASSERT_NE(pid, std::string::npos) << seen;
    ASSERT_TRUE(waitUntilEnded(seen.substr(pid + 4, seen.find('\n', pid) - pid - 4)));
    EXPECT_EQ(zombieChildren(), 0);
}

} // namespace

} // namespace zel::test
