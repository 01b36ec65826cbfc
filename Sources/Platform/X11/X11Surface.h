#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace zel {

class CX11Display;

// What one window shows, in the visual's pixel order: a shared memory segment the server
// reads from, or memory of our own sent through the connection when shared memory is not
// to be had. Presents convert and send only the region they are given (small regions through
// the connection in either case, left in its buffer for the display pass to flush); an
// exposure is answered from the image without redrawing.
class CX11Surface {
public:
    explicit CX11Surface(CX11Display& display) noexcept : display(display) {}
    ~CX11Surface();
    CX11Surface(const CX11Surface&) = delete;
    CX11Surface& operator=(const CX11Surface&) = delete;

    // A new size; the contents are gone. False when memory is short; the size stays wanted.
    bool resize(std::int32_t width, std::int32_t height);
    // Whether the image of the wanted size exists.
    bool hasImage() noexcept;
    // Makes the image that memory lacked for before, as the window is to be drawn; false
    // (with a line in the user's log, once while the display is open) while it still lacks.
    bool retryImage();
    std::int32_t width() const noexcept { return imageWidth; }
    std::int32_t height() const noexcept { return imageHeight; }
    // Whether a present has put anything into the image since the last resize.
    bool hasContents() const noexcept { return presented; }
    bool usesSharedMemory() const noexcept { return segment != 0; }

    // Converts R,G,B,X pixels (`pixels` the top-left one of the region, at x, y from the
    // top-left corner) into the image and shows that region in the window.
    void present(xcb_window_t window, const std::uint8_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                 std::int32_t width, std::int32_t height);
    // Shows a region of the image again.
    void show(xcb_window_t window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

private:
    bool attachSegment(std::size_t bytes);
    // Sends the image's pixels of a region inside it through the connection.
    void send(xcb_window_t window, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void release() noexcept;
    // What a shortage of memory does to the windows, in the user's words, with a line of detail
    // made from `detail`, a and b; once for all windows on the display.
    void reportShortage(const char* whatHappens, const char* detail, int a, int b) __attribute__((format(printf, 3, 0)));
    std::uint8_t* row(std::int32_t y) noexcept { return pixels + std::size_t(y) * std::size_t(imageWidth) * 4; }

    CX11Display& display;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::uint8_t* pixels = nullptr;
    std::vector<std::uint8_t> ownMemory;
    std::vector<std::uint8_t> band; // rows of one region sent through the connection
    std::uint32_t segment = 0;     // the server's name of the shared segment; 0: none
    bool serverMayRead = false;    // a shared memory put the server may not have done yet
    bool presented = false;
};

} // namespace zel
