#pragma once

#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRegistryLink.h"
#include "Audio/AudioParamUndo.h"
#include "Audio/AudioPreset.h"
#include "Audio/CountedArray.h"
#include "Core/Object.h"
#include "Core/StringArray.h"
#include "Core/TreeMap.h"
#include "Core/UpdateNotifier.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zel {

class CAudioParamRegistry;
class CAudioRoutingInfoProvider;

// Splits a stored preset name at its first ':' into the registry id and the display name; a
// text without ':' has an empty prefix.
void splitPresetName(const CString& stored, CString& prefix, CString& name);

// Whether a routing preset fits the instance: false when it uses mid/side pairs that are not
// allowed, or a side chain (routed or muted) that is not allowed.
bool matchesIOSetup(const CAudioPreset::CEntries& entries, bool allowMsPairs, bool allowSidechain);
// Whether the routing entry is in use: mode 0 and 2 any value of group 0 other than 0, mode 1
// a value other than its own position. An unreadable or empty entry is not in use.
bool testRoutingEntry(const CByteBuffer& value, std::int32_t mode);

// Follows edits of a registry's preset-name parameter: an edit by anyone but the registry
// renames the current program. It runs under the parameter's lock, so it only marks the
// rename and has it run once no parameter lock is held (a deferred task of the collector);
// the rename itself never waits for the registry mutex (see CAudioParamRegistry::CLock).
class CAudioParamRegistryNameListener final : public COwnedUpdateListener<CAudioParamRegistry>,
                                              public CAudioParamDeferredTask {
public:
    ~CAudioParamRegistryNameListener() override { setNotifier(nullptr); }

    void update(const CUpdateMessage* message) override;
    void runDeferred() override;
};

// The registry of the parameters below one path prefix of a plug-in instance (class tag
// "audio:param-registry"): it knows its member parameters, captures their values into
// presets, applies presets to them and resets them to their defaults. The master registry
// also keeps the factory bank, the session bank whose presets are the host's programs, the
// current program with one parked undo history per other program, the default values and
// the shadow preset of the A/B comparison.
//
// Lock order: registry mutex, a collector hold, the parameter-map mutex, one parameter's
// lock. Operations that say "callers hold the registry mutex" expect a CLock.
//
// A registry notifies its CUpdateNotifier listeners (key 0) after a program switch, a
// program rename and a bank load that left the current program alone; the message's sender
// is the one the caller passed, or the registry.
class CAudioParamRegistry final : public CObject, public CUpdateNotifier, public CAudioParamRegistryLink {
public:
    using CObject::operator new;
    using CObject::operator delete;
    using CEntries = CAudioPreset::CEntries;

    // The registry mutex. Renames of the current program that an edit of the preset-name
    // parameter asks for while another thread holds it are made by that thread when it lets
    // go, so the edit never waits for the mutex.
    class CLock {
    public:
        explicit CLock(CAudioParamRegistry& registry) : registry(registry) { registry.lockRegistry(); }
        ~CLock() { registry.unlockRegistry(); }
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;

    private:
        CAudioParamRegistry& registry;
    };

    CAudioParamRegistry();
    ~CAudioParamRegistry() override;

    static CObject* create();

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void detachListeners() override;

    // --- What the collector and the parameters use

    const CString& getRegistryFullName() const override { return getFixedFullName(); }
    std::int32_t getHierarchyPrefixLength() const override { return std::int32_t(prefix.length()); }
    bool isEnumeratedRegistry() const override { return enumerated; }
    bool offerParam(const CString& fullName, CAudioParam& param) override;
    // Master only: program 0 becomes the live values and the default values.
    void applyInitialProgram() override;
    // Master only: reads the stored default preset again as a starting instance does, over
    // program 0 as the factory made it, and applies program 0 as at the start. For a process
    // that keeps one instance where each stored default would otherwise need a new one.
    void restartInitialProgram();
    void onSelectorChange(const CAudioParamChange& change, CAudioParamChangeContext* context) override;
    CAudioParam* getPresetNameParam() const override { return presetNameParam; }
    bool isGlobalParamStorable() const override { return globalStorable; }

    // Moves the parameters accepted by offerParam into the parameter map; the caller holds
    // the parameter-map mutex.
    void bindPendingParams();

    // --- Value transfers (callers hold the registry mutex)

