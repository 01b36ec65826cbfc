// The editor's window in a host that speaks XEmbed: the property the host reads, and the
// focus, activation and modality messages it sends.

#include "X11TestSupport.h"

#include "Platform/PlatformWindow.h"
#include "Platform/X11/X11Peers.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace zel::test {
namespace {

class X11Embed : public X11Test {
protected:
    // The host's side: a message to the view's window, as the protocol sends it.
    void send(const CPlatformView& view, std::uint32_t message, std::uint32_t data1 = 0)
    {
        // The message goes to the view's native window with data1 as its detail, then the editor
        // gets its turn.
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

    // A view that covers the whole host window.
    CRecordingView& embedWhole() { return embed({ 0.0, 0.0, kHostWidth, kHostHeight }); }
};

TEST_F(X11Embed, TheEditorsWindowCarriesItsXEmbedInfoFromTheStart)
{
    CRecordingView& view = embedWhole();
    xcb_connection_t* conn = client->connection();
    const xcb_atom_t info = client->intern("_XEMBED_INFO");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, platform->nativeWindow(view), info, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->type, info);
    EXPECT_EQ(reply->format, 32);
    // Eight bytes: the version word and the flags word.
    ASSERT_EQ(xcb_get_property_value_length(reply), 8);
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    EXPECT_EQ(words[0], 0u) << "version";
    EXPECT_EQ(words[1], 1u) << "XEMBED_MAPPED";
    std::free(reply);
}

TEST_F(X11Embed, FocusInGivesTheEditorTheKeysAndFocusOutTakesThemAway)
{
    CRecordingView& view = embedWhole();
    // The host takes the focus first, so keys start out going to the host.
    xcb_set_input_focus(client->connection(), XCB_INPUT_FOCUS_PARENT, hostWindow, XCB_CURRENT_TIME);
    settle();
    EXPECT_TRUE(typed(view).empty()) << "the host holds the keyboard";

    // EmbeddedNotify carries the host window, which tells the editor who embeds it; only after
    // that does FocusIn hand over the keys.
    send(view, kXEmbedEmbeddedNotify, hostWindow);
    send(view, kXEmbedFocusIn);
    EXPECT_TRUE(view.window()->isKeyWindow());
    // The focus moves to the editor's own window, not just a flag.
    EXPECT_EQ(client->inputFocus(), platform->nativeWindow(view));
    EXPECT_EQ(typed(view), (std::vector<std::string> { "keyDown", "keyUp" }));

    send(view, kXEmbedFocusOut);
    EXPECT_FALSE(view.window()->isKeyWindow());
    // FocusOut returns the server's input focus to the host window.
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

    // The pointer sits inside the view, so the clicks below land on it.
    client->movePointer(kHostX + 40, kHostY + 40);
    // While modality is on, clicks are dropped; ModalityOff lets the next click through.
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
