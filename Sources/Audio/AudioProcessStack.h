#pragma once

#include "Audio/AudioProcessBase.h"

#include <cstdint>

namespace zel {

// The process of a definition marked "is-stacked": copies of the definition's own process
// made on demand from the channels that reach it. One instance per channel tag on port 0;
// in an instance one column of sub-processes for all its channels (a group stack) or one
// per channel (a channel stack, "is-channel-stack"); each column is a chain of layers whose
// count the "stack-param" parameter gives (1 without it). A sub-process works on parameter
// group = its tag and element = its layer. The stack hands its input buffers to the first
// layer by reference; the last layer writes straight into the stack's destinations.
//
// Instances, slots and layers change only in the update of a block whose input layout or
// stack parameter changed; other blocks allocate nothing. A sub-process that cannot be made
// is a build fault, and its column stays out of the run (and out of the output) until it is
// rebuilt. When memory runs out in the middle of a change, the stack's records may no longer
// match its sub-processes: it notes the fault and from then on runs and changes nothing.
class CAudioProcessStack : public CAudioProcessBase {
public:
    static constexpr std::int32_t kMaxSlots = 16;

    CAudioProcessStack();
    ~CAudioProcessStack() override;

    [[nodiscard]] CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;
    void prepareChildren() override;

    // --- State, for tests and diagnostics

    struct CInput {
        std::uint32_t portIndex = 0;
        CAudioPort* port = nullptr;
        std::int32_t channels[kMaxSlots] = {}; // channel numbers of the instance, in order of arrival
        std::int32_t channelCount = 0;
        bool seen = false;
    };
    struct CNode {
        ~CNode();
        CArray<CAudioPortState*> portStates; // layer 0 only: one per input of the instance, or null
        std::int32_t portStateCount = 0;
        CAudioProcessBase* process = nullptr;
    };
    struct CLayer {
        CPtrArray<CNode> nodes; // one per slot
    };
    struct CInstance {
        std::uint32_t tag = 0;
        CPtrArray<CInput> inputs;
        std::int32_t slotOfChannel[kMaxSlots] = {};
        std::int32_t channelTotal = 0;
        std::int32_t channelReferences[kMaxSlots] = {};
        std::int32_t slotChannels[kMaxSlots] = {};
        std::int32_t slotCount = 0;
        CPtrArray<CLayer> layers;
    };

    std::int32_t getInstanceCount() const noexcept { return instances.count(); }
    const CInstance& getInstance(std::int32_t i) const noexcept { return instances[i]; }
    std::int32_t getProcessCount() const noexcept { return processCount; }
    CAudioProcessBase* getProcess(std::int32_t i) const noexcept { return processList[i]; }

private:
    struct CHandOver {
        CAudioPortState* state;
        CAudioChannel* const* slot; // the stack port's input channel
        std::int32_t channel;
    };

    void syncInstances();
    void syncInputs(CInstance& instance);
    void syncPortChannels(CInstance& instance, CAudioPort& port);
    void addChannel(CInstance& instance, std::int32_t channel);
    void removeChannel(CInstance& instance, std::int32_t channel);
    void syncLayers(CInstance& instance);
    void buildHandOver();
    void buildProcessList();
    void breakDown() noexcept;

    CAudioProcessBase* createNodeProcess(const CInstance& instance, std::int32_t layer);
    void addNode(CInstance& instance, std::int32_t layer);
    void setPortStates(const CInstance& instance, CNode& node);
    void dropPortState(CNode& node, const CInput& input, std::int32_t inputIndex);
    // Whether the column of a slot has every sub-process from layer 0 up to this one.
    bool isIntact(const CInstance& instance, std::int32_t slot, std::int32_t layer) const;
    void bindLayers(const CInstance& instance, std::int32_t layer, std::int32_t slot);
    void addOutputChildren(const CInstance& instance);
    void removeOutputChildren(const CInstance& instance);

    const CAudioParamStorage* stackParam = nullptr;
    std::uint32_t stackParamMask = 0;
    CPtrArray<CInstance> instances;
    CArray<CAudioProcessBase*> processList;
    std::int32_t processCount = 0;
    CArray<CHandOver> handOverTable;
    std::int32_t handOverCount = 0;
    bool broken = false;
};

} // namespace zel
