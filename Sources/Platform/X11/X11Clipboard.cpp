/*
 * Connects the editor's clipboard to the X11 CLIPBOARD selection through xcb. Copying stores
 * flavors in `own` and claims the selection for the display's utility window. While `owned`,
 * itemCount answers from `own`, and answerRequest serves other programs the text as UTF-8 or
 * Latin-1. Otherwise itemCount refills `snapshot`: the owner is asked to convert the selection
 * into the transfer property on the utility window, which is read back whole or in INCR pieces
 * within one deadline. handleEvent routes selection requests and clears `owned` when another
 * client takes the selection.
 */
#include "Platform/X11/X11Clipboard.h"

#include "Core/Log.h"
#include "Core/String.h"
#include "Platform/Clipboard.h"
#include "Platform/X11/X11Platform.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace zel {

namespace {

// The largest text we hand over in one property; larger text is refused.
constexpr std::uint32_t kMaxTransferBytes = 1u << 20;
// The most text taken from another owner, in one property or in pieces; more is refused whole.
constexpr std::size_t kMaxIncomingBytes = 1u << 20;

} // namespace

std::int32_t CX11Clipboard::itemCount() const
{
    // Owning the selection needs no round trip to the server.
    if (owned)
        return own.itemCount();
    // Cleared on each call: a failed fetch leaves no earlier text behind.
    snapshot.clear();
    // Owners without UTF-8 text are asked for Latin-1; a silent owner is not asked again.
    const double deadline = CX11Platform::secondsNow() + timeout;
    // Only a refusal tries STRING; text taken or a silent owner ends here.
    if (fetch(platform.display->atoms().utf8String, deadline) == Answer::Refused)
        fetch(XCB_ATOM_STRING, deadline);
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
    // Claims only when not owned, so a copy after losing the selection claims it again.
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
    // SetSelectionOwner has no reply, so ownership is checked by asking for the owner.
    xcb_set_selection_owner(conn, display.utilityWindow(), clipboard, platform.lastTime);
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, clipboard), nullptr);
    // A failed reply counts as not owned.
    owned = reply && reply->owner == display.utilityWindow();
    std::free(reply);
    if (!owned)
        logProblem("The text copied in the editor is not offered to other programs: the clipboard could not be taken "
                   "over. It can be pasted in the editor only.");
}

CX11Clipboard::Answer CX11Clipboard::waitForAnswer(xcb_atom_t target, double deadline) const
{
    const xcb_window_t requestor = platform.display->utilityWindow();
    // A late answer to an earlier request names another target.
    xcb_generic_event_t* event = platform.waitForEvent(deadline, [&](const xcb_generic_event_t& e) {
        // Masking with 0x7F drops the bit X11 sets on events sent by clients.
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
        return (e.response_type & 0x7F) == XCB_SELECTION_NOTIFY && notify.requestor == requestor
            && notify.target == target;
    });
    if (!event) {
        logProblem("Nothing is pasted: the program that holds the clipboard did not answer.");
        return Answer::Silent;
    }
    // A property of None means the owner refused the target.
    const bool given = reinterpret_cast<const xcb_selection_notify_event_t*>(event)->property != XCB_NONE;
    std::free(event);
    return given ? Answer::Taken : Answer::Refused;
}

bool CX11Clipboard::takeTransfer(std::string& bytes, std::size_t room, bool& incremental) const
{
    CX11Display& display = *platform.display;
    xcb_connection_t* conn = display.connection();
    const CX11Atoms& atoms = display.atoms();
    // One word more than the room shows text that does not fit.
    const auto words = std::uint32_t(std::min<std::size_t>(room / 4 + 1, kMaxIncomingBytes / 4 + 1));
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, display.utilityWindow(), atoms.transfer, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
        nullptr);
    // Deleted whole, also when only part was read: it asks an INCR owner for the next piece.
    xcb_delete_property(conn, display.utilityWindow(), atoms.transfer);
    xcb_flush(conn);
    if (!property)
        return false;
    incremental = property->type == atoms.incr;
    const auto count = std::size_t(xcb_get_property_value_length(property));
    // bytes_after above zero means the property is longer than what was read.
    const bool fits = property->format == 8 && property->bytes_after == 0 && count <= room;
    if (fits)
        bytes.append(static_cast<const char*>(xcb_get_property_value(property)), count);
    std::free(property);
    // True when text was appended or an INCR transfer was announced.
    return fits || incremental;
}

