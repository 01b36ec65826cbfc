#pragma once

#include "Audio/AudioProcessBase.h"
#include "Audio/DenormNoise.h"
#include "Core/ZelMemAllocator.h"

#include <cstdint>

namespace zel {

class CAudioProcessTerminalBase;

// Bytes of a module's buffer for a block of `blockLength` samples (at least one sample).
inline std::int32_t moduleBufferBytes(std::uint32_t blockLength) noexcept
{
    return std::int32_t((blockLength > 1 ? blockLength : 1) * sizeof(double));
}

// A module's view of one parameter slot: the terminal's binding of the allocation with that
// index, or nothing when the definition allocates no such slot.
class CModuleParam {
public:
    // The value of element `element` of group `group` by the lookup rule of the storage
    // (single-group and single-element storages answer for every group and element), or
    // `fallback` while the slot is unbound or its storage holds no values.
    double read(std::int32_t group, std::int32_t element, double fallback) const noexcept
    {
        return slot ? readParamValue(*slot, group, element, fallback) : fallback;
    }
    const CAudioParamStorage* storage() const noexcept { return slot ? *slot : nullptr; }

    const CAudioParamStorage* const* slot = nullptr; // the terminal's storage pointer of the slot
    std::uint8_t changed = 0;                        // set by the terminal when the slot changed
};

// One parameter allocation of a terminal's definition as bound for the audio thread. The
// parameter's listener writes `storage` and `changeMask`, so entries never move once bound.
struct CAudioParamAllocEntry {
    std::int32_t index;
    std::uint32_t changeMask;  // one bit per parameter group; cleared after every update
    std::uint8_t smooth;       // "is-smooth-update" of the allocation
    std::uint8_t allGroups;    // "use-all-groups" of the allocation
    const CAudioParamStorage* storage;
};

// The unit of signal work that a terminal process runs: one per input channel, or one for all
// channels. A module reads its parameters in `update` and turns its input buffers into output
// buffers in `process`; the terminal does the rest (placement, parameter changes, crossfades,
// delivery). Modules come from the small-object allocator and are recycled by their
// terminal, so `init` runs again every time a module is placed.
//
// A run may cover part of the block: an instance fading out runs only as far as its fade is
// heard, and a fresh one that takes over inside a block runs from there (`runStart`). So a
// module reads its inputs through inputBuffer, channelBuffer and passChannel only.
//
// The fields are set by the terminal; a module reads them and sets its outputs.
class CAudioModule : public CCheckedObject {
public:
    static constexpr std::int32_t kMaxInputs = 16;
    static constexpr std::int32_t kMaxOutputs = 32;

    CAudioModule() noexcept = default;
    ~CAudioModule() override = default;
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;

    // Once, right after the module is made: builds what the module needs beyond its fields.
    // An error drops the module.
    [[nodiscard]] virtual CError* construct() { return nullptr; }
    // Each time the module is placed (group, channel, inputs and outputs set).
    virtual void init() {}
    virtual void reset() {}
    // Before a block in which parameters changed (their slots' `changed` bytes are set), and
    // after placement with `fullUpdate` set and every slot marked.
    virtual void update() {}
    // Sets the buffer of every counted output for `blockLength` samples.
    virtual void process() = 0;
    // Once after creation: binds the module's parameter slots (registerParam).
    virtual void registerParams() {}

    // The buffer of *channel (a channel pointer of one of the owner's ports) from the run's
    // first sample, or null.
    const double* channelBuffer(CAudioChannel* const* channel) const noexcept
    {
        const double* buffer = channel && *channel ? (*channel)->buffer : nullptr;
        return buffer ? buffer + runStart : nullptr;
    }
    // The input buffer i of the run.
    const double* inputBuffer(std::int32_t i) const noexcept { return channelBuffer(inputs[i]); }
    // A buffer from the pool (reference count 1) with room for the whole block, so that a run
    // over part of it draws on the lists that whole blocks keep; null when the system is out
    // of memory.
    double* newBuffer() const noexcept;
    // Output i carries input i's buffer.
    void passInput(std::int32_t i) noexcept;
    // Output i carries the buffer of *channel, or null: by one more reference, or for a run
    // that starts inside the block as a copy of the run's part.
    void passChannel(std::int32_t i, CAudioChannel* const* channel) noexcept;
    // Output i carries a fresh buffer of noise from `state` in place of silence.
    void outputNoise(std::int32_t i, CDenormNoiseState& state) noexcept;

