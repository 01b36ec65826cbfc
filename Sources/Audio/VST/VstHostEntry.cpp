#include "Audio/VST/VstHostEntry.h"

#include "Core/Log.h"

#include <exception>
#include <new>

namespace zel::vst {

void logFailedHostCall(const char* call, const char* whatFailed, const char* outcome) noexcept
{
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            logProblemFormatted("%s: memory ran out; %s.", whatFailed, outcome);
            logProblemFormatted("In the host's call %s.", call);
        } catch (const std::exception& error) {
            logProblemFormatted("%s: the plug-in met an internal fault; %s.", whatFailed, outcome);
            logProblemFormatted("In the host's call %s: %s", call, error.what());
        } catch (...) {
            logProblemFormatted("%s: the plug-in met an internal fault; %s.", whatFailed, outcome);
            logProblemFormatted("In the host's call %s: an exception of an unknown kind.", call);
        }
    } catch (...) {
        // With the memory gone the log line may fail too: the host is kept running all the same.
    }
}

} // namespace zel::vst