    // The preset's entries become the values of the qualifying members for group (-1 all).
    void capturePreset(CAudioPreset& preset, std::int32_t group);
    // As capturePreset for all groups, and the persistent values go into every other program
    // of the session bank too.
    void captureProgramForBank(CAudioPreset& preset);
    // Writes the entries into the qualifying members (their current values, or with toDefaults
    // their default values) for group and element (-1 all); members the entries lack return to
    // their defaults. Every entry is checked before anything is written: a damaged entry fails
    // the call and changes nothing. A context without a queue or the direct flag gets one of
    // the registry's, handed to the audio side when done.
    [[nodiscard]] CError* applyEntries(const CEntries& entries, bool toDefaults, bool withPersistent,
                                       CAudioParamChangeContext* context, std::int32_t group, std::int32_t element,
                                       bool truncate);
    // The storable (and with "is-global-param-storable" the global) members return to their
    // defaults; persistent ones stay.
    void resetToDefaults(CAudioParamChangeContext* context, std::int32_t group, std::int32_t element, bool truncate);
    // applyEntries (values only) and the preset's name for the current program and the
    // preset-name parameter, recorded into record. An error means nothing was changed.
    [[nodiscard]] CError* applyPreset(const CAudioPreset& preset, CAudioParamUndoRecord* record, bool withPersistent,
                                      std::int32_t group);
    // Whether the stored name's prefix is this registry's id.
    bool isCompatiblePreset(const CAudioPreset& preset) const;
    // The most entries a preset for this registry may declare: one per member, with room for
    // presets of other versions that have more parameters.
    std::uint32_t getPresetEntryLimit();

    // --- Programs (master only; other registries answer 0, -1 or empty texts)

    // As many programs as factory presets (at least one); a name out of range is empty.
    std::int32_t getProgramCount() const;
    std::int32_t getCurrentProgram();
    CString getCurrentProgramName();
    CString getProgramName(std::int32_t index);
    // The stored names of the session programs with the current index, or of the factory
    // presets with current -1.
    void getProgramNames(bool fromFactory, CStringArray& names, std::int32_t& current);
    // Parks the live values and undo history with the program left and brings in the new
    // program's; persistent values stay.
    void setCurrentProgram(std::int32_t index, const void* sender);
    // name is the display name.
    void setProgramName(std::int32_t index, const CString& name, const void* sender);
    // The caller holds the registry mutex.
    void setCurrentPresetName(const CString& stored, bool withUndo, bool renameProgram, bool setParameter,
                              const void* sender, CAudioParamUndoRecord* record, std::int32_t group);

    // --- Presets and banks

    // How an activated preset meets the undo history: as one step of the user's, or as the
    // host's restored state, which is no edit of the user's: the live history starts anew,
    // since its steps would take back values that are no longer there.
    enum class CPresetUndo { kStep, kNewHistory };

    // Reads a preset and makes it live. An incompatible or damaged preset is refused and
    // changes nothing. With a program index (master only), that program is selected first,
    // once the preset passed its checks (sender: as for setCurrentProgram).
    [[nodiscard]] CError* activatePreset(CInputStream& in, bool withPersistent, std::int32_t group,
                                         std::int32_t program = -1, const void* sender = nullptr,
                                         CPresetUndo undoMode = CPresetUndo::kStep);
    // Reads a bank into the session programs, in place. An incompatible or damaged bank is
    // refused and changes nothing.
    [[nodiscard]] CError* activateBank(CInputStream& in, bool withPersistent);
    // Writes a factory preset or a session program (-1 the current one, captured first); a
    // registry that is not master writes its live values for group.
    [[nodiscard]] CError* acquirePreset(bool fromFactory, std::int32_t index, std::int32_t group, COutputStream& out);
    [[nodiscard]] CError* acquireBank(bool fromFactory, COutputStream& out);
    void activateFactoryPreset(std::int32_t index);
    // The storable values of the preset become the default values; a damaged stream is ignored.
    void setDefaultPreset(CInputStream& in);
    // "Master reset": every storable parameter and the preset name return to their defaults.
    void activateDefaultPreset();
    // A/B: the shadow becomes a copy of the live state (and its undo history).
    void updateShadowPreset();
    // A/B: live state and shadow change places, each with its undo history.
    void exchangeShadowPreset();

    // --- Set-up by the plug-in instance and inspection

    // Called after every apply of current values and after "Master reset"; may be null.
    void setRoutingInfoProvider(CAudioRoutingInfoProvider* provider);
    // Read-only after init.
    const CAudioPresetBank& getFactoryBank() const noexcept { return factoryBank; }
    const CString& getId() const noexcept { return id; }
    bool isMaster() const noexcept { return master; }
    CAudioParamUndo* getUndoHistory() const noexcept { return undo; }
    CAudioParamCollector* getCollector() const noexcept { return collector; }

private:
    friend class CAudioParamRegistryNameListener;
    using CHistoryList = CAudioParamUndo::CUndoRecordList;

