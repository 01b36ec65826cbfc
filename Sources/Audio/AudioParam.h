#pragma once

#include "Audio/AudioParamStorage.h"
#include "Audio/CountedArray.h"
#include "Core/Array.h"
#include "Core/ByteBuffer.h"
#include "Core/String.h"
#include "Core/ZelMemAllocator.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zel {

class CAudioParam;
class CAudioParamChangeQueue;
class CAudioParamCollector;
class CAudioParamFilterLink;
class CAudioParamInfo;
class CAudioParamRegistryLink;
class CAudioParamUndoRecord;
class CError;

// What a write records into. All zero is the common case.
struct CAudioParamChangeContext {
    // Collects before and after snapshots of the written groups; may be null.
    CAudioParamUndoRecord* undo = nullptr;
    // When set, the audio-side copies of the changes are appended here instead of being
    // queued at the collector; the caller hands the list over when its operation is done.
    CAudioParamChangeQueue* changes = nullptr;
    // Without a list: write the audio values at once, under the parameter lock. Only where
    // no audio thread reads the parameter yet (set-up, filter priming).
    bool direct = false;
};

// One audio-side reader of a parameter (a processing module's parameter slot). Records come
// from the collector's pool; the flag and mask belong to the reader and are written with
// plain stores by whoever changes the audio values.
struct CAudioParamListener {
    CAudioParam* param = nullptr;
    std::uint8_t* changed = nullptr;   // set to 1 by every matching change
    std::uint32_t* groupMask = nullptr; // overwritten with the bit of the changed group
    std::int32_t group = -1;           // the group read; -1 all
    std::int32_t element = -1;         // the element read; -1 all
    CAudioParamListener* prev = nullptr;
    CAudioParamListener* next = nullptr;
    void* ownerLink = nullptr;         // the reader's own chaining; never touched here

    // Whether the change touches what the listener reads: its group (any, or the only one) and
    // its element (any, the only one, or one in the changed range or past a truncation).
    bool matches(const CAudioParamChange& change) const noexcept;
    // Sets the flag and the mask for a matching change.
    void signal(const CAudioParamChange& change) const noexcept;
};

// The scoped lock of one parameter: a value hold counted on the collector, then the
// parameter's recursive mutex. A nested lock rides on a lock the caller already holds and
// takes nothing. Releasing an owning lock unlocks the mutex first and then lets the
// collector deliver the host notifications it deferred, so none is ever sent under a
// parameter mutex. A lock taken with tryAcquire is the audio thread's: its release only
// hands the pending work to the collector's delivery worker.
class CAudioParamLock {
public:
    CAudioParamLock() noexcept = default;
    // Owning when outer is null; otherwise nested on outer, which holds this parameter.
    CAudioParamLock(CAudioParam& param, CAudioParamLock* outer);
    ~CAudioParamLock() { release(); }
    CAudioParamLock(const CAudioParamLock&) = delete;
    CAudioParamLock& operator=(const CAudioParamLock&) = delete;

    // Takes a value hold on the collector and the parameter's mutex, waiting for it; the lock
    // must hold nothing yet.
    void acquire(CAudioParam& param);
    // As acquire, but gives up at once (false) when another thread holds the mutex; neither
    // this nor the release delivers pending work.
    bool tryAcquire(CAudioParam& param);
    // Rides on `outer` (or on the lock it rides on): holds its parameter and takes nothing.
    void nestOn(CAudioParamLock& outer) noexcept;
    // Gives back what the lock took, if anything; a nested lock only lets go of its parameter.
    void release();

    bool isNested() const noexcept { return outer != nullptr; }
    CAudioParam* getParam() const noexcept { return param; }

private:
    CAudioParam* param = nullptr;
    CAudioParamLock* outer = nullptr; // the owning lock of a nested one
    bool handsOff = false;            // taken by tryAcquire
};

// Where a parameter's definition is found: a full name beginning with `from` is looked up
// with `to` in its place ("plugin" -> "audio").
struct CAudioParamNameRemap {
    CString from;
    CString to;
};
using CAudioParamNameRemaps = CPtrArray<CAudioParamNameRemap>;

class CAudioParamDef;
// The definition that a parameter of that full name binds to through the remaps, or null.
const CAudioParamDef* findParamDefinition(const CAudioParamNameRemaps& remaps, const CString& fullName);

// The value of one parameter of one plug-in instance, owned by the instance's collector.
// Three storages: the current values (what the editor shows, presets capture and undo
// records; every write goes here first), the default values (what a reset restores) and the
// audio values (the copy the processing modules read on the audio thread, fed by the
// collector's queue once per processing chunk).
//
// Every write is a change applied by applyChange under the parameter's lock: it updates the
// current values, records undo snapshots, passes the change towards the audio values, to
// the parameter's registry, to the collector's update listeners (synchronously, with the
// mutex held) and to the filters that read this parameter. Operations that take a lock
// pointer accept the caller's held lock (null: they lock themselves).
class CAudioParam : public CMemAllocated {
public:
    static constexpr std::int32_t kAllGroups = -1;
    static constexpr std::int32_t kAllElements = -1;

    CAudioParam() noexcept = default;
    ~CAudioParam();
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;

    // --- Writing

