#pragma once

#include "Core/StringArray.h"
#include "Platform/ClickCounter.h"
#include "Platform/Platform.h"

#include <cstdint>
#include <vector>

namespace zel {

class CHeadlessViewPeer;
class CHeadlessWindowPeer;

// The pixels a view shows: R,G,B,X bytes, rows from the top.
struct CHeadlessFramebuffer {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgbx;

    std::int32_t stride() const noexcept { return width * 4; }
    // The R,G,B,X bytes at (x, y) from the top-left; the point must lie inside.
    const std::uint8_t* pixel(std::int32_t x, std::int32_t y) const { return rgbx.data() + y * stride() + x * 4; }
};

// A key that reached the host because no view of ours took it.
struct CHeadlessHostKey {
    CPlatformEvent event;
    bool isDown = true;
};

// The back end without a display, and the process's platform until another is installed
// (CPlatform::get): views draw into framebuffers in memory, windows stack in a list, and
// tests inject what a user would do (pointer, buttons, wheel, keys, drops, display changes)
// at global pointer coordinates. Like a window server it routes events to the view under
// the pointer (drags and releases to the view that got the press), counts clicks, reports
// tracking-area entries and exits, coalesces redisplay requests into one drawRect: per
// view, and draws every view that newly joined a window. Redisplay happens in runOnce(),
// after the run loop's timers and posted calls, or in displayIfNeeded().
class CHeadlessPlatform final : public CPlatform {
public:
    // Presses closer in time and place than these count as one multiple click.
    static constexpr double kMultiClickSeconds = CClickCounter::kDefaultSeconds;
    static constexpr double kMultiClickDistance = CClickCounter::kDefaultDistance;

    // One main screen of 1920 x 1080 points at scale 1, its top 25 points a menu bar.
    CHeadlessPlatform();
    ~CHeadlessPlatform() override;

    // --- CPlatform
    std::unique_ptr<CPlatformViewPeer> createViewPeer(CPlatformView& view) override;
    std::unique_ptr<CPlatformWindowPeer> createWindowPeer(CPlatformWindow& window) override;
    // The handle is the host view itself (a CPlatformView*).
    CPlatformView* hostView(void* parentHandle) override;
    std::int32_t screenCount() const override { return std::int32_t(screens.size()); }
    CPlatformScreen screen(std::int32_t index) const override;
    CPlatformPoint mouseLocation() const override { return pointer; }
    std::uint32_t pressedMouseButtons() const override;
    std::uint32_t currentKeyModifiers() const override;
    void warpMouse(CPlatformPoint globalPoint) override;
    void associateMouseAndCursor(bool associated) override { mouseAssociated = associated; }
    void hideCursor() override;
    void unhideCursor() override;
    bool dispatchNextEvent(bool wait) override;
    void terminate() override { terminated = true; }
    bool openURL(const CString& url) override;

    // --- Set-up
    void setScreens(std::vector<CPlatformScreen> list);
    // A new backing scale for one window: its views get viewDidChangeBackingProperties.
    void setBackingScale(CPlatformWindow& window, double scale);

    // --- Input, at global pointer coordinates (top-left of the main screen, y down)
    // Modifier flags (kModifier* bits) held from now on.
    void setModifiers(std::uint32_t flags) noexcept { modifiers = flags; }
    // Moves the pointer: a drag while a button is held, else a move with entries and exits.
    void moveMouse(double x, double y);
    void pressButton(std::int32_t button, double x, double y);
    void releaseButton(std::int32_t button, double x, double y);
    void scrollWheel(double x, double y, double deltaY, double deltaX = 0.0);
    // keyDown, then keyUp, to the key window's first responder (the host without one).
    void typeKey(std::uint16_t keyCode, std::u16string characters);
    // Drops the files at the point; true when a view took them.
    bool dropFiles(double x, double y, const CStringArray& paths);

    // --- Run loop and display
    // Pumps the thread's run loop once, then redisplays; returns the callbacks run.
    std::int32_t runOnce();
    // Calls drawRect: with the union of its requests on every view that has any.
    std::int32_t displayIfNeeded() override;

    // --- What tests look at
    const CHeadlessFramebuffer* framebuffer(const CPlatformView& view) const;
    CPlatformRect pendingDisplayRect(const CPlatformView& view) const;
    CPlatformWindow* keyWindow() const noexcept { return key; }
    // Visible windows from the back to the front.
    std::vector<CPlatformWindow*> windowsInOrder() const;
    const std::vector<CHeadlessHostKey>& hostKeys() const noexcept { return hostKeyLog; }
    const std::vector<CString>& openedURLs() const noexcept { return urls; }
    const std::vector<CPlatformPoint>& warps() const noexcept { return warpLog; }
    bool isCursorHidden() const noexcept { return cursorHidden; }
    std::int32_t cursorHideCalls() const noexcept { return hideCalls; }
    bool isTerminated() const noexcept { return terminated; }
    bool isMouseAssociated() const noexcept { return mouseAssociated; }
    // Set when a test wants the URL opener to fail.
    bool failOpenURL = false;

private:
    friend class CHeadlessViewPeer;
    friend class CHeadlessWindowPeer;

    void forget(CHeadlessViewPeer* peer) noexcept;
    void forget(CHeadlessWindowPeer* peer) noexcept;
    // The view no longer takes drags or tracking reports.
    void forgetTargets(CPlatformView* view) noexcept;
    void makeKey(CPlatformWindow* window) noexcept;
    // The window and the deepest view under a global point; null when there is none.
    CPlatformView* viewAt(CPlatformPoint global) const;
    CPlatformPoint toScreen(CPlatformPoint global) const;
    void updateHover(CPlatformView* view, const CPlatformEvent& event);
    CPlatformEvent baseEvent() const;
    double clockNow() const;

    std::vector<CPlatformScreen> screens;
    std::vector<CHeadlessViewPeer*> views;
    std::vector<CHeadlessWindowPeer*> windows; // from the back to the front
    CPlatformWindow* key = nullptr;

    CPlatformPoint pointer;
    std::uint32_t modifiers = 0;
    std::uint32_t heldButtons = 0; // bit per button number
    CPlatformView* pressTarget = nullptr;
    CPlatformView* hovered = nullptr;
    CClickCounter clicks;

    bool cursorHidden = false;
    std::int32_t hideCalls = 0;
    bool mouseAssociated = true;
    bool terminated = false;
    std::vector<CPlatformPoint> warpLog;
    std::vector<CHeadlessHostKey> hostKeyLog;
    std::vector<CString> urls;
};

} // namespace zel
