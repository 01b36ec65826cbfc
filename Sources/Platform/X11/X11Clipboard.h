#pragma once

#include "Platform/PlatformClipboard.h"

#include <xcb/xcb.h>

#include <string>

namespace zel {

class CX11Platform;

// The general clipboard as the X CLIPBOARD selection, text as UTF8_STRING (STRING and
// TEXT too). Writing makes the utility window the selection's owner and keeps the items in
// the process, from which requests of other clients are answered. Reading, while another
// client owns the selection, asks that owner for the text and blocks for at most a quarter
// of a second in all (other events are held for the next dispatch meanwhile); text over
// 1 MiB is refused whole, also when it comes in pieces (INCR). itemCount() takes that
// snapshot and the other reads answer from it. User-interface thread only.
class CX11Clipboard final : public CPlatformClipboard {
public:
    explicit CX11Clipboard(CX11Platform& platform) noexcept : platform(platform) {}

    std::int32_t itemCount() const override;
    [[nodiscard]] bool getFlavorTypes(std::int32_t item, CStringArray& out) const override;
    [[nodiscard]] bool copyFlavorData(std::int32_t item, const CString& type, CByteBuffer& out) const override;
    void clear() override;
    bool putFlavor(std::uint64_t itemId, const CString& type, const void* bytes, std::uint32_t count) override;

    // Selection requests, clears and the answers to our own requests.
    void handleEvent(const xcb_generic_event_t& event);
    bool ownsSelection() const noexcept { return owned; }
    // How long one reading may block in all.
    void setTimeout(double seconds) noexcept { timeout = seconds; }

private:
    const CPlatformClipboard& current() const noexcept
    {
        return owned ? static_cast<const CPlatformClipboard&>(own) : snapshot;
    }
    void takeOwnership();
    void answerRequest(const xcb_selection_request_event_t& request);
    enum class Answer { Taken, Refused, Silent };
    // Asks the owner for the text in one target, by the deadline (monotonic seconds).
    Answer fetch(xcb_atom_t target, double deadline) const;
    Answer waitForAnswer(xcb_atom_t target, double deadline) const;
    // Reads the transfer property and deletes it; false when it is gone, of another format,
    // or longer than the room left. `incremental` tells an INCR announcement.
    [[nodiscard]] bool takeTransfer(std::string& bytes, std::size_t room, bool& incremental) const;
    // Follows an INCR transfer to its end; past the size limit it goes on deleting the pieces
    // without keeping them, so the owner is not left waiting, and refuses the text.
    [[nodiscard]] bool readIncrementally(std::string& bytes, double deadline) const;

    CX11Platform& platform;
    CMemoryClipboard own;              // what we offer while we own the selection
    mutable CMemoryClipboard snapshot; // what the owner gave at the last itemCount()
    double timeout = 0.25;
    bool owned = false;
};

} // namespace zel