    // The one write path. A change that starts beyond the end of its group is first widened
    // to start there, the gap filled from the default values.
    void applyChange(const CAudioParamChange& change, CAudioParamLock* lock, CAudioParamChangeContext* context);
    // Element 0 of the group becomes value and the group keeps one element (double
    // parameters of element size 1). A null source means the parameter itself.
    void setValue(std::int32_t group, void* source, CAudioParamLock* lock, double value);
    // One element of a string parameter becomes the text.
    void setString(std::int32_t group, std::int32_t element, const CString& text, void* source, CAudioParamLock* lock,
                   CAudioParamChangeContext* context);
    // One element of a raw parameter becomes a raw item holding the bytes (taken over).
    void setRaw(std::int32_t group, std::int32_t element, CByteBuffer& bytes, void* source, CAudioParamLock* lock,
                CAudioParamChangeContext* context);
    // Before an edit from the editor is applied (the caller holds this parameter's lock):
    // the preset name of each registry holding this parameter reads "User" in the group.
    void setUserPresetName(CAudioParamLock& lock, std::int32_t group, CAudioParamUndoRecord* undo);

    // --- Binding, defaults and value entries

    // Binds the parameter to a definition's info and takes its layout and default values.
    void setInfo(const CAudioParamInfo& info, CAudioParamLock* lock, CAudioParamChangeContext* context);
    // Finds the definition through the remaps and calls setInfo; true when bound.
    bool bindInfo(const CAudioParamNameRemaps& remaps, CAudioParamLock* lock, CAudioParamChangeContext* context);
    // Current values from the default values: all groups (-1), one group, or one element
    // (taken from the first default element when fromFirst is set).
    void resetToDefault(std::int32_t group, std::int32_t element, CAudioParamLock* lock,
                        CAudioParamChangeContext* context, bool fromFirst);
    // The values a preset gives when it lacks this parameter.
    void loadDefaultValues(std::uint32_t group, std::uint32_t element, bool truncate, CAudioParamLock* lock,
                           CAudioParamChangeContext* context);
    // The value entry of presets: the definition's full name, then a value record of the
    // group (-1: all groups). Write errors are logged; the entry is produced anyway.
    void save(CByteBuffer& out, CAudioParamLock* lock, std::int32_t group);
    // Reads a value entry into the current values (or, with toDefaults, the default values):
    // all groups (group -1), one group or one element of a group.
    [[nodiscard]] CError* load(const CByteBuffer& in, CAudioParamLock* lock, bool toDefaults,
                               CAudioParamChangeContext* context, std::uint32_t group, std::uint32_t element,
                               bool truncate);

    // --- Readers (callers hold the lock)

    // The text of an element of a string parameter; empty for other parameters.
    CString getString(std::int32_t group, std::int32_t element) const;
    const CAudioParamStorage& getValues() const noexcept { return current; }
    const CAudioParamStorage& getDefaultValues() const noexcept { return defaults; }
    const CAudioParamInfo* getInfo() const noexcept { return info; }
    const CString& getFullName() const noexcept;
    CAudioParamCollector* getCollector() const noexcept { return collector; }
    CAudioParamRegistryLink* getRegistry() const noexcept { return registry; }

    // --- Audio side

    // The values the processing reads; written by the audio thread (or by a direct change).
    const CAudioParamStorage& getAudioValues() const noexcept { return audio; }
    // Registers a reader: `out` receives the address of the audio values, the mask starts
    // with the groups that exist. Null when memory is exhausted.
    CAudioParamListener* addListener(const CAudioParamStorage** out, std::uint8_t* changed, std::uint32_t* mask,
                                     std::int32_t group, std::int32_t element);
    void removeListener(CAudioParamListener* listener);

    // --- Filters and registries

    // Registers a filter that reads this parameter (caller holds the lock) and, when bound,
    // replays the state to it.
    void addFilter(CAudioParamFilterLink* filter, CAudioParamLock* lock);
    // Removes the first occurrence (caller holds the lock).
    void removeFilter(CAudioParamFilterLink* filter);
    // Registries that keep a preset name of their own and hold this parameter.
    void addPresetNameRegistry(CAudioParamRegistryLink* registry);
    void removePresetNameRegistry(CAudioParamRegistryLink* registry);

private:
    friend class CAudioParamCollector;
    friend class CAudioParamLock;

    // Steps after the current values were written: the audio side, the registry (unless
    // skipped), the update listeners and the filters.
    void forwardChange(const CAudioParamChange& change, CAudioParamLock& lock, CAudioParamChangeContext* context,
                       bool toRegistry);
    // A change that starts past the group's n elements, widened to start at n.
    void applyWidened(const CAudioParamChange& change, std::int32_t n, CAudioParamLock& lock,
                      CAudioParamChangeContext* context);
    // Writes the audio values and signals the matching listeners.
    void applyToAudio(const CAudioParamChange& change);
    // The current values' default element e (element 0 past their end), or null.
    const double* defaultElement(std::int32_t e) const noexcept;
    std::int32_t defaultElementCount() const noexcept;

    std::recursive_mutex mutex; // guards the three storages and the filter list
    CAudioParamCollector* collector = nullptr;
    const CAudioParamInfo* info = nullptr;
    const CString* name = nullptr; // the collector's map key
    CAudioParamStorage current;
    CAudioParamStorage defaults;
    CCountedArray<CAudioParamFilterLink*> filters;
    CAudioParamListener* firstListener = nullptr; // guarded by the collector's listener-pool lock
    CAudioParamListener* lastListener = nullptr;
    CAudioParamStorage audio;
    CAudioParamRegistryLink* registry = nullptr;
    std::recursive_mutex registryListMutex;
    CCountedArray<CAudioParamRegistryLink*> presetNameRegistries;
};

} // namespace zel
