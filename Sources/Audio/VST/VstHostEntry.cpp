#include "Audio/VST/VstHostEntry.h"

#include "Core/Log.h"

#include <exception>
#include <new>

namespace zel::vst {

void logFailedHostCall(const char* call) noexcept
{
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            logProblemFormatted("%s: out of memory; the call did nothing more.", call);
        } catch (const std::exception& error) {
            logProblemFormatted("%s failed: %s.", call, error.what());
        } catch (...) {
            logProblemFormatted("%s failed.", call);
        }
    } catch (...) {
        // With the memory gone the log line may fail too: the host is kept running all the same.
    }
}

} // namespace zel::vst
