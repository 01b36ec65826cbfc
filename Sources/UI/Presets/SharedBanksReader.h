#pragma once

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/ByteBuffer.h"

namespace zel {

class CError;

// How one view of a list of shared banks (an "alst" block of an app data store) reads it: as
// it opens and as the pointer comes to it, taking in first what another process stored, and as
// the store tells of a change. Each read compares the list the store holds with the one the view
// shows, so that the view shows the list as stored now however the store came by it: a change
// made here, a window that read the file as it opened, another view that followed the file
// first, or the file another process wrote. On the view's thread.
class CSharedBanksReader {
public:
    enum class ERead {
        kNew,           // `block` holds a list that the view does not show
        kSame,          // the list that the view shows
        kNothingStored, // nothing stored, or nothing readable: the view keeps what it shows
        kNoMemory,      // memory ran out for the stored list (the store has logged it)
    };
    // The list as the store holds it; with `follow`, for a view about to be used, after taking
    // in what another process stored.
    [[nodiscard]] ERead read(CAppData& store, const CString& name, bool follow, CByteBuffer& block);
    // The view shows what the block holds, or what of it could be read: reads call it kSame
    // until the store holds another list.
    void markShown(CByteBuffer&& block) noexcept { shown = std::move(block); }

    // read, and the banks of a new list into `banks`, which `replaced` tells. A list that cannot
    // be read whole leaves them as they were; one that memory ran out for is read again the next
    // time, a damaged one only once it changes.
    [[nodiscard]] CError* readBanks(CAppData& store, const CString& name, bool follow,
                                    CPtrArray<CAudioPresetBank>& banks, bool& replaced);

private:
    CByteBuffer shown;
};

} // namespace zel
