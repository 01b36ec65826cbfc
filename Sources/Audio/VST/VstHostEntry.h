#pragma once

// The border between the host and the plug-in. The host's frames are not built for C++
// exceptions (they need not even be C++), so none may leave a call the host makes into the
// plug-in, nor a call of its run loop. Each such entry that runs the plug-in's own code is a
// function-try-block ending in
//     catch (...) { return failedHostCall("name", "What failed", "what the host gets", result); }
// which logs what went wrong and answers the host with `result`. Entries that only hand out
// what is kept (sizes, bus and unit information, counts) cannot throw and stay plain. The
// audio thread's entry does not log (that would allocate): see CAudioWrapperVST3::process.

namespace zel::vst {

// Logs the exception being handled as a problem: "<whatFailed>: <cause>; <outcome>.", in the
// user's words ("The editor does not open: memory ran out; the host is told so."), then the
// call and the exception as its detail. Only inside a catch clause.
void logFailedHostCall(const char* call, const char* whatFailed, const char* outcome) noexcept;

template <typename Result>
Result failedHostCall(const char* call, const char* whatFailed, const char* outcome, Result result) noexcept
{
    logFailedHostCall(call, whatFailed, outcome);
    return result;
}

} // namespace zel::vst