bool CX11Clipboard::readIncrementally(std::string& bytes, double deadline) const
{
    const CX11Display& display = *platform.display;
    const xcb_window_t requestor = display.utilityWindow();
    const xcb_atom_t transfer = display.atoms().transfer;
    // Once a piece does not fit, later pieces are still read and deleted until the end but no
    // longer kept.
    bool fits = true;
    for (;;) {
        xcb_generic_event_t* event = platform.waitForEvent(deadline, [&](const xcb_generic_event_t& e) {
            const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return (e.response_type & 0x7F) == XCB_PROPERTY_NOTIFY && change.window == requestor
                && change.atom == transfer && change.state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!event) {
            // A piece left behind would stand in for the next paste's answer.
            xcb_delete_property(display.connection(), requestor, transfer);
            xcb_flush(display.connection());
            logProblem("Nothing is pasted: the clipboard's text did not arrive in time.");
            return false;
        }
        std::free(event);
        std::string piece;
        bool incremental = false;
        // Example: after 900 KiB gathered, the next piece may hold up to the remaining 124 KiB.
        const std::size_t room = fits ? kMaxIncomingBytes - bytes.size() : kMaxIncomingBytes;
        const bool taken = takeTransfer(piece, room, incremental);
        if (taken && piece.empty() && !incremental)
            break; // the empty piece ends the transfer
        fits = fits && taken;
        if (fits)
            bytes += piece;
    }
    // False makes fetch store nothing, so no partial text is pasted.
    if (!fits)
        logProblem("Nothing is pasted: the clipboard's text is over 1 MiB.");
    return fits;
}

CX11Clipboard::Answer CX11Clipboard::fetch(xcb_atom_t target, double deadline) const
{
    CX11Display& display = *platform.display;
    // A dead display counts as silent, so no Latin-1 request follows.
    if (!display.alive())
        return Answer::Silent;
    xcb_connection_t* conn = display.connection();
    const CX11Atoms& atoms = display.atoms();
    xcb_convert_selection(conn, display.utilityWindow(), atoms.clipboard, target, atoms.transfer, platform.lastTime);
    xcb_flush(conn);
    const Answer answer = waitForAnswer(target, deadline);
    if (answer != Answer::Taken)
        return answer;
    std::string bytes;
    bool incremental = false;
    bool taken = takeTransfer(bytes, kMaxIncomingBytes, incremental);
    // The INCR property announces a size, not text, so the pieces alone make up the text.
    if (incremental) {
        bytes.clear();
        taken = readIncrementally(bytes, deadline);
    } else if (!taken) {
        logProblem("Nothing is pasted: the clipboard holds over 1 MiB of text, or no text.");
    }
    // STRING is Latin-1: one byte a character, the plain text flavour.
    const char* flavor = target == XCB_ATOM_STRING ? kClipboardPlainText : kClipboardUtf8Text;
    // Text that could not be taken is not asked for again in another target.
    return taken && snapshot.putFlavor(1, flavor, bytes.data(), std::uint32_t(bytes.size())) ? Answer::Taken
                                                                                             : Answer::Silent;
}

void CX11Clipboard::answerRequest(const xcb_selection_request_event_t& request)
{
    CX11Display& display = *platform.display;
    xcb_connection_t* conn = display.connection();
    const CX11Atoms& atoms = display.atoms();
    // Old clients name no property: the target's name stands for it.
    xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    // Another selection, or one no longer held, is refused with a property of None.
    if (request.selection != atoms.clipboard || !owned) {
        property = XCB_NONE;
    } else if (request.target == atoms.targets) {
        // Format 32 holding five atoms: every target the branch below serves, plus TARGETS itself.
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
            // Each character below 256 is one byte; any higher value becomes '?'.
            for (std::uint32_t i = 0; i < text.length(); ++i) {
                const std::uint32_t c = text.charAt(std::int32_t(i));
                bytes.push_back(c < 256 ? char(c) : '?');
            }
        } else {
            const CByteBuffer utf8 = text.toUtf8();
            // The UTF-8 buffer's last byte is left out; an empty buffer gives no bytes.
            bytes.assign(reinterpret_cast<const char*>(utf8.getData()), utf8.getSize() ? utf8.getSize() - 1 : 0);
        }
        // Text above 1 MiB, or too long for one request with 64 bytes kept for the request itself,
        // is refused, not sent in pieces.
        if (bytes.size() > kMaxTransferBytes || bytes.size() + 64 > display.maxRequestBytes()) {
            logProblem("A program that pastes the editor's text gets none: the text is too large to be handed over.");
            property = XCB_NONE;
        } else {
            // TEXT and text/plain answers are typed UTF8_STRING; only STRING gets Latin-1.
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
    // With no event mask, X11 delivers the notice to the client that created the requestor window.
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
        // Only losing CLIPBOARD matters; the next putFlavor claims it again.
        if (reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection
            == platform.display->atoms().clipboard)
            owned = false;
        break;
    default: break; // late answers to requests we gave up on
    }
}

} // namespace zel
