#pragma once

namespace zel {

class CString;

// Opens a web page in the user's browser by starting "xdg-open" with the address as its one
// argument: no shell sees the address, so no character of it is interpreted. The program
// starts with no blocked or ignored signals and with no descriptor of the process beyond
// standard input (/dev/null), output and error. It runs as a grandchild that the system
// adopts, so no ended child is ever left to reap; the call returns once it runs. False when
// the program could not be started or the address is not one to hand over (empty, or
// starting with "-", which would read as an option); the user's log then says that the page
// is not opened and why (for any address but an empty one).
bool launchBrowser(const CString& url);

// The program started by launchBrowser ("xdg-open", looked up on PATH); tests point it at a
// stand-in. Not thread-safe: set it before anything is opened.
void setBrowserLauncherProgram(const char* program);

} // namespace zel
