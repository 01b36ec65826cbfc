/*
 * Tests the X11 clipboard back end against a second client connection that plays another program:
 * it asks for the CLIPBOARD in a chosen target, or takes the selection and serves one request from
 * a thread of its own, in one property or in INCR pieces. request() sends ConvertSelection and
 * polls that connection for the SelectionNotify before reading the property it names. serveOnce()
 * takes ownership before its thread starts waiting, so the back end can see that it lost the
 * selection. The tests cover text sent out in each target, another owner taking over, an owner
 * that never answers, and the size limit on incoming text.
 */
#include "X11TestSupport.h"

#include "Core/String.h"
#include "Platform/Clipboard.h"
#include "Platform/X11/X11Clipboard.h"
#include "support/LogCapture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace zel::test {
namespace {

class X11ClipboardTest : public X11Test {
protected:
    xcb_atom_t intern(const char* name) { return client->intern(name); }

    // Asks for the CLIPBOARD in a target the way another client would, the back end
    // answering meanwhile; the property's type and bytes.
    std::pair<xcb_atom_t, std::string> request(xcb_window_t window, const char* target)
    {
        xcb_connection_t* conn = client->connection();
        // The property on the requesting window that the owner is asked to put the converted text
        // in.
        const xcb_atom_t property = intern("TEST_PASTE");
        xcb_convert_selection(conn, window, intern("CLIPBOARD"), intern(target), property, XCB_CURRENT_TIME);
        // The request has to reach the server before the back end can be asked to answer it;
        // settle() then gives the back end its turn.
        client->sync();
        settle();
        std::pair<xcb_atom_t, std::string> result { XCB_NONE, "" };
        // A refusal leaves the type XCB_NONE, so the loop runs all 100 tries before returning it;
        // each empty poll settles again and lets the back end answer.
        for (int tries = 0; tries < 100 && result.first == XCB_NONE; ++tries) {
            xcb_generic_event_t* event = xcb_poll_for_event(conn);
            if (!event) {
                settle();
                continue;
            }
            // The 0x7F mask drops the bit the server sets on events sent with SendEvent, which is
            // how an owner delivers SelectionNotify.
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

    // The client owns the CLIPBOARD and answers one request with text, or none at all. With
    // a piece size the text goes in pieces (INCR), each once the requestor deleted the last;
    // `finished` tells that the owner got to the empty piece that ends it.
    std::thread serveOnce(xcb_window_t owner, std::string text, bool answer, std::size_t piece = 0,
                          std::atomic<bool>* finished = nullptr)
    {
        xcb_set_selection_owner(client->connection(), owner, intern("CLIPBOARD"), XCB_CURRENT_TIME);
        // Syncing makes the new ownership take effect before the function returns.
        client->sync();
        xcb_get_maximum_request_length(client->connection()); // a mebibyte in one request
        const xcb_atom_t utf8 = intern("UTF8_STRING");
        const xcb_atom_t incr = intern("INCR");
        return std::thread([conn = client->connection(), text, answer, utf8, incr, piece, finished] {
            xcb_selection_request_event_t request {};
            // Other events are dropped until the first SelectionRequest; if none comes in 200
            // events, requestor stays 0 and the thread returns without answering.
            for (int tries = 0; tries < 200; ++tries) {
                xcb_generic_event_t* event = xcb_wait_for_event(conn);
                if (!event)
                    return;
                const bool isRequest = (event->response_type & 0x7F) == XCB_SELECTION_REQUEST;
                if (isRequest)
                    request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                std::free(event);
                if (isRequest)
                    break;
            }
            // With answer false the requestor is left waiting, which is the owner that never
            // answers.
            if (!answer || !request.requestor)
                return;
            if (piece) {
                const std::uint32_t mask[] = { XCB_EVENT_MASK_PROPERTY_CHANGE };
                // The requestor's PropertyChange events are selected on this connection, so the
                // thread sees each time the requestor deletes the property.
                xcb_change_window_attributes(conn, request.requestor, XCB_CW_EVENT_MASK, mask);
                const auto size = std::uint32_t(text.size());
                // INCR holds one 32-bit word, the total size: 1048575 bytes for the text within
                // the limit, 1048578 for the one over it.
                xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr, 32, 1,
                                    &size);
            } else {
                xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property, utf8, 8,
                                    std::uint32_t(text.size()), text.data());
            }
            xcb_selection_notify_event_t notify {};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.property = request.property;
            notify.time = request.time;
            // An empty event mask delivers the notify to the client that created the requestor
            // window.
            xcb_send_event(conn, 0, request.requestor, 0, reinterpret_cast<const char*>(&notify));
            xcb_flush(conn);
            // Each deletion asks for the next piece; the empty one ends the transfer.
            for (std::size_t sent = 0; piece;) {
                xcb_generic_event_t* event = xcb_wait_for_event(conn);
                if (!event)
                    return;
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                const bool deleted = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY
                    && change->window == request.requestor && change->atom == request.property
                    && change->state == XCB_PROPERTY_DELETE;
                std::free(event);
                if (!deleted)
                    continue;
                // With 100000-byte pieces and 1048575 bytes this sends ten full pieces, then
                // 48575, then the empty piece that ends the transfer.
                const std::size_t count = std::min(piece, text.size() - sent);
                xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property, utf8, 8,
                                    std::uint32_t(count), text.data() + sent);
                xcb_flush(conn);
                sent += count;
                // finished is set only once the empty piece has been sent.
                if (count == 0) {
                    if (finished)
                        *finished = true;
                    return;
                }
            }
        });
    }

