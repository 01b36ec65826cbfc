// The editor's window in a host that speaks XEmbed: the property the host reads, and the
// focus, activation and modality messages it sends.

#include "X11TestSupport.h"

#include "Platform/PlatformWindow.h"
#include "Platform/X11/X11Peers.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

class X11Embed : public X11Test {
protected:
    // The host's side: a message to the view's window, as the protocol sends it.
    void send(const CPlatformView& view, std::uint32_t message, std::uint32_t data1 = 0)
    {
        client->sendXEmbed(platform->nativeWindow(view), message, 0, data1);
        settle();
    }

    // Types a key with the pointer away from the host's window: only the focus decides
    // where it goes.
    std::vector<std::string> typed(CRecordingView& view)
    {
        view.log.clear();
        client->movePointer(5, 5);
        client->tap(XKB_KEY_a);
        settle();
        return kinds(view);
    }

    CRecordingView& embedWhole() { return embed({ 0.0, 0.0, kHostWidth, kHostHeight }); }
};

// An embedder takes every new child of its window for its client and asks it for
// _XEMBED_INFO: the editor puts one window there, which carries it from the start, fills the
// host's window in the view's background colour and holds the view's own window.
TEST_F(X11Embed, TheEditorsOneWindowInTheHostsCarriesItsXEmbedInfoFromTheStart)
{
    CRecordingView& view = embed({ 0.0, 0.0, 200.0, 120.0 });
    view.setBackgroundColor(0x336699);
    settle();
    xcb_connection_t* conn = client->connection();
    const auto childrenOf = [conn](xcb_window_t window) {
        std::vector<xcb_window_t> children;
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr)) {
            children.assign(xcb_query_tree_children(tree),
                            xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return children;
    };
    const std::vector<xcb_window_t> inHost = childrenOf(hostWindow);
    ASSERT_EQ(inHost.size(), 1u) << "one window in the host's";
    EXPECT_EQ(childrenOf(inHost[0]), std::vector<xcb_window_t> { platform->nativeWindow(view) });

    const xcb_atom_t info = client->intern("_XEMBED_INFO");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, inHost[0], info, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->type, info);
    EXPECT_EQ(reply->format, 32);
    ASSERT_EQ(xcb_get_property_value_length(reply), 8);
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    EXPECT_EQ(words[0], 0u) << "version";
    EXPECT_EQ(words[1], 1u) << "XEMBED_MAPPED";
    std::free(reply);

    // Above the view (frames grow upwards from the bottom-left) and right of it, the host's
    // window shows the view's background.
    CHeadlessFramebuffer shot;
    ASSERT_TRUE(client->grab(hostWindow, 0, 0, kHostWidth, kHostHeight, shot));
    for (const auto& [x, y] : { std::pair { 40, 40 }, { 250, 40 }, { kHostWidth - 1, kHostHeight - 1 } }) {
        const std::uint8_t* pixel = shot.pixel(x, y);
        EXPECT_EQ((std::vector<int> { pixel[0], pixel[1], pixel[2] }), (std::vector<int> { 0x33, 0x66, 0x99 }))
            << x << "," << y;
    }
}

TEST_F(X11Embed, FocusInGivesTheEditorTheKeysAndFocusOutTakesThemAway)
{
    CRecordingView& view = embedWhole();
    xcb_set_input_focus(client->connection(), XCB_INPUT_FOCUS_PARENT, hostWindow, XCB_CURRENT_TIME);
    settle();
    EXPECT_TRUE(typed(view).empty()) << "the host holds the keyboard";

    send(view, kXEmbedEmbeddedNotify, hostWindow);
    send(view, kXEmbedFocusIn);
    EXPECT_TRUE(view.window()->isKeyWindow());
    EXPECT_EQ(client->inputFocus(), platform->nativeWindow(view));
    EXPECT_EQ(typed(view), (std::vector<std::string> { "keyDown", "keyUp" }));

    send(view, kXEmbedFocusOut);
    EXPECT_FALSE(view.window()->isKeyWindow());
    EXPECT_EQ(client->inputFocus(), hostWindow);
    EXPECT_TRUE(typed(view).empty());
}

TEST_F(X11Embed, ActivationIsNotedAndAModalHostShadowsTheInput)
{
    CRecordingView& view = embedWhole();
    auto& host = dynamic_cast<CX11HostWindow&>(*view.window());
    send(view, kXEmbedEmbeddedNotify, hostWindow);
    EXPECT_EQ(host.embedder, hostWindow);
    send(view, kXEmbedWindowActivate);
    EXPECT_TRUE(host.active);
    send(view, kXEmbedWindowDeactivate);
    EXPECT_FALSE(host.active);

    client->movePointer(kHostX + 40, kHostY + 40);
    send(view, kXEmbedModalityOn);
    view.log.clear();
    client->click(1);
    settle();
    EXPECT_TRUE(kinds(view).empty());
    send(view, kXEmbedModalityOff);
    client->click(1);
    settle();
    EXPECT_EQ(kinds(view), (std::vector<std::string> { "mouseDown", "mouseUp" }));
}

} // namespace
} // namespace zel::test
