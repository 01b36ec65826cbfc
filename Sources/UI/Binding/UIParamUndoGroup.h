#pragma once

#include "Audio/CountedArray.h"
#include "Core/CheckedObject.h"
#include "Core/StringArray.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CUIParam;

// One undo entry for an edit that moves several proxies at once (the parameter controller
// owns one). It keeps one record open on the processor side and hands its id to the bridges
// of the proxies taking part, whose gestures suppress records of their own; commit submits
// the record named after the parameters and groups that really changed (or removes it when
// nothing did) and opens the next. Going away, or detach, removes the open record, so no
// record outlives the editor. Main thread only.
class CUIParamUndoGroup : public CCheckedObject {
public:
    CUIParamUndoGroup() = default;
    ~CUIParamUndoGroup() override;
    CUIParamUndoGroup(const CUIParamUndoGroup&) = delete;
    CUIParamUndoGroup& operator=(const CUIParamUndoGroup&) = delete;

    // Opens the first record on the client's link.
    void init(CAudioInterfaceClient* linkClient);
    // Takes part in the edit: the proxy's bridge adopts the record. Proxies without a bridge
    // or description, and proxies already taking part, are ignored.
    void addParam(CUIParam* param);
    // Ends the edit (an empty name: named after what changed) and opens the next record.
    void commit(const CString& name);
    void submitGroup(const CString& name);
    void restartUndo(bool mergeWithPrevious);
    // Ends the edit and opens the next record with the merge flag, so that a series of
    // edits makes one entry.
    void commitAndRestart();
    // Releases the proxies: their bridges forget the record.
    void detachAll();
    // Drops the edit: the open record is removed and a new one opened.
    void cancel();
    // Removes the open record and releases the proxies; the group opens no new one until init.
    void detach();

    std::int32_t getUndoId() const noexcept { return undoId; }
    std::int32_t getParamCount() const noexcept { return params.count(); }

private:
    // The entry name: one visual name and " change", or the given name, then " (group)" per
    // group unless every parameter is single-group.
    CString entryName(const CString& name) const;
    // Submits what the edit changed (or removes the record), releases the proxies and opens
    // the next record.
    void commitEdit(const CString& name, bool mergeNext);
    void openRecord(bool mergeWithPrevious);

    CCountedArray<CUIParam*> params;
    CAudioInterfaceClient* client = nullptr;
    CTreeMap<CString, CStringArray> changedNames; // group name -> visual names
    bool allSingleGroup = true;
    std::int32_t undoId = -1;
};

} // namespace zel
