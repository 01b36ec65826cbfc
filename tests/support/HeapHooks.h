// Counting and refusing system-heap allocations in the test programs that link them. Every
// malloc-family call of the process (operator new included) passes the hooks; they only count
// or refuse while a test asks them to. Sanitizer builds bring their own allocator and go
// without hooks.
#pragma once

#include <cstddef>

namespace heaphooks {

bool available();

void startCounting();
// Counts only the calling thread's allocations: other threads of a loaded plug-in (its
// delivery worker, a render pool) may allocate meanwhile.
void startCountingThisThread();
long stopCounting();  // allocations since startCounting

// From then on, every allocation of at least `bytes` fails as if memory had run out; 0 ends it.
// Small requests go on, so that the error being reported can still be built.
void failFrom(std::size_t bytes);

} // namespace heaphooks