    // Reads the clipboard as the editor does; how long that took.
    double paste(CString& text)
    {
        const auto start = std::chrono::steady_clock::now();
        getClipboardText(text);
        // The elapsed time in seconds, as a double.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Whether the property the back end receives selections in is still there.
    bool transferPropertyLeft()
    {
        platform->sync(); // what the back end sent is done
        xcb_connection_t* conn = client->connection();
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            conn,
            xcb_get_property(conn, 0, platform->x11Display().utilityWindow(), intern("ZEL_SELECTION"),
                             XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr);
        const bool left = reply && reply->type != XCB_NONE;
        std::free(reply);
        return left;
    }
};

TEST_F(X11ClipboardTest, TextCopiedHereIsPastedElsewhereInEachTextTarget)
{
    EXPECT_EQ(&CPlatformClipboard::general(), &platform->clipboard());
    CString text;
    // UTF-8 for an e with an acute accent and a euro sign.
    text.fromUtf8("h\xC3\xA9llo \xE2\x82\xAC");
    setClipboardText(text);
    const xcb_window_t window = client->createWindow(0, 0, 10, 10);

    const auto utf8 = request(window, "UTF8_STRING");
    EXPECT_EQ(utf8.first, intern("UTF8_STRING"));
    EXPECT_EQ(utf8.second, "h\xC3\xA9llo \xE2\x82\xAC");
    const auto latin1 = request(window, "STRING");
    EXPECT_EQ(latin1.first, xcb_atom_t(XCB_ATOM_STRING));
    // STRING is Latin-1: the accented e becomes the single byte 0xE9, and the euro sign, which
    // Latin-1 lacks, becomes '?'.
    EXPECT_EQ(latin1.second, "h\xE9llo ?");
    const auto targets = request(window, "TARGETS");
    ASSERT_EQ(targets.first, xcb_atom_t(XCB_ATOM_ATOM));
    // TARGETS is a list of 32-bit atoms, four bytes each.
    std::vector<xcb_atom_t> offered(targets.second.size() / 4);
    std::memcpy(offered.data(), targets.second.data(), offered.size() * 4);
    EXPECT_NE(std::find(offered.begin(), offered.end(), intern("UTF8_STRING")), offered.end());
    // A target that is not offered is refused, so the property has no type.
    EXPECT_EQ(request(window, "image/png").first, xcb_atom_t(XCB_NONE));

    CString back;
    // Reading back while we still own the clipboard gives the same text.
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
    // The sync and dispatch let the back end handle the SelectionClear caused by the new owner.
    platform->sync();
    platform->dispatchPending();
    EXPECT_FALSE(selection.ownsSelection());
    CString text;
    // This read sends a request that the server thread answers; the thread is joined only after
    // it.
    getClipboardText(text);
    server.join();
    CString expected;
    expected.fromUtf8("from the host \xE2\x9C\x93");
    EXPECT_TRUE(text == expected);
}

TEST_F(X11ClipboardTest, OwnerThatNeverAnswersGivesNoTextAndALogLine)
{
    const xcb_window_t owner = client->createWindow(0, 0, 10, 10);
    std::thread server = serveOnce(owner, "", false);
    CLogCapture log;
    // Starting with text shows that the failed paste empties it.
    CString text("left over");
    const double waited = paste(text);
    const std::vector<std::string> lines = log.lines();
    server.join();
    EXPECT_TRUE(text.isEmpty());
    EXPECT_LT(waited, 0.3) << "the user-interface thread waits a quarter of a second at most";
    // Exactly one line, so the failure is logged once.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("did not answer"), std::string::npos) << lines[0];
}

// Text over 1 MiB is refused whole, never cut (the limit would fall inside a character
// here), in one property or in pieces; pieces within the limit are followed to their end.
TEST_F(X11ClipboardTest, IncomingTextIsTakenUpToOneMebibyteWholeOrNotAtAll)
{
    std::string withinLimit;
    // Appending while a whole character still fits gives 349525 characters, 1048575 bytes; one
    // character more makes 1048578.
    while (withinLimit.size() + 3 <= (1u << 20))
        withinLimit += "\xE2\x82\xAC"; // three bytes a character
    const std::string overLimit = withinLimit + "\xE2\x82\xAC";
    struct Case {
        const char* what;
        const std::string& text;
        std::size_t piece; // 0: one property
        bool taken;
    };
    const Case cases[] = {
        { "one property within the limit", withinLimit, 0, true },
        { "one property over the limit", overLimit, 0, false },
        { "pieces within the limit", withinLimit, 100000, true },
        { "pieces over the limit", overLimit, 100000, false },
    };
    // Sizes, not time, are tested here: an instrumented build on a busy machine may need longer
    // than the quarter of a second a paste waits for.
    static_cast<CX11Clipboard&>(platform->clipboard()).setTimeout(10.0);
    // Each case starts with us owning the clipboard and a new owner window taking it over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setClipboardText(CString("ours"));
        const xcb_window_t owner = client->createWindow(0, 0, 10, 10);
        std::atomic<bool> finished { false };
        std::thread server = serveOnce(owner, c.text, true, c.piece, &finished);
        settle(); // the back end learns that it no longer owns the clipboard
        CString text("left over");
        getClipboardText(text);
        server.join();
        if (c.taken) {
            const CByteBuffer utf8 = text.toUtf8();
            // getSize() counts one byte more than the text, so one is taken off before comparing.
            EXPECT_EQ(utf8.getSize() - 1, c.text.size());
        } else {
            EXPECT_TRUE(text.isEmpty());
        }
        if (c.piece) {
            // Even a refused transfer has to be followed to its empty piece, or the owner would
            // wait forever.
            EXPECT_TRUE(finished) << "the owner was left waiting";
        }
        EXPECT_FALSE(transferPropertyLeft());
        // Destroying the owner window ends its ownership, so the next case starts from a clean
        // state.
        xcb_destroy_window(client->connection(), owner);
        settle();
    }
}

} // namespace
} // namespace zel::test
