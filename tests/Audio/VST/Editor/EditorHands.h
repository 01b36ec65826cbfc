#pragma once

// The user's hands on one editor open in a host's window on the private X server: the pointer
// and the keys through XTest at the places the user sees, the windows the editor shows, and
// waiting (on the host's loop) for what that makes happen.

#include "EditorHostFixture.h"
#include "support/Conversions.h"
#include "support/OutputFolders.h"
#include "support/PngWriter.h"

#include "Platform/X11/X11Platform.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace zel::test {

using CHandsPoint = std::pair<std::int16_t, std::int16_t>;

class CEditorHands {
public:
    CEditorHands(CX11TestClient& user, CTestRunLoop& hostLoop, IPlugView& view)
        : user(user), hostLoop(hostLoop), view(view)
    {
    }

    // Runs the host's loop until the condition holds, for at most ten seconds.
    template <typename Condition>
    bool runUntil(Condition condition)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            user.sync();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            hostLoop.run(std::chrono::milliseconds(20));
        }
    }

    void moveTo(CHandsPoint point)
    {
        user.movePointer(point.first, point.second);
        hostLoop.run(std::chrono::milliseconds(40));
    }
    void clickAt(CHandsPoint point)
    {
        moveTo(point);
        user.click(1);
        hostLoop.run(std::chrono::milliseconds(40));
    }

    // The newest window a view opened: its root view (popups are children of their opener).
    static CView* windowOpenedBy(const CObject& opener)
    {
        for (std::int32_t i = opener.getChildCount() - 1; i >= 0; --i) {
            auto* window = dynamic_cast<CView*>(opener.getChild(i));
            if (window && window->getAttrBool("is-root-view"))
                return window;
        }
        return nullptr;
    }

    CView* viewAt(const char* path) const { return viewOf(view, path); }

    // The X window a root view is shown in, and the one of its content, which takes its keys.
    static xcb_window_t nativeOf(const CView* root) { return native(root, false); }
    static xcb_window_t contentOf(const CView* root) { return native(root, true); }

    bool isShown(xcb_window_t window) const
    {
        xcb_connection_t* conn = user.connection();
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    }
    // A root view's window, shown on the screen.
    bool isShown(const CView* root) const { return root && nativeOf(root) && isShown(nativeOf(root)); }

    // Where a window's top-left corner is on the screen, and its size.
    xcb_rectangle_t screenRectOf(xcb_window_t window) const
    {
        xcb_connection_t* conn = user.connection();
        xcb_rectangle_t rect = frameOf(conn, window);
        if (xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                conn, xcb_translate_coordinates(conn, window, user.root(), 0, 0), nullptr)) {
            rect.x = origin->dst_x;
            rect.y = origin->dst_y;
            std::free(origin);
        }
        return rect;
    }

    // A point of a view given as fractions of its width and height (its centre by default),
    // on the screen, in whichever window it is shown.
    CHandsPoint pointOf(const CView& shown, double across = 0.5, double down = 0.5) const
    {
        const xcb_rectangle_t window = screenRectOf(contentOf(shown.getRootViewOfTree()));
        const CLayoutRect& box = shown.getLastTotal();
        return { std::int16_t(window.x + std::lround(box.x + box.width * across)),
                 std::int16_t(window.y + std::lround(box.y + box.height * down)) };
    }
    CHandsPoint centreOf(const char* path) const
    {
        const CView* found = viewAt(path);
        return found ? pointOf(*found) : CHandsPoint {};
    }

    // Clicks the view at the path and waits for the window it opens; null when none does.
    CView* openFrom(const char* path)
    {
        clickAt(centreOf(path));
        CView* opened = nullptr;
        runUntil([&] {
            const CView* opener = viewAt(path);
            opened = opener ? windowOpenedBy(*opener) : nullptr;
            return isShown(opened);
        });
        return isShown(opened) ? opened : nullptr;
    }
    CView* openSettings() { return openFrom("ui.main-window.settings-button"); }
    // Closes the settings window by a second click on its button.
    bool closeSettings()
    {
        const char* button = "ui.main-window.settings-button";
        clickAt(centreOf(button));
        return runUntil([&] { return windowOpenedBy(*viewAt(button)) == nullptr; });
    }

    // What the screen shows where the window is, left in the output folder as <name>.png.
    void picture(xcb_window_t window, const std::string& name)
    {
        const xcb_rectangle_t rect = screenRectOf(window);
        CHeadlessFramebuffer shot;
        if (user.grab(user.root(), rect.x, rect.y, rect.width, rect.height, shot)) {
            EXPECT_TRUE(writeFramebufferPng(windowTestOutputFolder() + "/" + name + ".png", shot)) << name;
        }
    }

    CX11TestClient& user;
    CTestRunLoop& hostLoop;
    IPlugView& view;

private:
    static xcb_window_t native(const CView* root, bool content)
    {
        CWindowRenderer* window = root ? root->getWindow() : nullptr;
        CPlatformView* shown = window ? window->getContentView() : nullptr;
        auto* platform = dynamic_cast<CX11Platform*>(&CPlatform::get());
        if (!shown || !platform)
            return 0;
        if (content)
            return platform->nativeWindow(*shown);
        return shown->window() ? platform->nativeWindow(*shown->window()) : 0;
    }
};

} // namespace zel::test
