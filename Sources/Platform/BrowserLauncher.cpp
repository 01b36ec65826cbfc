#include "Platform/BrowserLauncher.h"

#include "Core/ByteBuffer.h"
#include "Core/Log.h"
#include "Core/String.h"
#include "Platform/ChildProcess.h"

#include <cerrno>
#include <cstring>

namespace zel {

namespace {

const char* launcherProgram = "xdg-open";

} // namespace

void setBrowserLauncherProgram(const char* program) { launcherProgram = program; }

bool launchBrowser(const CString& url)
{
    if (url.isEmpty())
        return false;
    const CByteBuffer utf8 = url.toUtf8();
    const char* address = reinterpret_cast<const char*>(utf8.getData());
    if (address[0] == '-') {
        logProblemFormatted("The web page \"%s\" is not opened: its address reads as an option.", address);
        return false;
    }
    const int error = CChildProcess::startDetached(launcherProgram, { launcherProgram, address });
    if (error == ENOENT) {
        logProblemFormatted("The web page \"%s\" is not opened: %s, which opens it in the browser, is not installed.",
                            address, launcherProgram);
        return false;
    }
    if (error != 0) {
        logProblemFormatted("The web page \"%s\" is not opened: %s, which opens it in the browser, could not be started "
                            "(%s).",
                            address, launcherProgram, std::strerror(error));
        return false;
    }
    return true;
}

} // namespace zel
