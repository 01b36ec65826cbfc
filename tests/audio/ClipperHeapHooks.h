// Counting and refusing system-heap allocations in the audio test program. Every malloc-family
// call of the process (operator new included) passes the hooks; they only count or refuse
// while a test asks them to. Sanitizer builds bring their own allocator and go without hooks.
#pragma once

namespace heaphooks {

bool available();

void startCounting();
long stopCounting();  // allocations since startCounting

// While set, every allocation fails as if memory had run out.
void setFailing(bool failing);

} // namespace heaphooks
