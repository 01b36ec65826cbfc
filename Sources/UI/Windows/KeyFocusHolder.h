#pragma once

namespace zel {

class CWindowLink;

// Which window of the process owns the keyboard: keys that reach any of our native views
// go to that window, and with no holder they go to the host. One per process, shared by
// every editor; safe from any thread.
class CKeyFocusHolder {
public:
    // The window becomes the holder and its content view the first responder of its native
    // window; nothing happens when it already holds the keyboard.
    static void acquire(CWindowLink* window);
    // Clears the holder when it is that window.
    static void release(const CWindowLink* window) noexcept;
    static CWindowLink* holder() noexcept;
};

} // namespace zel
