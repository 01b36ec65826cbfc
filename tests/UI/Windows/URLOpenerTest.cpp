// The URL opener: the address the platform receives, and the launch of the browser program
// without a shell.

#include "UI/Views/PopupTestSupport.h"

#include "Platform/BrowserLauncher.h"
#include "support/StandInProgram.h"
#include "support/Waiting.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The platform says why it failed, in the user's words: the opener adds no second line.
TEST_F(URLOpenerTest, AFailureIsLoggedOnceAndNotReturned)
{
    loadTree();
    platform.failOpenURL = true;
    log.clear();
    EXPECT_EQ(object<CObject>("ui.vendor-site").runEvent(CString("open-url")), nullptr);
    EXPECT_EQ(log.count("The web page"), 1);
    EXPECT_TRUE(log.contains("The web page \"https://www.zelmora.example/plinkar%20manual/index.html?a=1&b=2\" is not "
                             "opened: no browser can be started here."));
}

// The browser program played by a stand-in that notes the arguments of each run.
class BrowserLauncherTest : public ::testing::Test {
protected:
    void TearDown() override { setBrowserLauncherProgram("xdg-open"); }


    // A file a program the test runs writes, once it has written it in full.
    std::string fileOnceWritten(const std::string& path)
    {
        EXPECT_TRUE(pollUntil("the program to write " + path, [&] { return std::filesystem::exists(path); }));
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CStandInProgram browser { "zel-browser" };
    // The stand-in's own path, which the launcher is pointed at (it keeps the pointer).
    const std::string program = browser.folder() + "zel-browser";
    CLogCapture log;
};

TEST_F(BrowserLauncherTest, TheAddressReachesTheProgramAsOneArgumentThatNoShellReads)
{
    setBrowserLauncherProgram(program.c_str());
    const char* address = "https://x.example/a b?q=1&r=$(touch pwned);echo `id`|cat 'x\"";
    ASSERT_TRUE(launchBrowser(CString(address)));
    ASSERT_TRUE(pollUntil("the browser to run", [&] { return !browser.runs().empty(); }));
    EXPECT_EQ(browser.runs(), std::vector<std::vector<std::string>> { { address } });
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BrowserLauncherTest, RefusalsAndFailuresAreLogged)
{
    setBrowserLauncherProgram(program.c_str());
    EXPECT_FALSE(launchBrowser(CString()));
    EXPECT_FALSE(launchBrowser(CString("--help")));
    EXPECT_TRUE(log.contains("The web page \"--help\" is not opened: its address reads as an option."));

    setBrowserLauncherProgram("zel-no-such-browser-program");
    EXPECT_FALSE(launchBrowser(CString("https://x.example/")));
    EXPECT_TRUE(log.contains("The web page \"https://x.example/\" is not opened: zel-no-such-browser-program, which "
                             "opens it in the browser, is not installed."));
    EXPECT_EQ(log.count("The web page"), 2) << "each failure was to be said once";
    EXPECT_TRUE(browser.runs().empty());
}

// Children of this process that have ended and wait to be reaped.
int zombieChildren()
{
    int count = 0;
    DIR* processes = ::opendir("/proc");
    while (dirent* entry = processes ? ::readdir(processes) : nullptr) {
        const CProcessStatus status = processStatusOf(pid_t(std::atol(entry->d_name)));
        count += status.state == 'Z' && status.parent == ::getpid() ? 1 : 0;
    }
    if (processes)
        ::closedir(processes);
    return count;
}

TEST_F(BrowserLauncherTest, TheProgramGetsNoBlockedSignalsNoHostDescriptorsAndLeavesNoChildBehind)
{
    // A program of the test's own beside the stand-in, which writes what it was given.
    const std::string reader = browser.folder() + "status-reader";
    const std::string output = browser.folder() + "status.txt";
    {
        std::ofstream script(reader);
        // The shell reads its own status with built-ins before it starts anything: around each
        // fork and wait of its own it blocks every signal for a moment.
        script << "#!/bin/sh\nwhile IFS= read -r line; do case $line in SigBlk:*|SigIgn:*) printf '%s\\n' "
                  "\"$line\";; esac; done < /proc/$$/status > "
               << output << ".part\nls -l /proc/$$/fd/ >> " << output << ".part\necho \"pid $$\" >> " << output
               << ".part\nmv " << output << ".part " << output << "\n";
    }
    ::chmod(reader.c_str(), 0755);
    const std::string hostFile = browser.folder() + "host-descriptor";
    const int hostDescriptor = ::open(hostFile.c_str(), O_CREAT | O_WRONLY, 0600); // inheritable
    ASSERT_GE(hostDescriptor, 3);
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    void (*previousHandler)(int) = std::signal(SIGUSR2, SIG_IGN);

    setBrowserLauncherProgram(reader.c_str());
    const bool launched = launchBrowser(CString("https://x.example/"));
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    std::signal(SIGUSR2, previousHandler);
    ::close(hostDescriptor);
    ASSERT_TRUE(launched);

    const std::string seen = fileOnceWritten(output);
    EXPECT_NE(seen.find("SigBlk:\t0000000000000000"), std::string::npos) << seen;
    EXPECT_NE(seen.find("SigIgn:\t0000000000000000"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("host-descriptor"), std::string::npos) << seen;
    EXPECT_NE(seen.find(" 0 -> /dev/null"), std::string::npos) << seen;
    // Once the program has ended (gone, or a zombie left for whoever reaps it), nothing of it
    // is left for this process to reap.
    const std::size_t pid = seen.find("pid ");
    ASSERT_NE(pid, std::string::npos) << seen;
    const pid_t run = pid_t(std::atol(seen.c_str() + pid + 4));
    ASSERT_TRUE(pollUntil("the program to end", [&] {
        const char state = processStatusOf(run).state;
        return state == 0 || state == 'Z';
    }));
    EXPECT_EQ(zombieChildren(), 0);
}

} // namespace

} // namespace zel::test
