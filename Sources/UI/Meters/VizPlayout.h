#pragma once

#include "Core/String.h"

#include <cstdint>
#include <vector>

namespace zel {

class CAudioVizData;

// Evens out the frames of each stream (a name with one slot, group, channel and stack) over
// the exchange's replies. The editor asks once a frame and the processor frames at that
// rate, but frames are posted on the grid of the audio blocks: near the same phase, a reply
// often brings two frames of a stream and the next none, and a meter would skip a frame. So
// a reply holds a stream's newest frame back for the next reply when others came with it, and
// shows those in order: a meter, which shows the last it is given, is never more than one
// frame late, and a stream that brings a frame a reply with none held shows it at once.
class CVizPlayout {
public:
    struct CEntry {
        CString name;
        CAudioVizData* packet = nullptr; // owned
        bool held = false;
    };

    CVizPlayout() = default;
    ~CVizPlayout() { clear(); }
    CVizPlayout(const CVizPlayout&) = delete;
    CVizPlayout& operator=(const CVizPlayout&) = delete;

    // Takes over a packet that is due, after those added before it.
    void add(const CString& name, CAudioVizData* packet);
    // Moves the packets this reply shows to `shown`, in the order they came; the caller
    // releases them. What is held back waits for the next call.
    void takeShown(std::vector<CEntry>& shown);
    // Releases every packet.
    void clear();

    std::int32_t getHeldCount() const noexcept { return std::int32_t(entries.size()); }

private:
    std::vector<CEntry> entries;  // those held back first, then this reply's, as they came
    std::vector<std::int32_t> byStream; // indices into entries, reused from reply to reply
};

} // namespace zel
