#include "Platform/X11/X11Clipboard.h"

#include "Core/Clipboard.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/String.h"
#include "Platform/X11/X11Platform.h"

#include <poll.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zel {

namespace {

double secondsNow() { return double(monotonicNanos()) * 1e-9; }

// The largest property we write or read in one piece; larger transfers are refused.
constexpr std::uint32_t kMaxTransferBytes = 1u << 20;

} // namespace

std::int32_t CX11Clipboard::itemCount() const
{
    if (owned)
        return own.itemCount();
    snapshot.clear();
    // Owners without UTF-8 text are asked for Latin-1; a silent owner is not asked again.
    if (fetch(platform.display->atoms().utf8String) == Answer::Refused)
        fetch(XCB_ATOM_STRING);
    return snapshot.itemCount();
}

bool CX11Clipboard::getFlavorTypes(std::int32_t item, CStringArray& out) const
{
    return current().getFlavorTypes(item, out);
}

bool CX11Clipboard::copyFlavorData(std::int32_t item, const CString& type, CByteBuffer& out) const
{
    return current().copyFlavorData(item, type, out);
}

void CX11Clipboard::clear()
{
    own.clear();
    snapshot.clear();
}

bool CX11Clipboard::putFlavor(std::uint64_t itemId, const CString& type, const void* bytes, std::uint32_t count)
{
    if (!own.putFlavor(itemId, type, bytes, count))
        return false;
    if (!owned)
        takeOwnership();
    return true;
}

void CX11Clipboard::takeOwnership()
{
    CX11Display& display = *platform.display;
    if (!display.alive())
        return;
    xcb_connection_t* conn = display.connection();
    const xcb_atom_t clipboard = display.atoms().clipboard;
    xcb_set_selection_owner(conn, display.utilityWindow(), clipboard, platform.lastTime);
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, clipboard), nullptr);
    owned = reply && reply->owner == display.utilityWindow();
    std::free(reply);
    if (!owned)
        logLine("X11: the clipboard could not be taken over; the text stays in the editor", true);
}

CX11Clipboard::Answer CX11Clipboard::waitForAnswer(xcb_atom_t target) const
{
    CX11Display& display = *platform.display;
    xcb_connection_t* conn = display.connection();
    const double deadline = secondsNow() + timeout;
    while (display.alive()) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            // A late answer to an earlier request names another target.
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            const bool answer = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY
                && notify->requestor == display.utilityWindow() && notify->target == target;
            if (answer) {
                const bool given = notify->property != XCB_NONE;
                std::free(event);
                return given ? Answer::Taken : Answer::Refused;
            }
            platform.defer(event);
        }
        const double left = deadline - secondsNow();
        if (left <= 0.0)
            break;
        pollfd watched { xcb_get_file_descriptor(conn), POLLIN, 0 };
        ::poll(&watched, 1, int(left * 1000.0) + 1);
    }
    logLine("X11: the clipboard's owner did not answer", true);
    return Answer::Silent;
}

CX11Clipboard::Answer CX11Clipboard::fetch(xcb_atom_t target) const
{
    CX11Display& display = *platform.display;
    if (!display.alive())
        return Answer::Silent;
    xcb_connection_t* conn = display.connection();
    const CX11Atoms& atoms = display.atoms();
    xcb_convert_selection(conn, display.utilityWindow(), atoms.clipboard, target, atoms.transfer, platform.lastTime);
    xcb_flush(conn);
    const Answer answer = waitForAnswer(target);
    if (answer != Answer::Taken)
        return answer;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        conn,
        xcb_get_property(conn, 1, display.utilityWindow(), atoms.transfer, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         kMaxTransferBytes / 4),
        nullptr);
    if (!property)
        return Answer::Silent;
    bool taken = false;
    if (property->type == atoms.incr) {
        logLine("X11: the clipboard's text is too large to be read", true);
    } else if (property->format == 8) {
        const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(property));
        const auto count = std::uint32_t(xcb_get_property_value_length(property));
        // STRING is Latin-1: one byte a character, the plain text flavour.
        const char* flavor = target == XCB_ATOM_STRING ? kClipboardPlainText : kClipboardUtf8Text;
        taken = snapshot.putFlavor(1, flavor, bytes, count);
    }
    std::free(property);
    return taken ? Answer::Taken : Answer::Refused;
}

void CX11Clipboard::answerRequest(const xcb_selection_request_event_t& request)
{
    CX11Display& display = *platform.display;
    xcb_connection_t* conn = display.connection();
    const CX11Atoms& atoms = display.atoms();
    // Old clients name no property: the target's name stands for it.
    xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    if (request.selection != atoms.clipboard || !owned) {
        property = XCB_NONE;
    } else if (request.target == atoms.targets) {
        const xcb_atom_t offered[] = { atoms.targets, atoms.utf8String, atoms.textPlainUtf8, atoms.text,
                                       XCB_ATOM_STRING };
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            std::uint32_t(std::size(offered)), offered);
    } else if (request.target == atoms.utf8String || request.target == atoms.textPlainUtf8
               || request.target == atoms.text || request.target == XCB_ATOM_STRING) {
        CString text;
        readClipboardText(own, text);
        std::string bytes;
        if (request.target == XCB_ATOM_STRING) {
            for (std::uint32_t i = 0; i < text.length(); ++i) {
                const std::uint32_t c = text.charAt(std::int32_t(i));
                bytes.push_back(c < 256 ? char(c) : '?');
            }
        } else {
            const CByteBuffer utf8 = text.toUtf8();
            bytes.assign(reinterpret_cast<const char*>(utf8.getData()), utf8.getSize() ? utf8.getSize() - 1 : 0);
        }
        if (bytes.size() > kMaxTransferBytes || bytes.size() + 64 > display.maxRequestBytes()) {
            logLine("X11: the clipboard's text is too large to be handed over", true);
            property = XCB_NONE;
        } else {
            const xcb_atom_t type = request.target == XCB_ATOM_STRING ? xcb_atom_t(XCB_ATOM_STRING) : atoms.utf8String;
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                std::uint32_t(bytes.size()), bytes.data());
        }
    } else {
        property = XCB_NONE;
    }
    xcb_selection_notify_event_t answer {};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = property;
    xcb_send_event(conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
    xcb_flush(conn);
}

void CX11Clipboard::handleEvent(const xcb_generic_event_t& event)
{
    switch (event.response_type & 0x7F) {
    case XCB_SELECTION_REQUEST:
        answerRequest(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        break;
    case XCB_SELECTION_CLEAR:
        if (reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection
            == platform.display->atoms().clipboard)
            owned = false;
        break;
    default: break; // late answers to requests we gave up on
    }
}

} // namespace zel
