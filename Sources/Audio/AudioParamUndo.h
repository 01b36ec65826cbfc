#pragma once

#include "Audio/AudioParamUndoRecord.h"
#include "Audio/CountedArray.h"
#include "Core/Object.h"
#include "Core/StringArray.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CAudioParamCollector;

// The undo history of one plug-in instance: records oldest first and a position, the number
// of records currently applied. Moving the position back undoes records (newest first),
// moving it forward redoes them (oldest first). The processor-side end of the editor link
// derives from it and overrides onUndoHistoryChanged to send the history to its editors;
// the registries keep one history per program and one with the A/B shadow preset.
//
// The mutex is held for every operation, the hook included; undo and redo take parameter
// locks inside it (undo mutex first, parameter locks second).
class CAudioParamUndo : public CObject {
public:
    using CUndoValue = CAudioParamUndoValue;
    using CUndoRecord = CAudioParamUndoRecord;

    // A history: owned records, oldest first, and the number applied.
    struct CUndoRecordList : CCheckedObject {
        CUndoRecordList() noexcept = default;
        ~CUndoRecordList() override { truncate(0); }

        // A deep copy; null when memory is exhausted.
        CUndoRecordList* clone() const;
        // Destroys the records from the last one down to index n.
        void truncate(std::int32_t n) noexcept;
        std::int32_t count() const noexcept { return entries.count(); }

        CCountedArray<CUndoRecord*> entries;
        std::int32_t position = 0;
    };

    static constexpr std::int32_t kMinUndoCount = 4;
    static constexpr const char* kHistoryStart = "Undo history start";

    CAudioParamUndo() = default;
    ~CAudioParamUndo() override;

    // Reads "undo-count-max" (below 5 gives 4).
    [[nodiscard]] CError* init() override;

    // Adds a finished record (taken over in every case): dropped when it holds no snapshot,
    // merged into the record before the position when both allow it, else appended after the
    // position (the redo tail is dropped, the oldest record falls out at the limit).
    void submitUndoData(CUndoRecord* record);
    // "Undo history start" and every record's name; position receives the position.
    void getHistory(CStringArray& names, std::uint32_t& position);
    // Undoes or redoes records one at a time until the position is reached; a position
    // outside 0 to count, or the current one, does nothing.
    void setHistoryPos(std::int32_t position, bool notify);
    // The current history goes to saveSlot (whose old history is destroyed), loadSlot's
    // comes in (loadSlot becomes null).
    void swapHistory(CUndoRecordList*& saveSlot, CUndoRecordList*& loadSlot);
    void clearHistory();
    // slot receives a deep copy of the current history (null when there is none).
    void copyHistory(CUndoRecordList*& slot);

    void setParamCollector(CAudioParamCollector* collector) noexcept { paramCollector = collector; }
    CAudioParamCollector* getParamCollector() const noexcept { return paramCollector; }
    std::int32_t getUndoCountMax() const noexcept { return undoCountMax; }

protected:
    // After the history or the position changed; runs under the mutex.
    virtual void onUndoHistoryChanged() {}

private:
    std::recursive_mutex mutex;
    CAudioParamCollector* paramCollector = nullptr;
    std::int32_t undoCountMax = 0;
    CUndoRecordList* history = nullptr;
};

} // namespace zel
