#include "Platform/BrowserLauncher.h"

#include "Core/ByteBuffer.h"
#include "Core/Log.h"
#include "Core/String.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace zel {

namespace {

const char* launcherProgram = "xdg-open";

// Children started and not yet reaped. The opener returns at once, so these are few.
std::mutex childMutex;
std::vector<pid_t> children;

void reapEndedChildren()
{
    std::lock_guard<std::mutex> lock(childMutex);
    for (std::size_t i = 0; i < children.size();) {
        if (waitpid(children[i], nullptr, WNOHANG) != 0) {
            children[i] = children.back();
            children.pop_back();
        } else {
            ++i;
        }
    }
}

} // namespace

void setBrowserLauncherProgram(const char* program) { launcherProgram = program; }

bool launchBrowser(const CString& url)
{
    reapEndedChildren();
    if (url.isEmpty())
        return false;
    const CByteBuffer utf8 = url.toUtf8();
    const char* address = reinterpret_cast<const char*>(utf8.getData());
    if (address[0] == '-') {
        logFormatted("Refused to open an address that reads as an option: %s", address);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char* argv[] = { const_cast<char*>(launcherProgram), const_cast<char*>(address), nullptr };
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, launcherProgram, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        logFormatted("Unable to start %s for %s: %s", launcherProgram, address, std::strerror(result));
        return false;
    }
    std::lock_guard<std::mutex> lock(childMutex);
    children.push_back(pid);
    return true;
}

} // namespace zel