    CAudioProcessTerminalBase* owner = nullptr;
    CAudioBufferPoolSet* poolSet = nullptr;
    CAudioBufferPool* pool = nullptr;
    std::int32_t group = 0;    // the parameter group read: the channel's tag, or the owner's group
    std::int32_t channel = -1; // the channel number served; -1 for a whole-terminal module
    std::int32_t element = 0;  // the parameter element read: the owner's element index
    std::int32_t slotCount = 0;
    CArray<std::uint8_t*> slotChanged; // per slot: the module's changed byte, or null
    std::uint8_t fullUpdate = 0;
    std::uint8_t changed = 0;
    // Each points at a channel pointer of the owner's input port 0: the record whose buffer
    // is the input of the block.
    CAudioChannel* const* inputs[kMaxInputs] = {};
    std::int32_t inputCount = 0;
    // Channel id, tag, latency (counted from the graph's input) and buffer of each output.
    CAudioChannel outputs[kMaxOutputs];
    std::int32_t outputCount = 0;
    double sampleRate = 44100.0;
    std::int32_t inputLatency = 0;
    std::uint32_t blockLength = 0; // samples of the run
    std::uint32_t runStart = 0;    // the block's sample the run starts at

protected:
    // Binds slot `slot` to `param`: the terminal marks param.changed when the slot changes.
    void registerParam(std::int32_t slot, CModuleParam& param);
};

// A crossfade oscillator: c steps along 0.5·cos(π·s/L) by c' = k·c - c_prev.
struct CFadeOscillator {
    double c;
    double cPrevious;
    double k;
};

// One place for a module in a terminal. While it fades, `previous` is the instance fading
// out and `module` the one fading in.
struct CAudioModuleHolder : CMemAllocated {
    CAudioModuleHolder() noexcept = default;
    ~CAudioModuleHolder();
    CAudioModuleHolder(const CAudioModuleHolder&) = delete;
    CAudioModuleHolder& operator=(const CAudioModuleHolder&) = delete;

    CAudioModule* module = nullptr;
    CAudioModule* previous = nullptr;
    std::uint8_t fading = 0;
    std::uint8_t done = 0;   // the fade has mixed all of its samples
    std::uint8_t refade = 0; // parameters changed again during the fade
    std::int32_t delay = 0;     // samples of the previous output still to pass before the fade
    std::int32_t remaining = 0; // fade samples still to mix
    CArray<CFadeOscillator> oscillators;
    std::int32_t oscillatorCount = 0;

    // Samples from the start of the block to the end of the fade: the previous instance is
    // heard that long.
    std::int64_t fadeEnd() const noexcept { return std::int64_t(delay > 0 ? delay : 0) + remaining; }
};

// A leaf process that runs modules: one per channel of input port 0, or one for all of them
// ("is-terminal-whole"). It binds its definition's parameter allocations, hands parameter
// changes to the modules (in place, or for "is-smooth-update" by a crossfade from the running
// instance to a fresh one over "xfade-length" seconds), and delivers the modules' output
// buffers to every destination by reference.
//
// Runs on the audio thread without locks. Steady state allocates nothing: output buffers come
// from the pool, replaced modules wait among the spares for the next change. A module that
// cannot be made (memory ran out, or its construct failed) leaves its channel out of the
// output and is a build fault.
class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    CAudioProcessTerminalBase() = default;
    ~CAudioProcessTerminalBase() override;

    [[nodiscard]] CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    // A terminal has no child processes. What it prepares after its layout is what the
    // holders' crossfades will take at once (see prepareCrossfades).
    void prepareChildren() override { prepareCrossfades(); }

