#include "Platform/X11/X11Surface.h"

#include "Core/Log.h"
#include "Platform/X11/X11Display.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zel {

namespace {

// Regions up to this many pixels go through the connection even with a shared image: a
// shared put must be finished before the image changes again, which costs a round trip at
// the next present, while a small copy through the socket costs less than that round trip.
constexpr std::int64_t kSmallRegionPixels = 32768;

} // namespace

CX11Surface::~CX11Surface() { release(); }

void CX11Surface::release() noexcept
{
    if (segment) {
        xcb_connection_t* conn = display.connection();
        if (!xcb_connection_has_error(conn)) {
            xcb_shm_detach(conn, segment);
            // The server must be done with the memory before it goes.
            display.sync();
        }
        shmdt(pixels);
        segment = 0;
    }
    pixels = nullptr;
    ownMemory.clear();
    ownMemory.shrink_to_fit();
    serverMayRead = false;
    presented = false;
}

bool CX11Surface::attachSegment(std::size_t bytes)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        display.disableSharedMemory("the system has none to give");
        return false;
    }
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        const bool noMemory = errno == ENOMEM;
        shmctl(id, IPC_RMID, nullptr);
        display.disableSharedMemory(noMemory ? "memory ran out" : "the system refused to map it");
        return false;
    }
    xcb_connection_t* conn = display.connection();
    const std::uint32_t name = xcb_generate_id(conn);
    xcb_generic_error_t* error = xcb_request_check(conn, xcb_shm_attach_checked(conn, name, std::uint32_t(id), 1));
    // Marked for removal at once: it goes when both sides have let go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        display.disableSharedMemory("the display refused it");
        return false;
    }
    pixels = static_cast<std::uint8_t*>(address);
    segment = name;
    return true;
}

bool CX11Surface::resize(std::int32_t width, std::int32_t height)
{
    if (width == imageWidth && height == imageHeight && (pixels || width * height == 0))
        return true;
    release();
    imageWidth = std::max(width, 0);
    imageHeight = std::max(height, 0);
    const std::size_t bytes = std::size_t(imageWidth) * std::size_t(imageHeight) * 4;
    if (!bytes)
        return true;
    if (display.sharedMemory() && attachSegment(bytes))
        return true;
    try {
        ownMemory.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        // The size stays wanted: the next present tries again, and says so (a window that
        // memory ran out for while it opened may never be shown).
        return false;
    }
    pixels = ownMemory.data();
    return true;
}

bool CX11Surface::hasImage() noexcept { return pixels || imageWidth * imageHeight == 0; }

bool CX11Surface::retryImage()
{
    if (hasImage() || resize(imageWidth, imageHeight))
        return true;
    reportShortage("A window of the editor stays dark: memory ran out for its picture. It is drawn once memory is back.",
                   "No memory for a %d x %d window image.", int(imageWidth), int(imageHeight));
    return false;
}

void CX11Surface::reportShortage(const char* whatHappens, const char* detail, int a, int b)
{
    // A shortage comes back at every paint of every window: the user hears of it once.
    if (!display.windowProblems().isNew(whatHappens))
        return;
    logProblem(whatHappens);
    logProblemFormatted(detail, a, b);
}

void CX11Surface::present(xcb_window_t window, const std::uint8_t* source, std::int32_t stride, std::int32_t x,
                          std::int32_t y, std::int32_t width, std::int32_t height)
{
    const std::int32_t left = std::max(x, 0);
    const std::int32_t top = std::max(y, 0);
    const std::int32_t right = std::min(x + width, imageWidth);
    const std::int32_t bottom = std::min(y + height, imageHeight);
    if (!source || !pixels || right <= left || bottom <= top)
        return;
    // The server reads a shared image when it gets to the put: make sure it has before the
    // image changes again.
    if (serverMayRead) {
        display.sync();
        serverMayRead = false;
    }
    const CX11PixelFormat& format = display.pixelFormat();
    for (std::int32_t r = top; r < bottom; ++r)
        format.convert(source + std::ptrdiff_t(r - y) * stride + std::ptrdiff_t(left - x) * 4, row(r) + left * 4,
                       right - left);
    presented = true;
    if (std::int64_t(right - left) * (bottom - top) <= kSmallRegionPixels) {
        if (window && display.alive())
            send(window, left, top, right, bottom);
        return;
    }
    show(window, left, top, right - left, bottom - top);
}

void CX11Surface::show(xcb_window_t window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    const std::int32_t left = std::max(x, 0);
    const std::int32_t top = std::max(y, 0);
    const std::int32_t right = std::min(x + width, imageWidth);
    const std::int32_t bottom = std::min(y + height, imageHeight);
    if (!window || !pixels || right <= left || bottom <= top || !display.alive())
        return;
    xcb_connection_t* conn = display.connection();
    if (segment) {
        xcb_shm_put_image(conn, window, display.gc(), std::uint16_t(imageWidth), std::uint16_t(imageHeight),
                          std::uint16_t(left), std::uint16_t(top), std::uint16_t(right - left),
                          std::uint16_t(bottom - top), std::int16_t(left), std::int16_t(top), display.depth(),
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
        serverMayRead = true;
    } else {
        send(window, left, top, right, bottom);
    }
    xcb_flush(conn);
}

void CX11Surface::send(xcb_window_t window, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom)
{
    xcb_connection_t* conn = display.connection();
    // In bands of whole rows that fit one request.
    const std::size_t rowBytes = std::size_t(right - left) * 4;
    constexpr std::size_t kRequestHeader = 24;
    const std::size_t rowsPerBand = std::max<std::size_t>(1, (display.maxRequestBytes() - kRequestHeader) / rowBytes);
    for (std::int32_t bandTop = top; bandTop < bottom;) {
        const auto rows = std::int32_t(std::min<std::size_t>(rowsPerBand, std::size_t(bottom - bandTop)));
        try {
            band.resize(rowBytes * std::size_t(rows));
        } catch (const std::bad_alloc&) {
            // Each row lies whole in the image: without a band they go one request each.
            reportShortage("The editor's windows are drawn more slowly: memory ran out for sending a picture at once, "
                           "so it goes row by row.",
                           "No memory to send %d rows of %d pixels at once.", int(rows), int(right - left));
            for (std::int32_t r = bandTop; r < bottom; ++r)
                xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, display.gc(), std::uint16_t(right - left), 1,
                              std::int16_t(left), std::int16_t(r), 0, display.depth(), std::uint32_t(rowBytes),
                              row(r) + left * 4);
            return;
        }
        for (std::int32_t r = 0; r < rows; ++r)
            std::memcpy(band.data() + std::size_t(r) * rowBytes, row(bandTop + r) + left * 4, rowBytes);
        xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, display.gc(), std::uint16_t(right - left),
                      std::uint16_t(rows), std::int16_t(left), std::int16_t(bandTop), 0, display.depth(),
                      std::uint32_t(band.size()), band.data());
        bandTop += rows;
    }
}

} // namespace zel
