#pragma once

// A folder for the files of one run of a program, which goes once the program has ended.

#include <string>

namespace zel::test {

// A new, empty folder <base><prefix>-XXXXXX (six random characters; base ends in '/'): its path.
// It goes once the program has ended, however it ends: by returning from main, by a crash, by a
// kill at a time-out or by the _exit of a death test. The program aborts when it cannot be made.
std::string makeRunFolder(const char* prefix, const char* base = "/tmp/");

} // namespace zel::test