    // Binds a module's storage slot to the allocation of that index; logs when there is none
    // and leaves `out` as it was.
    void regModuleParam(std::int32_t slot, const CAudioParamStorage* const*& out);
    // out[i] := the channel pointer of input port `port` whose channel number and tag equal
    // those of *keys[i], or null. With a single key a channel of the same tag is taken when
    // the number differs (the last such channel).
    void findPortChannels(CAudioChannel* const** out, CAudioChannel* const* const* keys, std::int32_t count,
                          std::int32_t port) const noexcept;
    // A module whose output latencies changed asks for the output layout to be republished.
    void markOutputLayoutChanged() noexcept { outputLayoutChanged = 1; }

    // --- State, for tests and diagnostics

    std::int32_t getHolderCount() const noexcept { return holderCount; }
    const CAudioModuleHolder& getHolder(std::int32_t i) const noexcept { return *holders[i]; }
    std::int32_t getSpareCount() const noexcept { return spareCount; }
    std::int32_t getFadingCount() const noexcept { return fadingCount; }
    std::int32_t getFadeLength() const noexcept { return fadeLength; }
    std::int32_t getRunCount() const noexcept { return runCount; }
    std::uint32_t getBlockLength() const noexcept { return blockLength; }

protected:
    // A new module of the concrete class with its own fields at their initial values, or
    // null when memory is exhausted.
    virtual CAudioModule* createModule() = 0;

private:
    static constexpr std::int32_t kMaxOutputs = kMaxOutputChannels;

    void regroupModules();
    CAudioModule* acquireModule();
    CAudioModule* makeModule();
    // Takes a module back; it never fails, as each module has its place from its making.
    void spare(CAudioModule* module) noexcept;
    void placeOutputs(CAudioModule& module) const;
    void updateModule(CAudioModule& module);
    void markAllSlots(CAudioModule& module) const;
    void clearSlots(CAudioModule& module) const;
    void clearSlotFlags();
    void parameterPass();
    void updateOutputLayout();
    void rebuildOutputList();
    void rebuildModuleList();
    // The lists flagged as changed, rebuilt and cleared.
    void rebuildChangedLists();
    void deliverOutputs(std::uint32_t n);

    // Crossfades on parameter changes.
    bool canCrossfade() const noexcept;
    void prepareCrossfades();
    bool startCrossfade(CAudioModuleHolder& holder);
    void mixCrossfade(CAudioModuleHolder& holder);
    void mixFade(CAudioModuleHolder& holder);
    // Counts n more samples of the holder's fade.
    void advanceFade(CAudioModuleHolder& holder, std::int32_t n);
    // Mixes the block of a fade that ends at sample `end` while newer values wait, and starts
    // the next fade there.
    void handOverFade(CAudioModuleHolder& holder, std::int32_t end);
    void finishFades();
    void cancelFades();
    // False when the list of fades has no room for the holder.
    [[nodiscard]] bool addFading(CAudioModuleHolder* holder);
    // The holder's previous instance goes back to the spares; the new one runs alone.
    void endFade(CAudioModuleHolder& holder);

    CAudioChannel* outputPointers[kMaxOutputs] = {};
    std::int32_t outputPointerCount = 0;
    std::uint8_t outputLayoutChanged = 0;
    std::uint8_t outputListChanged = 0;
    std::uint8_t runListChanged = 0;
    CArray<CAudioModuleHolder*> holders;
    std::int32_t holderCount = 0;
    CArray<CAudioModule*> runList; // null-terminated when not empty
    std::int32_t runCount = 0;
    CArray<CAudioModule*> spares; // with room for every module made
    std::int32_t spareCount = 0;
    std::int32_t moduleCount = 0; // modules made
    CArray<CAudioModuleHolder*> fading;
    std::int32_t fadingCount = 0;
    std::int32_t fadeLength = 1;
    double crossfadeTime = 0.0001;
    std::int32_t highestAllocIndex = -1;
    std::uint32_t setAsideRound = 0; // the pool's preparation that counted this terminal's fades
    CArray<CAudioParamAllocEntry> allocations;
    std::int32_t allocationCount = 0;
};

// Ties a terminal process to its module class.
template <typename M>
class CAudioProcessTerminal : public CAudioProcessTerminalBase {
protected:
    CAudioModule* createModule() override { return new M(); }
};

} // namespace zel