    // A preset, program or compared state that stopped part way as it was applied.
    static constexpr const char* kNotAppliedWhole =
        "A preset could not be applied whole; some parameters keep their earlier values.";

    // A member with the entry to load into it, found and checked before anything is written.
    struct CResolvedEntry {
        const CByteBuffer* value;
        CAudioParam* param;
    };
    using CResolvedEntries = CCountedArray<CResolvedEntry>;

    void lockRegistry();
    void unlockRegistry();
    // Makes a rename asked for by the name listener, unless a thread holds the mutex; that
    // thread makes it when it lets go.
    void drainPendingRename();
    // The caller holds the mutex.
    void applyPendingRename();
    void sendUpdate(const void* sender);

    [[nodiscard]] CError* readAttributes();
    [[nodiscard]] CError* parseRemaps(const CString& text);
    // The factory and session banks, and the stored default preset as program 0; fails only
    // without memory for one program.
    [[nodiscard]] CError* initMaster();
    // Program 0 becomes the user's stored default preset where one reads; the caller holds
    // the registry mutex (or the registry is starting).
    void readStoredDefaultPreset();
    // Program 0 as the banks gave it at the start: the first factory preset, or an empty one.
    void restoreFactoryProgram();
    [[nodiscard]] CError* initEnumeratedBank();

    // Transfers: the qualification rule, the definition lookup and the first pass of apply.
    bool qualifies(const CAudioParamInfo& info, bool withPersistent) const noexcept;
    bool isResettable(const CAudioParamInfo& info) const noexcept;
    // The member of that relative name, created in the collector when missing; null when no
    // such parameter can be a member. The caller holds the map mutex.
    CAudioParam* findOrCreateMember(const CString& relativeName);
    // Whether the name is a member's, or has a definition that makes one.
    bool hasMember(const CString& relativeName);
    // Finds the members of the entries, binds their definitions and checks that every entry
    // that will be loaded reads as a value of its parameter. The caller holds the map mutex.
    [[nodiscard]] CError* resolveEntries(const CEntries& entries, bool withPersistent,
                                         CAudioParamChangeContext& context, CResolvedEntries& out);
    // Checks a preset's entries as applyEntries would, writing nothing.
    [[nodiscard]] CError* checkEntries(const CEntries& entries, bool withPersistent);
    // Runs `body` (an apply, check or reset of parameters) under the map mutex and one
    // collector hold, with the pending parameters bound first; then hands the registry's own
    // queue to the audio side and binds what became pending, whatever the body did.
    template <typename Body>
    void transfer(CAudioParamChangeQueue& ownQueue, Body body);

    // The undo label of activatePreset for all groups (-1) or one group.
    CString makeActivateLabel(std::int32_t group);
    // A record that never merges, or null without undo history.
    CAudioParamUndoRecord* newUndoRecord(const CString& label) const;
    // Destroys the parked history of every program and sizes the list to the programs (empty
    // when memory runs out).
    void resetProgramHistories();
    // The selector's choice for one group and element: preset index, or the defaults when the
    // index lies outside the enumerated bank.
    void applySelectedPreset(std::int32_t index, std::int32_t group, std::int32_t element, bool truncate,
                             CAudioParamChangeContext& context);
    CAudioPreset& currentPreset() noexcept { return sessionBank.getPreset(currentProgram); }

    CString prefix; // "hierarchy" and "."
    CAudioParamNameRemaps remaps;
    bool enumerated = false;
    bool elementEnumerated = false;
    bool master = false;
    bool globalStorable = false;
    bool defaultPresetLoaded = false;
    CString id;
    CAudioParamCollector* collector = nullptr;
    CString presetNaming;
    CAudioParamUndo* undo = nullptr;
    CAudioPresetBank factoryBank;

    std::recursive_mutex mutex; // the registry mutex
    std::int32_t lockDepth = 0; // guarded by mutex
    std::atomic<bool> renamePending { false };
    CAudioPresetBank sessionBank;
    CAudioPreset* shadowPreset = nullptr;
    CHistoryList* shadowHistory = nullptr;
    std::int32_t currentProgram = 0;
    CAudioParam* presetNameParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParamRegistryNameListener nameListener;

    std::recursive_mutex mapMutex;
    CTreeMap<CString, CAudioParam*> params; // relative name -> member
    CCountedArray<CHistoryList*> programHistories; // one slot per program; the current one empty

    std::recursive_mutex pendingMutex;
    CCountedArray<CAudioParam*> pending; // accepted, not yet in the map

    CAudioPresetBank* enumeratedBank = nullptr;
    CAudioRoutingInfoProvider* routingProvider = nullptr;
};

} // namespace zel
