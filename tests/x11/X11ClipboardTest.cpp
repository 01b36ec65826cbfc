#include "X11TestSupport.h"

#include "Core/Clipboard.h"
#include "Core/Log.h"
#include "Core/String.h"
#include "Platform/X11/X11Clipboard.h"

#include <cstring>
#include <thread>

namespace zel::test {
namespace {

class X11ClipboardTest : public X11Test {
protected:
    xcb_atom_t intern(const char* name)
    {
        xcb_connection_t* conn = client->connection();
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        std::free(reply);
        return atom;
    }

    // Asks for the CLIPBOARD in a target the way another client would, the back end
    // answering meanwhile; the property's type and bytes.
    std::pair<xcb_atom_t, std::string> request(xcb_window_t window, const char* target)
    {
        xcb_connection_t* conn = client->connection();
        const xcb_atom_t property = intern("TEST_PASTE");
        xcb_convert_selection(conn, window, intern("CLIPBOARD"), intern(target), property, XCB_CURRENT_TIME);
        client->sync();
        settle();
        std::pair<xcb_atom_t, std::string> result { XCB_NONE, "" };
        for (int tries = 0; tries < 100 && result.first == XCB_NONE; ++tries) {
            xcb_generic_event_t* event = xcb_poll_for_event(conn);
            if (!event) {
                settle();
                continue;
            }
            if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
                xcb_get_property_reply_t* reply = xcb_get_property_reply(
                    conn, xcb_get_property(conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
                if (reply) {
                    result.first = reply->type;
                    result.second.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                                         std::size_t(xcb_get_property_value_length(reply)));
                }
                std::free(reply);
            }
            std::free(event);
        }
        return result;
    }

    // The client owns the CLIPBOARD and answers one request with text, or none at all.
    std::thread serveOnce(xcb_window_t owner, std::string text, bool answer)
    {
        xcb_set_selection_owner(client->connection(), owner, intern("CLIPBOARD"), XCB_CURRENT_TIME);
        client->sync();
        const xcb_atom_t utf8 = intern("UTF8_STRING");
        return std::thread([conn = client->connection(), text, answer, utf8] {
            for (int tries = 0; tries < 200; ++tries) {
                xcb_generic_event_t* event = xcb_wait_for_event(conn);
                if (!event)
                    return;
                const bool isRequest = (event->response_type & 0x7F) == XCB_SELECTION_REQUEST;
                if (isRequest && answer) {
                    const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request->requestor, request->property, utf8, 8,
                                        std::uint32_t(text.size()), text.data());
                    xcb_selection_notify_event_t notify {};
                    notify.response_type = XCB_SELECTION_NOTIFY;
                    notify.requestor = request->requestor;
                    notify.selection = request->selection;
                    notify.target = request->target;
                    notify.property = request->property;
                    notify.time = request->time;
                    xcb_send_event(conn, 0, request->requestor, 0, reinterpret_cast<const char*>(&notify));
                    xcb_flush(conn);
                }
                std::free(event);
                if (isRequest)
                    return;
            }
        });
    }
};

TEST_F(X11ClipboardTest, TextCopiedHereIsPastedElsewhereInEachTextTarget)
{
    EXPECT_EQ(&CPlatformClipboard::general(), &platform->clipboard());
    CString text;
    text.fromUtf8("h\xC3\xA9llo \xE2\x82\xAC");
    setClipboardText(text);
    const xcb_window_t window = client->createWindow(0, 0, 10, 10);

    const auto utf8 = request(window, "UTF8_STRING");
    EXPECT_EQ(utf8.first, intern("UTF8_STRING"));
    EXPECT_EQ(utf8.second, "h\xC3\xA9llo \xE2\x82\xAC");
    const auto latin1 = request(window, "STRING");
    EXPECT_EQ(latin1.first, xcb_atom_t(XCB_ATOM_STRING));
    EXPECT_EQ(latin1.second, "h\xE9llo ?");
    const auto targets = request(window, "TARGETS");
    ASSERT_EQ(targets.first, xcb_atom_t(XCB_ATOM_ATOM));
    std::vector<xcb_atom_t> offered(targets.second.size() / 4);
    std::memcpy(offered.data(), targets.second.data(), offered.size() * 4);
    EXPECT_NE(std::find(offered.begin(), offered.end(), intern("UTF8_STRING")), offered.end());
    EXPECT_EQ(request(window, "image/png").first, xcb_atom_t(XCB_NONE));

    CString back;
    getClipboardText(back);
    EXPECT_TRUE(back == text);
}

TEST_F(X11ClipboardTest, TextOfAnotherOwnerIsReadAndTakesOverOurs)
{
    setClipboardText(CString("ours"));
    auto& selection = static_cast<CX11Clipboard&>(platform->clipboard());
    EXPECT_TRUE(selection.ownsSelection());
    const xcb_window_t owner = client->createWindow(0, 0, 10, 10);
    std::thread server = serveOnce(owner, "from the host \xE2\x9C\x93", true);
    platform->sync();
    platform->dispatchPending();
    EXPECT_FALSE(selection.ownsSelection());
    CString text;
    getClipboardText(text);
    server.join();
    CString expected;
    expected.fromUtf8("from the host \xE2\x9C\x93");
    EXPECT_TRUE(text == expected);
}

TEST_F(X11ClipboardTest, OwnerThatNeverAnswersGivesNoTextAndALogLine)
{
    auto& selection = static_cast<CX11Clipboard&>(platform->clipboard());
    selection.setTimeout(0.1);
    const xcb_window_t owner = client->createWindow(0, 0, 10, 10);
    std::thread server = serveOnce(owner, "", false);
    CConsoleWindow console;
    CConsole* previous = setLogConsole(&console);
    CString text("left over");
    getClipboardText(text);
    setLogConsole(previous);
    server.join();
    EXPECT_TRUE(text.isEmpty());
    const CStringArray lines = console.copyLines();
    ASSERT_EQ(lines.count(), 1);
    EXPECT_NE(std::strstr(lines[0].text(), "did not answer"), nullptr) << lines[0].text();
}

} // namespace
} // namespace zel::test
