#include "Platform/BrowserLauncher.h"

#include "Core/ByteBuffer.h"
#include "Core/Log.h"
#include "Core/String.h"
#include "Platform/ChildProcess.h"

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
        logFormatted("Refused to open an address that reads as an option: %s", address);
        return false;
    }
    const int error = CChildProcess::startDetached(launcherProgram, { launcherProgram, address });
    if (error != 0) {
        logFormatted("Unable to start %s for %s: %s", launcherProgram, address, std::strerror(error));
        return false;
    }
    return true;
}

} // namespace zel
